// The page's words: numbers, lengths, and the sentence for each event of a
// run as a reader of the page expects it.

// Samples a second, in every recording.
const kRate = 22050;

// Numbers as the page writes them everywhere: 44,969.
const num = (n) => n.toLocaleString("en");
const seconds = (samples) => (samples / kRate).toFixed(2);
// A recording's length: in seconds to a hundredth under a minute, else as
// the player shows it (27:03, 1:02:03).
const duration = (samples) => (samples < 60 * kRate ? `${seconds(samples)} s` : clock(samples));
// A total as a player shows it: 0:02, 12:34, 1:02:03.
function clock(samples) {
  const all = Math.round(samples / kRate);
  const h = Math.floor(all / 3600), m = Math.floor(all / 60) % 60, s = all % 60;
  const two = (n) => String(n).padStart(2, "0");
  return h > 0 ? `${h}:${two(m)}:${two(s)}` : `${m}:${two(s)}`;
}
const plural = (n, one) => `${num(n)} ${one}${n === 1 ? "" : "s"}`;

// What the run reported, as the sentence a reader of the page expects,
// naming the resource file where it was found in a disc image or archive.
function sentence(e) {
  const said = happened(e);
  return e.in ? `${e.in}: ${said}` : said;
}

function happened(e) {
  switch (e.kind) {
    case "passedby":
      if (e.reason === "impossible") {
        const value = e.problem === "datalength" ? `data length ${num(e.datalength)}` : `data offset ${num(e.dataoffset)}`;
        return `The chunk at byte ${num(e.byte)} is not a real recording (impossible ${value}), so it was passed by.`;
      }
      return `The chunk at byte ${num(e.byte)} is cut off by the end of the file before its samples, so it was not extracted.`;
    case "cutsamples":
      return `The recording at byte ${num(e.byte)} is cut off by the end of the file: ${e.file} holds ${num(e.have)} of its ${num(e.need)} samples.`;
    case "notshown":
      return e.reason === "impossible"
        ? `${num(e.count)} more chunks passed by: impossible header values.`
        : `${num(e.count)} more chunks not extracted: end of file ${e.reason === "cutheader" ? "inside a chunk header" : "before a chunk's samples"}.`;
    case "searchfailed":
      return `${e.file} could not be read: ${e.reason}.`;
    case "noresources":
      return "No language resource file (XXXalog.res or XXXbark.res) is in it" +
        (e.otherres ? `; the .res files in it: ${e.otherres}${e.more > 0 ? ` and ${num(e.more)} more` : ""}.` : ".");
    case "toolarge":
      return `Recording ${num(e.number)} at byte ${num(e.offset)} (${duration(e.samples)}) is too large for this browser's memory, so it is not in the list; the console tool extracts it.`;
    case "clash":
      return `Recording ${num(e.number)} was not extracted: ${e.file} is recording ${num(e.theirs)} of ${e.earlier}, found before it, so the rest is not read.`;
    case "movedaside":
      return `${e.file} has the name of ${e.first}, found before it: its recordings are named ${e.folder}/….`;
    case "zeroed":
      return `${e.file}: bytes ${num(e.from)} to ${num(e.to)} were read as zeros: ${e.reason}` +
        (e.touched ? `; the recordings there hold wrong bytes: ${e.touched}.` : ".");
    case "readerror":
      // The page writes no file: the recording it was reading is not listed.
      return `The file could not be read at byte ${num(e.byte)}: ${e.reason}` +
        (e.file ? `; the recording being read there (${e.file}) is not in the list.` : ".");
    default:
      return `${e.file}: ${e.reason}.`;
  }
}

// Each warning's sentences: the last one shown of its kind also says that
// the rest are counted.
function sentences(e) {
  const said = [sentence(e)];
  if (e.lastshown) said.push("More chunks not extracted for the same reason are counted, not shown.");
  return said;
}

if (typeof module === "object" && module.exports) module.exports = { kRate, num, duration, clock, plural, sentences };
