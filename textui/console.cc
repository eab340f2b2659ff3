/*
 * Chooses the process's console and carries a child program's output onto its screen. Unless the
 * child is shared, BeginChild builds a ChildScreen from the current screen; ChildOutput and
 * ChildResized feed it, and EndChild copies it back before Reclaim, which may redraw from that
 * screen. childCursor_ carries the end of one child's output to the start of the next.
 */
#include "textui/console.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/child.h"
#include "platform/init.h"
#include "textui/curses_backend.h"
#include "textui/headless_backend.h"

namespace textui {
namespace {

bool IsSet(const char* value) { return value != nullptr && *value != '\0'; }

std::unique_ptr<Console> ChooseConsole() {
  const char* script = std::getenv("TEXTUI_SCRIPT");
  if (IsSet(script)) {
    const char* record = std::getenv("TEXTUI_RECORD");
    const char* mono = std::getenv("TEXTUI_MONO");
    // Exactly "1" turns colour off; "0", an empty value or an unset variable keeps it on.
    bool colour = !(mono != nullptr && std::string(mono) == "1");
    return std::make_unique<HeadlessConsole>(script, IsSet(record) ? record : "", colour);
  }
  if (isatty(0) && isatty(1)) {
    std::unique_ptr<Console> terminal = OpenCursesConsole();
    if (terminal != nullptr) return terminal;
  }
  return std::make_unique<UnattendedConsole>();
}

void RestoreForExit() { EndCursesForExit(); }

}  // namespace

Console::Console(int width, int height) : screen_(width, height) {}

Console::~Console() = default;

void Console::TerminalSize(int* rows, int* columns) const {
  *rows = screen_.height();
  *columns = screen_.width();
}

platform::ChildTerminalMode Console::BeginChild(int* rows, int* columns) {
  const platform::ChildTerminalMode mode = ChildMode();
  if (mode != platform::ChildTerminalMode::kShared) {
    *rows = screen_.height();
    *columns = screen_.width();
    // This size can differ from the screen's, which is fixed when the console opens.
    if (mode == platform::ChildTerminalMode::kTerminal) TerminalSize(rows, columns);
    child_ = std::make_unique<ChildScreen>(screen_, childCursor_, *rows, *columns);
  }
  Release();
  return mode;
}

void Console::ChildOutput(const char* bytes, size_t size) {
  if (child_ != nullptr) child_->Write(bytes, size);
}

void Console::ChildResized(int rows, int columns) {
  if (child_ != nullptr) child_->Resize(rows, columns);
}

void Console::EndChild() {
  if (child_ != nullptr) {
    child_->CopyTo(&screen_);
    const ScreenPosition at = child_->cursor();
    // A child's terminal may be larger than the screen: column 100 becomes 80 on an 80-column
    // screen.
    childCursor_ = {std::min(at.x, screen_.width()), std::min(at.y, screen_.height())};
    child_.reset();
  }
  Reclaim();
}

std::unique_ptr<Console> OpenConsole() {
  std::unique_ptr<Console> console = ChooseConsole();
  // Registered for every kind of console, since EndCursesForExit does nothing while no curses
  // console is open.
  platform::SetTerminalRestorer(&RestoreForExit);
  return console;
}

}  // namespace textui
