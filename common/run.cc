#include "common/run.h"

#include "common/env.h"
#include "textui/console.h"

namespace common {

Run::Run(Program program, Env& env) : program_(program), env_(env) {}

Run::~Run() { ReleaseEnvironment(&foundEnvironment_); }

textui::Console& Run::console() {
  if (console_ == nullptr) console_ = textui::OpenConsole();
  return *console_;
}

void Run::CloseConsole() {
  if (console_ != nullptr) console_->Close();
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
