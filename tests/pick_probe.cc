// Runs one recipient pick over 30 keys on the process's console, for the checks on a real
// terminal (under tmux), with a key script, or with no terminal at all.
//
//   pick_probe SEARCH [FINDINGS]   fills the screen with a pattern (rows "beneath 01 ..." to
//                                  "beneath 25 ..."), picks with the search text SEARCH, then
//                                  shows "picked N" on row 1 over the pattern and waits for
//                                  one key
//
// After the console is closed it writes to the file FINDINGS (else to standard output) "result N"
// (the item chosen, 0 for none), "user id TEXT" of the chosen entry, "beneath intact" or "beneath
// changed" (the pattern outside row 1 as it was after the pick), and "closed modes same" or
// "changed" (the terminal's modes against those at the start). Exit 0.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/env.h"
#include "common/run.h"
#include "kelvo/key_list.h"
#include "kelvo/pick_recipient.h"
#include "platform/init.h"
#include "textui/console.h"
#include "textui/cp437.h"

namespace {

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Row y of the pattern: its number, then letters that shift from row to row.
std::string PatternRow(int y, int width) {
  char head[32];
  std::snprintf(head, sizeof head, "beneath %02d ", y);
  std::string row = head;
  while (static_cast<int>(row.size()) < width)
    row += static_cast<char>('a' + (row.size() + static_cast<size_t>(y)) % 26);
  return row.substr(0, static_cast<size_t>(width));
}

kelvo::KeyList ThirtyKeys() {
  const char* names[] = {
      "Anna Berg",       "Axel Holm",
      "Bengt Ek",        "Birgitta Lund",
      "Carl Weiss",      "Cecilia Dahl",
      "David Strand",    "Dagmar Sj\x94",
      "Erik Nordin",     "Eva Lindqvist",
      "Filip Wall",      "Greta Sund",
      "Gustav Berg",     "Hans M\x81ller",
      "Helena Ros",      "Ines Falk",
      "Ingrid Blom",     "Jan Svensson",
      "Jo Nordin",       "joan Baez",
      "Johan Ek",        "John Doe",
      "J\x81rgen Lange", "Karin Weiss",
      "Lars Holm",       "Maria Ib\xA0\xA4\x65z",
      "Nils Ekman",      "Olof Palm",
      "Petra Wik",       "Zed Zetterlund",
  };
  kelvo::KeyList list;
  for (const char* name : names) {
    const std::string id = std::string(name) + " <" + std::to_string(list.count() + 1) + "@x.se>";
    list.Insert(kelvo::MakeKeyEntry(id, "1A2B3C"));
  }
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  platform::InitPlatform(argc, argv);
  const std::string search = argc > 1 ? argv[1] : "";
  termios user{};
  const bool tty = tcgetattr(0, &user) == 0;

  common::Env env;
  common::Run run(common::Program::kKelvo, env);
  textui::Console& console = run.console();
  textui::Screen& screen = console.screen();
  for (int y = 1; y <= screen.height(); ++y)
    screen.Put(1, y, PatternRow(y, screen.width()), static_cast<uint8_t>(0x02 + y % 5));
  console.Refresh();

  const kelvo::KeyList list = ThirtyKeys();
  const int item = kelvo::PickRecipient(run, console, list, search);

  bool intact = true;
  for (int y = 2; y <= screen.height(); ++y)
    for (int x = 1; x <= screen.width(); ++x)
      intact = intact &&
               screen.At(x, y).ch == static_cast<uint8_t>(PatternRow(y, screen.width())[x - 1]);
  screen.Put(1, 1, "picked " + std::to_string(item) + "   ", 0x70);
  console.WaitKey();
  run.CloseConsole();

  termios after{};
  const bool closedSame = !tty || (tcgetattr(0, &after) == 0 && SameModes(user, after));
  FILE* out = argc > 2 ? std::fopen(argv[2], "w") : stdout;
  if (out == nullptr) return 1;
  std::fprintf(out, "result %d\n", item);
  std::fprintf(out, "user id %s\n",
               item > 0 ? textui::Cp437ToUtf8(list.At(item - 1).userId).c_str() : "");
  std::fprintf(out, "beneath %s\n", intact ? "intact" : "changed");
  std::fprintf(out, "closed modes %s\n", closedSame ? "same" : "changed");
  return std::fclose(out) == 0 ? 0 : 1;
}
