/*
 * Stands in for a terminal: keys come from a text script, and screens and beeps go to a record.
 * The constructor turns the whole script into key codes at once, so syntax faults show before the
 * first wait. WaitKey records the screen as it is at that moment and then hands out the next code,
 * or Esc when none is left. The record is opened at the first write and given up for good after a
 * failure. Faults are reported on standard error and the console keeps working.
 */
#include "textui/headless_backend.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "textui/cp437.h"
#include "textui/screen_record.h"

namespace textui {
namespace {

struct NamedKey {
  const char* name;
  int key;
};

// Matched without regard to case. The "Ctrl+" letters are not listed because KeyByName computes
// their codes.
constexpr NamedKey kNamedKeys[] = {
    {"Enter", kKeyEnter}, {"Esc", kKeyEsc},     {"Tab", kKeyTab},   {"BackTab", kKeyBackTab},
    {"Backspace", 8},     {"Space", ' '},       {"Up", kKeyUp},     {"Down", kKeyDown},
    {"Left", kKeyLeft},   {"Right", kKeyRight}, {"PgUp", kKeyPgUp}, {"PgDn", kKeyPgDn},
    {"Home", kKeyHome},   {"End", kKeyEnd},     {"Ins", kKeyIns},   {"Del", kKeyDel},
    {"F1", kKeyF1},       {"F2", kKeyF2},       {"F3", kKeyF3},     {"F4", kKeyF4},
    {"F5", kKeyF5},       {"F6", kKeyF6},       {"F7", kKeyF7},     {"F8", kKeyF8},
    {"F9", kKeyF9},       {"F10", kKeyF10},
};

// Bounds how many keys one line can add; 10000 is still accepted.
constexpr int kMaxRepeat = 10000;

// Folds ASCII letters only, whatever the locale.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Gives the key code, or -1 for an unknown name. Control letters count from 1: "Ctrl+Q" gives 'q'
// - 'a' + 1 = 17.
int KeyByName(std::string_view name) {
  for (const NamedKey& named : kNamedKeys)
    if (EqualNoCase(name, named.name)) return named.key;
  // The exact length is what makes name[5] valid, and it refuses "Ctrl+" alone as well as
  // "Ctrl+AB".
  if (name.size() == 6 && EqualNoCase(name.substr(0, 5), "Ctrl+")) {
    char letter = Lower(name[5]);
    if (letter >= 'a' && letter <= 'z') return letter - 'a' + 1;
  }
  return -1;
}

// Appends the code page 437 bytes of UTF-8 `text`; false when a character has none.
bool AppendCharacters(std::string_view text, std::vector<int>* keys, std::string* fault) {
  // NextUtf8 moves pos past each character. On a fault the characters before it are already in
  // `keys`; ParseKeyScript clears them.
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t c;
    if (!NextUtf8(text, &pos, &c)) {
      *fault = "text is not UTF-8";
      return false;
    }
    int b = Cp437FromGlyph(c);
    // A typed character is never NUL; U+2400 only stands for it on screen.
    if (b <= 0) {
      *fault = "character not in code page 437";
      return false;
    }
    keys->push_back(b);
  }
  return true;
}

// Expects a line that is not empty, without leading blanks or line end. Adds its keys to `keys`,
// or sets `*fault` and returns false.
bool ParseLine(std::string_view line, std::vector<int>* keys, std::string* fault) {
  for (std::string_view word : {std::string_view("Char "), std::string_view("Text ")}) {
    if (line.size() < word.size() || !EqualNoCase(line.substr(0, word.size()), word)) continue;
    std::string_view rest = line.substr(word.size());
    // Counting the added keys counts characters, not bytes: "Char ü" has two bytes after the blank
    // but adds one key.
    size_t before = keys->size();
    if (!AppendCharacters(rest, keys, fault)) return false;
    size_t added = keys->size() - before;
    if (word == "Char " && added != 1) {
      *fault = "\"Char\" takes exactly one character";
      return false;
    }
    if (added == 0) {
      *fault = "\"Text\" without characters";
      return false;
    }
    return true;
  }
  while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
  size_t blank = line.find_first_of(" \t");
  // Without a blank, `blank` is npos and substr takes the whole line as the name.
  std::string_view name = line.substr(0, blank);
  int repeat = 1;
  if (blank != std::string_view::npos) {
    std::string_view count = line.substr(blank);
    while (!count.empty() && IsBlank(count.front())) count.remove_prefix(1);
    // The number must use up the whole rest of the line: for "3 4" the conversion stops at the
    // blank, so `end` falls short and the count is refused. A number too large for an int comes
    // back through `ec`.
    auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), repeat);
    if (ec != std::errc() || end != count.data() + count.size() || repeat < 1 ||
        repeat > kMaxRepeat) {
      *fault = "bad repeat count \"" + std::string(count) + "\"";
      return false;
    }
  }
  int key = KeyByName(name);
  if (key < 0) {
    *fault = "unknown key \"" + std::string(name) + "\"";
    return false;
  }
  keys->insert(keys->end(), static_cast<size_t>(repeat), key);
  return true;
}

// Appends to `*text` until read gives 0. On failure `*error` holds the system's message, and
// `*text` may already hold part of the file.
bool ReadWholeFile(const std::string& path, std::string* text, std::string* error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  char buffer[4096];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    // A signal that interrupts the read is no failure; the read is simply tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *error = std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (got == 0) break;
    text->append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  return true;
}

// Keeps no count itself. The callers see to the "once": the constructor runs one time per console,
// and Record sets recordFailed_ before it reports.
void ReportOnce(const std::string& text) {
  std::string line = "textui: " + text + "\n";
  // The result is taken and dropped, since a failure to write to standard error has nowhere to be
  // reported.
  ssize_t ignored = ::write(2, line.data(), line.size());
  (void)ignored;
}

}  // namespace

// On success `*keys` holds the whole script, on a fault nothing; what it held before is lost
// either way.
bool ParseKeyScript(std::string_view text, std::vector<int>* keys, std::string* error) {
  keys->clear();
  int number = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // A last line without a newline ends at the end of the text; pos then becomes size + 1, which
    // also ends the loop.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    // Counted before any line is skipped, so that the number in a message matches the line in an
    // editor.
    ++number;
    // Has to go before the line is parsed, or "Text ab" from a file with CR LF ends would carry a
    // third character.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
    if (line.empty() || line.front() == '#') continue;
    // "Char" and "Text" keep their trailing blanks: they may be the characters to type.
    bool typed = line.size() >= 5 && (EqualNoCase(line.substr(0, 5), "Char ") ||
                                      EqualNoCase(line.substr(0, 5), "Text "));
    if (!typed) {
      std::string_view trimmed = line;
      while (!trimmed.empty() && IsBlank(trimmed.back())) trimmed.remove_suffix(1);
      if (trimmed.empty()) continue;
    }
    std::string fault;
    if (!ParseLine(line, keys, &fault)) {
      *error = "line " + std::to_string(number) + ": " + fault;
      keys->clear();
      return false;
    }
  }
  return true;
}

HeadlessConsole::HeadlessConsole(const std::string& scriptPath, const std::string& recordPath,
                                 bool colour)
    : Console(80, 25), recordPath_(recordPath), colour_(colour) {
  std::string text, error;
  if (!ReadWholeFile(scriptPath, &text, &error)) {
    ReportOnce("cannot read TEXTUI_SCRIPT " + scriptPath + ": " + error);
    // keys_ stays empty, so the first wait already gives Esc.
    return;
  }
  // Half a script could pick the wrong answers, so a faulty one plays no key at all.
  if (!ParseKeyScript(text, &keys_, &error))
    ReportOnce("TEXTUI_SCRIPT " + scriptPath + " " + error + "; no key is played");
}

HeadlessConsole::~HeadlessConsole() {
  if (recordFd_ >= 0) ::close(recordFd_);
}

int HeadlessConsole::WaitKey() {
  // Recorded before the key is chosen, so the screen shows what was there when the key was asked
  // for. The number starts at 1 and goes up at each wait, even when no record is kept.
  Record(FormatScreenRecord(++screens_, screen()));
  if (next_ < keys_.size()) return keys_[next_++];
  return kKeyEsc;
}

void HeadlessConsole::Beep(int hertz, int milliseconds) {
  Record(FormatBeepRecord(hertz, milliseconds));
}

// Plain POSIX calls, not the platform layer: recording must not move the counts of the
// layer's injected faults.
void HeadlessConsole::Record(const std::string& text) {
  // After a failure all later records are dropped, which keeps the report to one message.
  if (recordPath_.empty() || recordFailed_) return;
  if (recordFd_ < 0) {
    // O_APPEND keeps what an earlier run recorded, and the mode applies only when the file is
    // created. O_CLOEXEC keeps the descriptor out of programs the process starts.
    recordFd_ = ::open(recordPath_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (recordFd_ < 0) {
      recordFailed_ = true;
      ReportOnce("cannot open TEXTUI_RECORD " + recordPath_ + ": " + std::strerror(errno));
      return;
    }
  }
  size_t done = 0;
  // write may take only part of the text, so the loop goes on from the first byte not yet written.
  while (done < text.size()) {
    ssize_t put = ::write(recordFd_, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    // A result of 0 counts as a failure too, or the loop might never end; errno says something
    // only when the result is negative.
    if (put <= 0) {
      recordFailed_ = true;
      ReportOnce("cannot write TEXTUI_RECORD " + recordPath_ + ": " +
                 (put < 0 ? std::strerror(errno) : "short write"));
      return;
    }
    done += static_cast<size_t>(put);
  }
}

}  // namespace textui
