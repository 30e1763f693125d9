#include "cuesheet.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <vector>

#include "rawsectors.h"
#include "sectorcodes.h"

namespace kv1sndx {

namespace {

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The words of a line, a "quoted name" as one.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> w;
  std::size_t i = 0;
  while (i < line.size()) {
    if (std::isspace(static_cast<unsigned char>(line[i])) != 0) {
      ++i;
    } else if (line[i] == '"') {
      const std::size_t end = line.find('"', i + 1);
      if (end == std::string::npos) throw CueError(Reason(Why::cuequote));
      w.push_back(line.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      std::size_t end = i;
      while (end < line.size() && std::isspace(static_cast<unsigned char>(line[end])) == 0) ++end;
      w.push_back(line.substr(i, end - i));
      i = end;
    }
  }
  return w;
}

// MM:SS:FF, 75 frames (sectors) a second, as a sector count.
std::uint64_t frames(const std::string& msf) {
  unsigned m = 0;
  unsigned s = 0;
  unsigned f = 0;
  char c1 = 0;
  char c2 = 0;
  std::istringstream in(msf);
  if (!(in >> m >> c1 >> s >> c2 >> f) || c1 != ':' || c2 != ':' || s >= 60 || f >= 75 || m > 99 ||
      in.peek() != std::char_traits<char>::eof()) {
    throw CueError(Reason(Why::cuetime, msf));
  }
  return (std::uint64_t{m} * 60 + s) * 75 + f;
}

}  // namespace

DataTrack datatrack(const std::string& sheet) {
  if (sheet.find('\0') != std::string::npos) throw CueError(Reason(Why::cuenotext));
  // Lines may end in CR LF, LF or CR alone.
  std::string text = sheet;
  std::replace(text.begin(), text.end(), '\r', '\n');
  std::istringstream lines(text);
  std::string line;
  std::string file;
  bool intrack = false;  // in the data track, before its INDEX 01
  std::string unread;    // a data track in a form this tool does not read
  DataTrack t;
  while (std::getline(lines, line)) {
    if (line.size() >= 3 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    const std::vector<std::string> w = words(line);
    if (w.empty()) continue;
    const std::string key = upper(w[0]);
    if (key == "FILE") {
      if (intrack) break;  // the track had no INDEX 01 in its file
      if (w.size() < 2 || w[1].empty()) throw CueError(Reason(Why::cuefilenoname));
      file = w[1];
    } else if (key == "TRACK" && !intrack) {
      if (w.size() < 3) throw CueError(Reason(Why::cuetracknomode));
      const std::string mode = upper(w[2]);
      if (mode == "MODE1/2352" || mode == "MODE2/2352") {
        t.sector = kRawSector;
      } else if (mode == "MODE1/2048" || mode == "MODE2/2048") {
        t.sector = kUserData;
      } else {
        if (mode != "AUDIO" && unread.empty()) unread = mode;
        continue;  // audio, or a form this tool does not read
      }
      if (file.empty()) throw CueError(Reason(Why::cuetrackfirst));
      intrack = true;
    } else if (key == "TRACK") {
      break;  // the next track began before the data track's INDEX 01
    } else if (key == "INDEX" && intrack && w.size() >= 3 &&
               w[1].find_first_not_of('0') != std::string::npos &&
               w[1].substr(w[1].find_first_not_of('0')) == "1") {
      t.file = file;
      t.start = frames(w[2]) * t.sector;
      return t;
    }
  }
  if (intrack) throw CueError(Reason(Why::cuenoindex));
  if (!unread.empty()) {
    throw CueError(Reason(Why::cuemode, unread));
  }
  throw CueError(Reason(Why::cuenotrack));
}

}  // namespace kv1sndx
