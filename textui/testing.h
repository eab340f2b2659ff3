#ifndef TEXTUI_TESTING_H_
#define TEXTUI_TESTING_H_

// Helpers for the toolkit's tests only.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/temp_dir.h"

extern char** environ;

namespace textui::testing {

using testsupport::TempDir;

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Finished {
  int exitCode = -1;  // -1 when it did not end normally
  std::string out, err;
};

// Runs `argv` with the environment of this process without the TEXTUI_ variables and TMUX,
// plus `extraEnv` ("NAME=value"); standard input from /dev/null, standard output and error
// into files of `dir`.
inline Finished RunProgram(const std::vector<std::string>& argv,
                           const std::vector<std::string>& extraEnv, const TempDir& dir) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string variable = *entry;
    if (variable.rfind("TEXTUI_", 0) == 0 || variable.rfind("TMUX", 0) == 0) continue;
    env.push_back(variable);
  }
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const std::string out = dir.Path(".run_out"), err = dir.Path(".run_err");
  pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || o < 0 || e < 0) _exit(126);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  Finished finished;
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return finished;
  if (WIFEXITED(status)) finished.exitCode = WEXITSTATUS(status);
  finished.out = ReadFile(out);
  finished.err = ReadFile(err);
  return finished;
}

// A program on PATH, or "" when there is none.
inline std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

}  // namespace textui::testing

#endif  // TEXTUI_TESTING_H_
