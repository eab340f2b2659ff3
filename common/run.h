#ifndef COMMON_RUN_H_
#define COMMON_RUN_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/env_block.h"
#include "common/messages.h"
#include "common/work_files.h"
#include "platform/child.h"

namespace textui {
class Console;
}

namespace common {

class Env;

// One run of a program, made by RunKelvo or RunDravo and handed down to everything that shows
// a message, uses a work file or runs a child: the program (and with it its message
// catalogue), its console, its work files, the child environment, and the Env through which it
// meets the process. Not copyable.
class Run {
 public:
  // A run on the process's console, which it opens when first used (textui::OpenConsole), so
  // that a run that shows nothing leaves the terminal untouched, and closes when it goes.
  // `env` must outlive the run. While the run lives, its RemoveMadeFiles is the strict I/O
  // check's clean-up (platform::SetExitCleanup).
  Run(Program program, Env& env);
  // Closes the console it opened; releases the copy of the environment block it still holds.
  ~Run();
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  Program program() const { return program_; }
  Env& env() { return env_; }
  WorkFiles& files() { return files_; }

  // The run's console, opened at the first call.
  textui::Console& console();
  // Restores the user's terminal, if the console is open; nothing shows on it afterwards.
  void CloseConsole();

  // The program's own environment block, the one children receive a copy of; the empty handle
  // when the program has none.
  EnvBlock CurrentEnvironment();
  // The copy of that block as the program found it, which PrepareChildEnvironment makes when
  // the block has to be stripped and RestoreEnvironment puts back and releases; the empty
  // handle while there is none.
  EnvBlock& foundEnvironment() { return foundEnvironment_; }

  // Where the screens of the run's children go (platform::RunChild): the run's console,
  // opened by the first child when no window has opened it yet.
  platform::ChildTerminal* childTerminal() { return &childScreens_; }

  // The work files that the run (or its child) made and that hold something no run that ends
  // on a failure may leave behind: a partial ".R$P", the plain text of MAIL.IN or MAIL.TXT.
  // MadeFile notes `path` (once, however often it is made); LeftFile forgets it once the file
  // is gone or has become what it was made for (a ".R$P" renamed over its outgoing file).
  void MadeFile(std::string_view path);
  void LeftFile(std::string_view path);
  // Closes the work files and deletes those noted, failures ignored: FatalExit and the
  // strict I/O check call it on their way out.
  void RemoveMadeFiles();

  // The lines a user reads once the run is over, which WriteRunReport writes after the console
  // has closed, in the order they were added.
  void AddReportLine(std::string line) { reportLines_.push_back(std::move(line)); }
  std::vector<std::string>& reportLines() { return reportLines_; }

 private:
  // Children write on the run's console, the first of them too: a child's run opens it.
  class ChildScreens final : public platform::ChildTerminal {
   public:
    explicit ChildScreens(Run& run) : run_(run) {}
    platform::ChildTerminalMode Begin(int* rows, int* columns) override;
    void Output(const char* bytes, size_t size) override;
    void Resized(int rows, int columns) override;
    void End() override;

   private:
    Run& run_;
  };

  Program program_;
  Env& env_;
  std::unique_ptr<textui::Console> console_;
  WorkFiles files_;
  EnvBlock foundEnvironment_;
  std::vector<std::string> madeFiles_;
  ChildScreens childScreens_{*this};
  std::vector<std::string> reportLines_;
};

}  // namespace common

#endif  // COMMON_RUN_H_
