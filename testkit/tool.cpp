/*
 * Starts the tool under test as a child process with chosen input, output, limits and environment,
 * then collects its exit status and output. command() gives the program to run; starttool() forks,
 * sets up the child and feeds it its answers, and the RunningTool it returns is finished by
 * wait(). Output goes through files rather than pipes, so the tool can't block on a full output
 * pipe while the parent is still writing answers. The can...() functions tell a test beforehand
 * whether a restriction is available. The rest handles temporary folders, whole files and the
 * check of a written WAV by a Python script.
 */
#include "tool.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace kv1sndx::testkit {

namespace fs = std::filesystem;

namespace {

// The program itself must stay the last word, as windows() judges by it. The runner is split at
// white space with no regard to quotes: "wine -q" gives two words before the program. A variable
// set to nothing counts as unset.
std::vector<std::string> command() {
  std::vector<std::string> argv;
  if (const char* runner = std::getenv("KV1SNDX_RUNNER"); runner != nullptr && *runner != 0) {
    std::istringstream words(runner);
    for (std::string w; words >> w;) argv.push_back(w);
  }
  const char* exe = std::getenv("KV1SNDX_EXE");
  argv.emplace_back(exe != nullptr && *exe != 0 ? exe : KV1SNDX_EXE);
  return argv;
}

// A file that can't be opened gives "", which is what wait() reports when output was sent
// elsewhere.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// From now on the system refuses to make a thread: clone3 is not there
// (the C library then falls back to clone), and clone with CLONE_THREAD
// fails as it does when no more threads may be had. A process of its own
// is still allowed.
bool refusethreads() {
#if defined(__x86_64__)
  // The two numbers of a jump are the instructions to skip when the test holds and when it
  // doesn't. For a call other than clone, 3 skips the flag load, its test and the EAGAIN return,
  // landing on the final ALLOW. Inserting an instruction means recounting them.
  sock_filter code[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone3, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),  // the flags' low half
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAGAIN),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
  // Without privileges the kernel takes a filter only after no_new_privs is set, so the order
  // matters. Both settings survive the exec.
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
#else
  return false;
#endif
}

}  // namespace

bool canrefusethreads() {
#if defined(__x86_64__)
  return !windows();
#else
  return false;
#endif
}

bool windows() {
  const std::string exe = command().back();
  return exe.size() > 4 && exe.compare(exe.size() - 4, 4, ".exe") == 0;
}

std::vector<std::pair<std::string, std::string>> preloading(const std::string& library) {
  // A tool built with AddressSanitizer takes a library loaded before its
  // runtime.
  const char* asan = std::getenv("ASAN_OPTIONS");
  // Options already set are kept in front, because setenv() in the child replaces the whole value:
  // "a=1" becomes "a=1:verify_asan_link_order=0".
  return {{"LD_PRELOAD", library},
          {"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0"}};
}

namespace {

// In a mount namespace of this process's own, an empty /dev in place of
// the system's, seen by no other process: the mounts made private from
// the root down, or from /dev down where the root is no mount of its own
// (a chroot).
bool hidedev() {
  // unshare() must come first, or the later mounts would change the system's own /dev.
  return unshare(CLONE_NEWNS) == 0 &&
         (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 ||
          mount(nullptr, "/dev", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) &&
         mount("none", "/dev", "tmpfs", 0, nullptr) == 0;
}

}  // namespace

bool canhidedev() {
  if (windows() || geteuid() != 0) return false;
  // Tried in a child, since unshare() would otherwise change the test process itself. _exit()
  // skips the exit handlers and buffers inherited from it.
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) _exit(hidedev() ? 0 : 1);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  return WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0;
}

ToolRun runtool(const fs::path& dir, const ToolOptions& options) {
  return starttool(dir, options).wait();
}

void RunningTool::signal(int sig) const { kill(pid_, sig); }

// Call it once: it reaps the process and removes the output files after reading them.
ToolRun RunningTool::wait() {
  int wstatus = 0;
  waitpid(pid_, &wstatus, 0);
  ToolRun r;
  // An end by signal is reported as a shell does: SIGALRM, 14, from the time limit gives 142.
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  r.out = slurp(out_);
  r.err = slurp(err_);
  if (input_ >= 0) {
    // Moving by 0 only asks for the offset, which the child's copy of the descriptor shares.
    r.stdinoffset = lseek(input_, 0, SEEK_CUR);
    close(input_);
    input_ = -1;
  }
  fs::remove(out_);
  fs::remove(err_);
  return r;
}

RunningTool starttool(const fs::path& dir, const ToolOptions& options) {
  std::vector<std::string> words = command();
  words.insert(words.end(), options.args.begin(), options.args.end());
  // Placed beside the folder, not in it, so that tests counting its files don't see them: /tmp/x
  // gives /tmp/x.stdout.
  const fs::path outpath = dir.parent_path() / (dir.filename().string() + ".stdout");
  const fs::path errpath = dir.parent_path() / (dir.filename().string() + ".stderr");
  int feed[2] = {-1, -1};
  // An empty answer still makes a pipe, which ends at once; with neither answers nor a file,
  // descriptor 0 is closed.
  const bool piped = options.answers && !options.stdinfile;
  if (piped && pipe(feed) != 0) throw std::runtime_error("pipe failed");
  // The child shares this file's offset: what the tool leaves it at shows here.
  const int input = options.stdinfile ? open(options.stdinfile->c_str(), O_RDONLY) : -1;
  if (options.stdinfile && input < 0) throw std::runtime_error("cannot open the input");

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    if (input >= 0) {
      dup2(input, 0);
      close(input);
    } else if (piped) {
      dup2(feed[0], 0);
      close(feed[0]);
      close(feed[1]);
    } else {
      close(0);
    }
    const int out = open(options.stdoutpath ? options.stdoutpath->c_str() : outpath.c_str(),
                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = options.stderrpath ? open(options.stderrpath->c_str(), O_WRONLY)
                                       : open(errpath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Where standard input was closed, the first open above gets 0, the lowest free descriptor.
    // Copying it to 1 and closing it leaves 0 closed again.
    dup2(out, 1);
    dup2(err, 2);
    close(out);
    close(err);
    if (options.closeout) close(1);
    if (options.closeerr) close(2);
    if (options.filesizelimit > 0) {
      // An ignored signal stays ignored across the exec, so the tool gets EFBIG instead of being
      // killed.
      if (options.ignorexfsz) std::signal(SIGXFSZ, SIG_IGN);
      const rlimit lim{static_cast<rlim_t>(options.filesizelimit),
                       static_cast<rlim_t>(options.filesizelimit)};
      setrlimit(RLIMIT_FSIZE, &lim);
    }
    if (options.descriptorlimit > 0) {
      const rlimit lim{static_cast<rlim_t>(options.descriptorlimit),
                       static_cast<rlim_t>(options.descriptorlimit)};
      setrlimit(RLIMIT_NOFILE, &lim);
    }
    // The statuses 124 to 127 tell which step failed: the thread filter, the hidden /dev, the
    // folder or the exec.
    if (options.nothreads && !refusethreads()) _exit(124);
    if (options.nodev && !hidedev()) _exit(125);
    if (chdir(dir.c_str()) != 0) _exit(126);
    for (const auto& [name, value] : options.env) setenv(name.c_str(), value.c_str(), 1);
    alarm(options.seconds);  // outlives the exec
    execvp(argv[0], argv.data());
    _exit(127);
  }
  if (piped) {
    // With the parent's read end closed, a tool that ends early makes write() fail with EPIPE.
    // SIGPIPE is ignored so that this ends the loop and not the test process.
    close(feed[0]);
    std::signal(SIGPIPE, SIG_IGN);
    const std::string& a = *options.answers;
    std::size_t done = 0;
    while (done < a.size()) {
      const ssize_t put = write(feed[1], a.data() + done, a.size() - done);
      if (put <= 0) break;
      done += static_cast<std::size_t>(put);
    }
    // Closing the last write end gives the tool its end of input.
    close(feed[1]);
  }
  // The input descriptor now belongs to the RunningTool, whose wait() closes it.
  return RunningTool(pid, outpath, errpath, input);
}

TempDir::TempDir() : TempDir(fs::temp_directory_path()) {}

TempDir::TempDir(const fs::path& base) {
  const fs::path where = fs::is_directory(base) ? base : fs::temp_directory_path();
  std::string pattern = (where / "kv1sndx-test-XXXXXX").string();
  // mkdtemp() replaces the X's in place, so it needs the string's own buffer.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The form with an error code keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ec);
}

void writefile(const fs::path& p, const Bytes& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

// A missing file and an empty one both give no bytes.
Bytes readfile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return {};
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string wavcheck(const fs::path& wav, const Bytes& samples) {
  const fs::path raw = wav.string() + ".expected";
  writefile(raw, samples);
  const fs::path report = wav.string() + ".report";
  const std::string cmd = std::string("\"") + PYTHON3 + "\" \"" + WAVCHECK_PY + "\" \"" +
                          wav.string() + "\" \"" + raw.string() + "\" 2>\"" + report.string() +
                          "\"";
  const int rc = std::system(cmd.c_str());
  std::string said = slurp(report);
  fs::remove(raw);
  fs::remove(report);
  // A failure must not return "", which callers take as a match.
  if (rc != 0 && said.empty()) said = "wavcheck.py failed to run";
  return rc == 0 ? "" : said;
}

}  // namespace kv1sndx::testkit
