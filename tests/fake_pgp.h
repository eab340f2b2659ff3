#ifndef TESTS_FAKE_PGP_H_
#define TESTS_FAKE_PGP_H_

// Installing the fake PGP of fake_pgp.cc and reading back what it recorded. Header only, so
// that the tests of every folder can use it. The build puts the fake into KD_TEST_BIN_DIR.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace fakepgp {

// One run of the fake, as its log records it.
struct Run {
  std::vector<std::string> args;  // argv, argv[0] included
  std::vector<std::string> env;   // "NAME=value", in order
  bool stdinTty = false;
  bool stdoutTty = false;
  std::string umask;   // octal, "0077"
  std::string sigint;  // "default", "ignored" or "handled"
  std::string sigquit;
  std::string fds;     // descriptors above 2 open at its start, " 3 4"; empty when none
  std::string parent;  // its parent's command line, arguments joined by blanks
};

// Copies the fake into `dir` under `name` (mode 0755); false when it is not built or cannot be
// copied. A copy, not a symbolic link: the fake finds its log and control file beside itself.
inline bool Install(const std::string& dir, const std::string& name = "pgp") {
  std::error_code ec;
  const std::string to = dir + "/" + name;
  if (!std::filesystem::copy_file(std::string(KD_TEST_BIN_DIR) + "/fake_pgp", to,
                                  std::filesystem::copy_options::overwrite_existing, ec)) {
    return false;
  }
  return chmod(to.c_str(), 0755) == 0;
}

// Writes the control file beside a fake installed in `dir` (key=value lines, see fake_pgp.cc).
inline bool WriteControl(const std::string& dir, std::string_view text) {
  std::ofstream out(dir + "/fake_pgp.ctl", std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  return static_cast<bool>(out);
}

inline int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Undoes the log's escapes: "%" and two hex digits stand for one byte.
inline std::string Unescaped(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
        HexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Every run recorded in the log beside a fake installed in `dir`, in order; none when the
// fake never ran there.
inline std::vector<Run> ReadLog(const std::string& dir) {
  std::vector<Run> runs;
  std::ifstream in(dir + "/fake_pgp.log", std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (line == "run") {
      runs.emplace_back();
      continue;
    }
    if (runs.empty() || line == "end") continue;
    Run& run = runs.back();
    size_t blank = line.find(' ');
    std::string key = line.substr(0, blank);
    std::string value = blank == std::string::npos ? "" : line.substr(blank + 1);
    if (key == "arg") {
      size_t second = value.find(' ');
      run.args.push_back(second == std::string::npos ? "" : Unescaped(value.substr(second + 1)));
    } else if (key == "env") {
      run.env.push_back(Unescaped(value));
    } else if (key == "stdin_tty") {
      run.stdinTty = value == "1";
    } else if (key == "stdout_tty") {
      run.stdoutTty = value == "1";
    } else if (key == "umask") {
      run.umask = value;
    } else if (key == "sigint") {
      run.sigint = value;
    } else if (key == "sigquit") {
      run.sigquit = value;
    } else if (key == "fds") {
      run.fds = blank == std::string::npos ? "" : line.substr(blank);
    } else if (key == "parent") {
      run.parent = Unescaped(value);
    }
  }
  return runs;
}

// The value of `name` in a run's environment, and whether it is there at all.
inline bool EnvValue(const Run& run, std::string_view name, std::string* value = nullptr) {
  for (const std::string& entry : run.env) {
    if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
        entry[name.size()] == '=') {
      if (value != nullptr) *value = entry.substr(name.size() + 1);
      return true;
    }
  }
  return false;
}

}  // namespace fakepgp

#endif  // TESTS_FAKE_PGP_H_
