// A stand-in for a full-screen viewer such as less, for the tests on a real terminal. It takes
// the terminal's alternate screen, shows the file named by its first argument with a status
// line at the bottom, waits for "q", and gives the terminal back as it found it.
//
// Install it by copying it into a directory of the test's own: the log and the control file
// are looked for beside the file that runs, found through /proc/self/exe.
//
// The log, fake_pager.log, gets one record per run, appended in one write, lines ended by LF:
//   run
//   size ROWSxCOLUMNS     the size of the terminal on standard output ("none": no terminal)
//   modes cooked|raw|none the modes of the terminal on standard input, as it found them:
//                         cooked when ICANON, ECHO and ISIG are set
//   end
// and, each time the terminal is resized while it waits, a line "resized ROWSxCOLUMNS".
// The control file, fake_pager.exit, holds the exit status as a decimal number (default 0).

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/fake_program.h"

namespace {

using fake_program::OwnDirectory;
using fake_program::ReadWhole;

volatile sig_atomic_t resized = 0;

void OnResize(int) { resized = 1; }

void Log(const std::string& directory, const std::string& record) {
  int log = open((directory + "/fake_pager.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
  if (log < 0) return;
  ssize_t put = write(log, record.data(), record.size());
  (void)put;
  close(log);
}

void Put(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put = write(1, bytes.data() + done, bytes.size() - done);
    if (put <= 0) return;
    done += static_cast<size_t>(put);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string directory = OwnDirectory();
  winsize size{};
  const bool sized = ioctl(1, TIOCGWINSZ, &size) == 0 && size.ws_row > 0;
  termios user{};
  const bool terminal = isatty(0) && tcgetattr(0, &user) == 0;
  const tcflag_t cooked = ICANON | ECHO | ISIG;
  std::string record = "run\n";
  record += "size " +
            (sized ? std::to_string(size.ws_row) + "x" + std::to_string(size.ws_col) : "none") +
            "\n";
  record += std::string("modes ") +
            (!terminal                           ? "none"
             : (user.c_lflag & cooked) == cooked ? "cooked"
                                                 : "raw") +
            "\n";
  record += "end\n";
  Log(directory, record);

  std::string text;
  if (argc > 1) ReadWhole(argv[1], &text);
  const int rows = sized ? size.ws_row : 24;
  std::string page = "\x1b[?1049h\x1b[H\x1b[2J";
  int row = 1;
  size_t start = 0;
  while (start < text.size() && row < rows) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    page += "\x1b[" + std::to_string(row++) + ";1H" + line;
    start = end + 1;
  }
  page += "\x1b[" + std::to_string(rows) + ";1H\x1b[7mfake pager: q quits\x1b[0m";
  Put(page);

  if (terminal) {
    termios keys = user;
    keys.c_lflag &= ~(ICANON | ECHO);
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    tcsetattr(0, TCSANOW, &keys);
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = &OnResize;  // no SA_RESTART: the read below returns to look
    sigaction(SIGWINCH, &action, nullptr);
    char key = 0;
    for (;;) {
      ssize_t got = read(0, &key, 1);
      if (got == 1 && key == 'q') break;
      if (got == 0 || (got < 0 && !resized)) break;
      if (resized) {
        resized = 0;
        winsize now{};
        if (ioctl(1, TIOCGWINSZ, &now) == 0) {
          Log(directory,
              "resized " + std::to_string(now.ws_row) + "x" + std::to_string(now.ws_col) + "\n");
        }
      }
    }
    tcsetattr(0, TCSANOW, &user);
  }
  Put("\x1b[?1049l");

  std::string status;
  if (ReadWhole(directory + "/fake_pager.exit", &status)) return std::atoi(status.c_str());
  return 0;
}
