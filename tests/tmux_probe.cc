// Opens the process's console and exercises it the way the programs do, for the tests that
// run it on a real terminal (under tmux), with a key script, or with no terminal at all.
//
//   textui_tmux_probe dialog   hands the terminal over and takes it back, as around a child
//                              program, then runs one dialog; exit 0 when it was selected and
//                              the terminal modes were the user's both while handed over and
//                              after the end
//   textui_tmux_probe keys     shows "ready" and collects the keys up to Esc; exit 0
//   textui_tmux_probe signal   shows "ready" and, at the first key, ends by SIGTERM
//   textui_tmux_probe strict   shows "ready" and, at the first key, fails the strict I/O
//                              check with error 101
//
// After the console is closed it prints its findings to standard output, one per line.
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/init.h"
#include "platform/strict_io.h"
#include "textui/console.h"
#include "textui/dialog.h"

namespace {

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

const char* Kind(textui::Console& console) {
  if (console.unattended()) return "unattended";
  const char* script = std::getenv("TEXTUI_SCRIPT");
  return script != nullptr && *script != '\0' ? "headless" : "terminal";
}

int RunDialogProbe() {
  termios user{};
  const bool tty = tcgetattr(0, &user) == 0;
  std::unique_ptr<textui::Console> opened = textui::OpenConsole();
  textui::Console& console = *opened;
  std::string kind = Kind(console);

  console.Release();
  termios released{};
  const bool releasedSame = !tty || (tcgetattr(0, &released) == 0 && SameModes(user, released));
  console.Reclaim();

  textui::DialogLayout layout;
  layout.inner = {31, 10, 50, 14};
  layout.title = " Probe ";
  layout.lines = {{2, 2, "Box \xB3 \xCD \xDB \x81"}};
  layout.buttonColumn = 7;
  layout.buttonRow = 4;
  textui::DialogEnd end = textui::RunDialog(console, layout);
  console.Close();

  termios after{};
  const bool closedSame = !tty || (tcgetattr(0, &after) == 0 && SameModes(user, after));
  const char* names[] = {"select", "quit", "error"};
  std::printf("console %s\n", kind.c_str());
  std::printf("result %s\n", names[static_cast<int>(end)]);
  std::printf("released modes %s\n", releasedSame ? "same" : "changed");
  std::printf("closed modes %s\n", closedSame ? "same" : "changed");
  return end == textui::DialogEnd::kSelect && releasedSame && closedSame ? 0 : 1;
}

int RunKeysProbe() {
  std::unique_ptr<textui::Console> opened = textui::OpenConsole();
  textui::Console& console = *opened;
  console.screen().Put(1, 1, "ready", 0x07);
  std::string keys;
  for (int n = 0; n < 100; ++n) {
    int key = console.WaitKey();
    if (key == textui::kKeyEsc) break;
    keys += (keys.empty() ? "" : " ") + std::to_string(key);
  }
  console.Close();
  std::printf("keys %s\n", keys.c_str());
  return 0;
}

// The paths that end the process without returning through main must give the terminal back.
int RunFatalProbe(const std::string& mode) {
  std::unique_ptr<textui::Console> opened = textui::OpenConsole();
  textui::Console& console = *opened;
  console.screen().Put(1, 1, "ready", 0x07);
  console.WaitKey();
  if (mode == "signal") raise(SIGTERM);
  platform::StrictIoCheck(101);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  platform::InitPlatform(argc, argv);
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "signal" || mode == "strict") return RunFatalProbe(mode);
  if (mode == "dialog") return RunDialogProbe();
  if (mode == "keys") return RunKeysProbe();
  std::fprintf(stderr, "usage: %s dialog|keys|signal|strict\n", argv[0]);
  return 2;
}
