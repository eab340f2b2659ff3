// A stand-in for PGP (and for the viewer) in tests. It records how it was started and acts on
// its arguments the way the programs rely on PGP to act.
//
// Install it by copying it (or by a hard link; not a symbolic link) into a directory of the
// test's own: the log and the control file are looked for beside the file that runs, found
// through /proc/self/exe, since the environment it gets may be stripped.
//
// The log, fake_pgp.log, gets one record per run, appended in one write, lines ended by LF:
//   run
//   arg N TEXT            every argument, argv[0] included
//   env TEXT              every environment string, in order
//   stdin_tty 0|1         whether standard input is a terminal (also stdout_tty)
//   umask OOOO            the umask it was started with, in octal
//   sigint default|ignored|handled   the disposition it was started with (also sigquit)
//   fds N N ...           descriptors above 2 that were open when it started
//   parent TEXT           /proc/PPID/cmdline of its parent, arguments joined by blanks
//   end
// In TEXT a byte below 32, 127 and "%" are written as "%" and two hex digits.
//
// The control file, fake_pgp.ctl, holds key=value lines (unknown keys and lines without "="
// are ignored; relative paths are taken beside the fake):
//   exit=N          the exit status (default 0)
//   sleep_ms=N      sleeps this long after writing the log
//   kill_parent=N   then sends signal N to its parent
//   signal=N        then kills itself with signal N, before writing anything else
//   listing=PATH    with "-kv" among the arguments: the bytes of PATH go to standard output
//   encrypt=armor|empty|none|@PATH|bytes@PATH
//                   with "-o OUT" and an options word such as "-eat", "-sat", "-seat": what
//                   OUT gets: a fixed armoured block (default: with "e" in the options word
//                   kPgpArmour, a session key packet first; without, kPgpSignedArmour, a
//                   one-pass signature first), an empty file, nothing at all, the lines of
//                   PATH, or the bytes of PATH as they are (any line ends, 0x1A)
//   input=PATH      with an encryption: first copies the bytes of IN (its first argument), what
//                   it was given to encrypt, to PATH
//   decode=copy|empty|none|@PATH
//                   with "IN -o OUT" and no options word: OUT gets the lines of IN (default),
//                   an empty file, nothing, or the lines of PATH
//   replace=SOURCE>TARGET
//                   with "-o OUT" and an options word, before OUT is written: another program
//                   replacing TARGET while PGP runs: the bytes of SOURCE go into a new file
//                   beside TARGET, which is then renamed over it ("cp SOURCE new; mv new TARGET")
//   replace_times=N only the first N runs that replace do so (counted in fake_pgp.replaced
//                   beside the fake); without it, every one does
//   stdout=TEXT     a line written to standard output on every run; several such lines, and
//   stderr=TEXT     lines for standard error, are written in the order the file gives them
//   hook=PATH       once the output is written (or not), runs PATH without arguments and waits
//                   for it before exiting: another process acting while PGP runs, such as a
//                   user sharing the work directory who puts a file there
// Everything it writes into files and to standard output is DOS text: lines end with CR LF
// (but for encrypt=bytes@PATH, which stands for a PGP that misbehaves).

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/fake_program.h"

extern char** environ;

namespace {

using fake_program::Escaped;
using fake_program::OwnDirectory;
using fake_program::ReadWhole;

bool WriteWhole(const std::string& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put <= 0) break;
    done += static_cast<size_t>(put);
  }
  close(fd);
  return done == bytes.size();
}

// The lines of a text (LF, CR LF or CR ended) written again as CR LF lines.
std::string AsDosText(const std::string& text) {
  std::string out;
  std::string line;
  bool pending = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += line + "\r\n";
      line.clear();
      pending = false;
    } else {
      line += c;
      pending = true;
    }
  }
  if (pending) out += line + "\r\n";
  return out;
}

std::string Disposition(int number) {
  struct sigaction current;
  if (sigaction(number, nullptr, &current) != 0) return "unknown";
  if (current.sa_handler == SIG_IGN) return "ignored";
  if (current.sa_handler == SIG_DFL) return "default";
  return "handled";
}

std::string OpenDescriptors() {
  std::string list;
  for (int fd = 3; fd < 1024; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0) list += " " + std::to_string(fd);
  }
  return list;
}

std::string ParentCommandLine() {
  std::string bytes;
  if (!ReadWhole("/proc/" + std::to_string(getppid()) + "/cmdline", &bytes)) return {};
  while (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
  for (char& c : bytes) {
    if (c == '\0') c = ' ';
  }
  return bytes;
}

std::map<std::string, std::string> ReadControl(const std::string& path) {
  std::map<std::string, std::string> control;
  std::string bytes;
  if (!ReadWhole(path, &bytes)) return control;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    control[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return control;
}

// The stdout= and stderr= lines of the control file, in order: 1 or 2 and the text.
std::vector<std::pair<int, std::string>> ReadSaid(const std::string& path) {
  std::vector<std::pair<int, std::string>> said;
  std::string bytes;
  if (!ReadWhole(path, &bytes)) return said;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("stdout=", 0) == 0) said.emplace_back(1, line.substr(7));
    if (line.rfind("stderr=", 0) == 0) said.emplace_back(2, line.substr(7));
  }
  return said;
}

std::string Beside(const std::string& directory, const std::string& path) {
  return !path.empty() && path[0] == '/' ? path : directory + "/" + path;
}

// What OUT gets for a `choice` of "empty", "@PATH", or the default text; false: nothing.
bool Output(const std::string& choice, const std::string& fallback, const std::string& directory,
            std::string* bytes) {
  if (choice == "none") return false;
  if (choice == "empty") {
    bytes->clear();
  } else if (choice.rfind("bytes@", 0) == 0) {
    if (!ReadWhole(Beside(directory, choice.substr(6)), bytes)) return false;
  } else if (!choice.empty() && choice[0] == '@') {
    std::string text;
    if (!ReadWhole(Beside(directory, choice.substr(1)), &text)) return false;
    *bytes = AsDosText(text);
  } else {
    *bytes = fallback;
  }
  return true;
}

// The replace= hook: puts a copy of SOURCE in place of TARGET, unless replace_times runs have
// already done so.
void ReplaceTarget(std::map<std::string, std::string>& control, const std::string& directory) {
  const std::string& spec = control["replace"];
  size_t arrow = spec.find('>');
  if (arrow == std::string::npos) return;
  if (control.count("replace_times")) {
    const std::string counter = directory + "/fake_pgp.replaced";
    std::string done;
    long times = ReadWhole(counter, &done) ? std::atol(done.c_str()) : 0;
    if (times >= std::atol(control["replace_times"].c_str())) return;
    WriteWhole(counter, std::to_string(times + 1));
  }
  std::string bytes;
  if (!ReadWhole(Beside(directory, spec.substr(0, arrow)), &bytes)) return;
  const std::string target = Beside(directory, spec.substr(arrow + 1));
  const std::string fresh = target + ".fake_pgp_new";
  if (WriteWhole(fresh, bytes)) rename(fresh.c_str(), target.c_str());
}

void RunHook(const std::string& path) {
  pid_t child = fork();
  if (child == 0) {
    execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (child > 0) waitpid(child, &status, 0);
}

bool IsOptionsWord(const std::string& word) {
  return word.size() > 1 && word[0] == '-' && word != "-o" && word != "-u" &&
         word.find_first_of("es", 1) != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  // Taken first, before this program opens anything of its own.
  std::string descriptors = OpenDescriptors();
  mode_t mask = umask(0);
  umask(mask);
  std::string directory = OwnDirectory();

  std::string record = "run\n";
  for (int i = 0; i < argc; ++i) {
    record += "arg " + std::to_string(i) + " " + Escaped(argv[i]) + "\n";
  }
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    record += "env " + Escaped(*entry) + "\n";
  }
  record += "stdin_tty " + std::to_string(isatty(0) ? 1 : 0) + "\n";
  record += "stdout_tty " + std::to_string(isatty(1) ? 1 : 0) + "\n";
  char octal[8];
  std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mask));
  record += std::string("umask ") + octal + "\n";
  record += "sigint " + Disposition(SIGINT) + "\n";
  record += "sigquit " + Disposition(SIGQUIT) + "\n";
  record += "fds" + descriptors + "\n";
  record += "parent " + Escaped(ParentCommandLine()) + "\n";
  record += "end\n";
  int log = open((directory + "/fake_pgp.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
  if (log >= 0) {
    ssize_t put = write(log, record.data(), record.size());
    (void)put;
    close(log);
  }

  std::map<std::string, std::string> control = ReadControl(directory + "/fake_pgp.ctl");
  if (control.count("sleep_ms")) {
    long ms = std::atol(control["sleep_ms"].c_str());
    timespec pause{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
  }
  if (control.count("kill_parent")) kill(getppid(), std::atoi(control["kill_parent"].c_str()));
  if (control.count("signal")) {
    int number = std::atoi(control["signal"].c_str());
    signal(number, SIG_DFL);
    kill(getpid(), number);
  }
  for (const auto& [stream, text] : ReadSaid(directory + "/fake_pgp.ctl")) {
    std::string line = text + "\r\n";
    std::fwrite(line.data(), 1, line.size(), stream == 1 ? stdout : stderr);
    std::fflush(stream == 1 ? stdout : stderr);
  }

  std::vector<std::string> args(argv + 1, argv + argc);
  bool listing = false;
  std::string outPath;
  bool encrypting = false;
  bool sealing = false;  // an "e" in the options word: to a key, not only signed
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-kv") listing = true;
    if (args[i] == "-o" && i + 1 < args.size()) outPath = args[i + 1];
    if (IsOptionsWord(args[i])) {
      encrypting = true;
      sealing = sealing || args[i].find('e', 1) != std::string::npos;
    }
  }
  if (listing) {
    std::string bytes;
    if (control.count("listing") && ReadWhole(Beside(directory, control["listing"]), &bytes)) {
      std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    }
  } else if (!outPath.empty() && encrypting) {
    if (control.count("replace")) ReplaceTarget(control, directory);
    std::string bytes;
    if (control.count("input") && !args.empty() && ReadWhole(args[0], &bytes)) {
      WriteWhole(Beside(directory, control["input"]), bytes);
    }
    const char* armour = sealing ? fake_program::kPgpArmour : fake_program::kPgpSignedArmour;
    if (Output(control["encrypt"], armour, directory, &bytes)) WriteWhole(outPath, bytes);
  } else if (!outPath.empty() && !args.empty()) {
    std::string input;
    std::string bytes;
    bool haveInput = ReadWhole(args[0], &input);
    std::string choice = control["decode"];
    if (choice.empty() || choice == "copy") {
      if (haveInput) WriteWhole(outPath, AsDosText(input));
    } else if (Output(choice, {}, directory, &bytes)) {
      WriteWhole(outPath, bytes);
    }
  }
  std::fflush(stdout);
  if (control.count("hook")) RunHook(Beside(directory, control["hook"]));
  return control.count("exit") ? std::atoi(control["exit"].c_str()) : 0;
}
