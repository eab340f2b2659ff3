// A stand-in for the viewer in tests. It records how it was started and what it was given to
// show, and ends with the exit status it is told.
//
// Install it by copying it (or by a hard link; not a symbolic link) into a directory of the
// test's own: the log and the control file are looked for beside the file that runs, found
// through /proc/self/exe.
//
// The log, fake_viewer.log, gets one record per run, appended in one write, lines ended by LF:
//   run
//   arg N TEXT       every argument, argv[0] included
//   stdin_tty 0|1    whether standard input is a terminal (also stdout_tty)
//   modes cooked|raw|none
//                    the terminal's modes on standard input: cooked when it reads whole lines
//                    and echoes them (ICANON, ECHO and ISIG set), raw otherwise, none when
//                    standard input is no terminal
//   shown TEXT       the bytes of the file named by the first argument ("-" when it cannot be
//                    read)
//   end
// In TEXT a byte below 32, 127 and "%" are written as "%" and two hex digits.
//
// The control file, fake_viewer.exit, holds the exit status as a decimal number (default 0).

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/fake_program.h"

namespace {

using fake_program::Escaped;
using fake_program::OwnDirectory;
using fake_program::ReadWhole;

std::string Modes() {
  termios modes;
  if (!isatty(0) || tcgetattr(0, &modes) != 0) return "none";
  const tcflag_t cooked = ICANON | ECHO | ISIG;
  return (modes.c_lflag & cooked) == cooked ? "cooked" : "raw";
}

}  // namespace

int main(int argc, char** argv) {
  std::string directory = OwnDirectory();
  std::string record = "run\n";
  for (int i = 0; i < argc; ++i) {
    record += "arg " + std::to_string(i) + " " + Escaped(argv[i]) + "\n";
  }
  record += "stdin_tty " + std::to_string(isatty(0) ? 1 : 0) + "\n";
  record += "stdout_tty " + std::to_string(isatty(1) ? 1 : 0) + "\n";
  record += "modes " + Modes() + "\n";
  std::string shown;
  record += "shown " + (argc > 1 && ReadWhole(argv[1], &shown) ? Escaped(shown) : "-") + "\n";
  record += "end\n";
  int log = open((directory + "/fake_viewer.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
  if (log >= 0) {
    ssize_t put = write(log, record.data(), record.size());
    (void)put;
    close(log);
  }

  std::string status;
  if (ReadWhole(directory + "/fake_viewer.exit", &status)) return std::atoi(status.c_str());
  return 0;
}
