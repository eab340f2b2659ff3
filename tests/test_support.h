#ifndef TESTS_TEST_SUPPORT_H_
#define TESTS_TEST_SUPPORT_H_

// The generic helpers of every test program: a temporary directory, whole files written and
// read, a program run with exactly the environment given and its output captured, a forked
// child, and a scoped environment variable and current directory. Nothing here knows the
// programs under test; the helpers of one folder live beside its tests.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// A new directory under /tmp (mkdtemp; short enough for gpg-agent's socket path), removed with
// everything in it when the object goes (links are removed, never followed). path() is empty
// when it could not be made; tests ASSERT_TRUE(dir.ok()).
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  // path() + "/" + name.
  std::string Path(std::string_view name) const { return path_ + "/" + std::string(name); }
  std::string operator/(std::string_view name) const { return Path(name); }

 private:
  std::string path_;
};

// Creates or replaces the file with exactly `bytes`; false on any failure.
bool WriteFile(const std::string& path, std::string_view bytes);
// The whole file into `*bytes`; false (and `*bytes` untouched) when it cannot be opened or
// read. A file under /proc of a process that is ending fails mid-read: what was read by then
// is the answer.
bool ReadFileBytes(const std::string& path, std::string* bytes);
// The same as a value: the file's bytes, or nothing when they cannot be read.
std::optional<std::string> ReadFile(const std::string& path);
// Whether anything (a link included, not followed) has the name.
bool Exists(const std::string& path);

// The pieces of `text` between `separator`s: lines, or the NUL-terminated strings of
// /proc/PID/environ. A last piece without its separator counts; nothing follows a final one.
std::vector<std::string> Split(std::string_view text, char separator = '\n');

struct RunOptions {
  std::string cwd;                   // where the program starts; empty: this process's own
  std::optional<std::string> input;  // its standard input through a pipe; none: /dev/null
  int timeoutSeconds = 60;           // then it is killed with its whole process group
};

struct RunResult {
  bool started = false;   // false: the run could not be set up (see `err`)
  bool timedOut = false;  // the run was killed after the timeout
  int exitCode = -1;      // the exit code, or -1 when it ended by a signal
  int signal = 0;         // the signal that ended it, or 0
  std::string out;        // everything written to standard output
  std::string err;        // everything written to standard error
};

// Runs the program at `path` (argv[0] is `path` as given) with `args` and exactly the
// environment `env` ("NAME=value" entries; nothing is inherited, not even PATH), in a session
// of its own (no controlling terminal), and waits for it to end.
RunResult RunProcess(const std::string& path, const std::vector<std::string>& args,
                     const std::vector<std::string>& env, const RunOptions& options = {});

// This process's environment without the variables whose names start with one of `prefixes`.
std::vector<std::string> EnvironmentWithout(const std::vector<std::string>& prefixes);

// Runs `body` in a forked child whose standard error goes to `stderrPath` (when given) and
// returns the child's wait status. The child ends with exit code 0 when `body` returns.
int RunInChild(const std::function<void()>& body, const std::string& stderrPath = {});

// Sets (or with a null `value`, removes) an environment variable for the object's lifetime.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Enters `directory` for the object's lifetime; ok() is false when it could not.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string& directory);
  ~ScopedCwd();
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string old_;
  bool ok_ = false;
};

}  // namespace testsupport

#endif  // TESTS_TEST_SUPPORT_H_
