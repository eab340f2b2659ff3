#include "textui/console.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/child.h"
#include "platform/init.h"
#include "textui/curses_backend.h"
#include "textui/headless_backend.h"

namespace textui {
namespace {

// Never destroyed: the console must outlive every exit path that still restores the terminal.
Console* g_console = nullptr;

bool IsSet(const char* value) { return value != nullptr && *value != '\0'; }

std::unique_ptr<Console> OpenConsole() {
  const char* script = std::getenv("TEXTUI_SCRIPT");
  if (IsSet(script)) {
    const char* record = std::getenv("TEXTUI_RECORD");
    const char* mono = std::getenv("TEXTUI_MONO");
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

void ReleaseForChild() {
  if (g_console != nullptr) g_console->Release();
}

void ReclaimAfterChild() {
  if (g_console != nullptr) g_console->Reclaim();
}

void CloseAtExit() { CloseConsole(); }

}  // namespace

Console& TheConsole() {
  if (g_console == nullptr) {
    g_console = OpenConsole().release();
    platform::SetTerminalRestorer(&RestoreForExit);
    platform::SetChildTerminalHooks(&ReleaseForChild, &ReclaimAfterChild);
    // exit() from anywhere (FatalExit, the usage window) must not leave the terminal raw.
    std::atexit(&CloseAtExit);
  }
  return *g_console;
}

void CloseConsole() {
  if (g_console != nullptr) g_console->Close();
}

}  // namespace textui
