/*
 * Holds what one run owns and must undo: the exit clean-up hook, a console opened on demand, the
 * list of made files and the environment copy. The constructor registers the run itself as the
 * hook's argument and the destructor clears it, so that the hook keeps no pointer to a run that is
 * gone. Children's output reaches the same console through ChildScreens.
 */
#include "common/run.h"

#include <algorithm>

#include "common/env.h"
#include "platform/file_ops.h"
#include "platform/init.h"
#include "textui/console.h"

namespace common {
namespace {

void RemoveFilesOfRun(void* run) { static_cast<Run*>(run)->RemoveMadeFiles(); }

}  // namespace

Run::Run(Program program, Env& env) : program_(program), env_(env) {
  platform::SetExitCleanup(&RemoveFilesOfRun, this);
}

Run::~Run() {
  platform::SetExitCleanup(nullptr, nullptr);
  ReleaseEnvironment(&foundEnvironment_);
}

textui::Console& Run::console() {
  if (console_ == nullptr) console_ = textui::OpenConsole();
  return *console_;
}

void Run::CloseConsole() {
  if (console_ != nullptr) console_->Close();
}

void Run::MadeFile(std::string_view path) {
  if (std::find(madeFiles_.begin(), madeFiles_.end(), path) == madeFiles_.end())
    madeFiles_.emplace_back(path);
}

void Run::LeftFile(std::string_view path) { std::erase(madeFiles_, path); }

void Run::RemoveMadeFiles() {
  // Closed first, so that no work file is still open when its path is deleted.
  CloseWorkFiles(files_);
  for (const std::string& path : madeFiles_) platform::DeleteFile(path);
  // Emptied, so that a second call does not delete the same paths again.
  madeFiles_.clear();
}

EnvBlock Run::CurrentEnvironment() { return env_.ProgramEnvironment(); }

platform::ChildTerminalMode Run::ChildScreens::Begin(int* rows, int* columns) {
  return run_.console().BeginChild(rows, columns);
}

void Run::ChildScreens::Output(const char* bytes, size_t size) {
  run_.console().ChildOutput(bytes, size);
}

void Run::ChildScreens::Resized(int rows, int columns) {
  run_.console().ChildResized(rows, columns);
}

void Run::ChildScreens::End() { run_.console().EndChild(); }

}  // namespace common
