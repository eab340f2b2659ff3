// The key-script parser against a model written from the README's table: the keys of a
// script the model accepts, and a refusal (with no keys) exactly where the model refuses.
// Also a script written from any list of keys parses back to that list.

#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "textui/console.h"
#include "textui/cp437.h"
#include "textui/headless_backend.h"

namespace {

// Runs one of two tests, chosen by a bool drawn from the input. The first gives arbitrary text to
// both Model and textui::ParseKeyScript and compares verdict and keys. Model cuts the text into
// lines and skips blank ones and comments; ModelLine turns each remaining line into keys, with
// Characters decoding typed text. The second test builds a script and its expected keys side by
// side, so the parser must accept it and return exactly those keys.
struct Named {
  const char* name;
  int key;
};
// Names must be lower case here, because ModelLine lowers the script's word before comparing. The
// second test draws its named keys from the same table.
const Named kNamed[] = {
    {"enter", textui::kKeyEnter}, {"esc", textui::kKeyEsc},     {"tab", textui::kKeyTab},
    {"backtab", textui::kKeyBackTab}, {"backspace", 8},        {"space", ' '},
    {"up", textui::kKeyUp},       {"down", textui::kKeyDown},   {"left", textui::kKeyLeft},
    {"right", textui::kKeyRight}, {"pgup", textui::kKeyPgUp},   {"pgdn", textui::kKeyPgDn},
    {"home", textui::kKeyHome},   {"end", textui::kKeyEnd},     {"ins", textui::kKeyIns},
    {"del", textui::kKeyDel},     {"f1", textui::kKeyF1},       {"f2", textui::kKeyF2},
    {"f3", textui::kKeyF3},       {"f4", textui::kKeyF4},       {"f5", textui::kKeyF5},
    {"f6", textui::kKeyF6},       {"f7", textui::kKeyF7},       {"f8", textui::kKeyF8},
    {"f9", textui::kKeyF9},       {"f10", textui::kKeyF10},
};

// Changes ASCII letters only, so the bytes of multi-byte UTF-8 characters pass through untouched.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

bool Blank(char c) { return c == ' ' || c == '\t'; }

// The characters of UTF-8 text as code page 437 bytes; false for malformed text, a character
// code page 437 lacks, or ␀.
bool Characters(std::string_view text, std::vector<int>* keys) {
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t c;
    if (!textui::NextUtf8(text, &pos, &c)) return false;
    int b = textui::Cp437FromGlyph(c);
    if (b <= 0) return false;
    keys->push_back(b);
  }
  return true;
}

// Expects a non-empty line with its leading blanks and line ending already removed. Keys are
// appended only once the whole line has proved valid.
bool ModelLine(std::string_view line, std::vector<int>* keys) {
  // The space is part of the head, so "text" followed by a tab is looked up as a key name and
  // refused.
  const std::string head = Lower(line.substr(0, 5));
  if (head == "char " || head == "text ") {
    std::vector<int> typed;
    // Typed text is taken as it stands, trailing blanks included: "text a " gives two keys, the
    // letter and a space.
    if (!Characters(line.substr(5), &typed)) return false;
    // The count is of decoded characters, not bytes, so one multi-byte character satisfies "char
    // ".
    if (head == "char " ? typed.size() != 1 : typed.empty()) return false;
    keys->insert(keys->end(), typed.begin(), typed.end());
    return true;
  }
  while (!line.empty() && Blank(line.back())) line.remove_suffix(1);
  size_t blank = line.find_first_of(" \t");
  const std::string name = Lower(line.substr(0, blank));
  long repeat = 1;
  if (blank != std::string_view::npos) {
    std::string_view count = line.substr(blank);
    while (!count.empty() && Blank(count.front())) count.remove_prefix(1);
    // Six digits at most keep stol from overflowing. Leading zeros pass, so "up 000010" repeats 10
    // times, while "up 3 4" is refused for its inner blank.
    if (count.empty() || count.size() > 6 ||
        count.find_first_not_of("0123456789") != std::string_view::npos) {
      return false;
    }
    repeat = std::stol(std::string(count));
    if (repeat < 1 || repeat > 10000) return false;
  }
  int key = -1;
  for (const Named& n : kNamed) {
    if (name == n.name) key = n.key;
  }
  // Five characters and one letter: "ctrl+c" gives 3, "ctrl+z" 26. A repeat count may follow, as
  // with the named keys.
  if (name.size() == 6 && name.starts_with("ctrl+") && name[5] >= 'a' && name[5] <= 'z') {
    key = name[5] - 'a' + 1;
  }
  if (key < 0) return false;
  keys->insert(keys->end(), static_cast<size_t>(repeat), key);
  return true;
}

// On a refusal, keys from the lines before the bad one stay in the vector, so it is meaningful
// only when the result is true. An empty text is accepted with no keys.
bool Model(std::string_view text, std::vector<int>* keys) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t lf = text.find('\n', pos);
    std::string_view line = text.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
    // A last line without a line feed still counts; setting pos to the size then ends the loop.
    pos = lf == std::string_view::npos ? text.size() : lf + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    while (!line.empty() && Blank(line.front())) line.remove_prefix(1);
    // Trailing blanks are trimmed on a copy, since in a "char " or "text " line they are keys to
    // be typed.
    std::string_view rest = line;
    while (!rest.empty() && Blank(rest.back())) rest.remove_suffix(1);
    const std::string head = Lower(line.substr(0, 5));
    const bool typed = head == "char " || head == "text ";
    // A "#" opens a comment only as the first non-blank character; in "up # x" it is read as a bad
    // count. A bare "text " is not skipped but goes to ModelLine, which refuses it.
    if (line.empty() || line[0] == '#' || (!typed && rest.empty())) continue;
    if (!ModelLine(line, keys)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  if (in.ConsumeBool()) {
    const std::string text = in.ConsumeRemainingBytesAsString();
    std::vector<int> want, got;
    std::string error;
    const bool modelOk = Model(text, &want);
    const bool ok = textui::ParseKeyScript(text, &got, &error);
    FUZZ_CHECK(ok == modelOk, "\"%s\" %s (%s), the model %s", fuzz::Shown(text).c_str(),
               ok ? "accepted" : "refused", error.c_str(), modelOk ? "accepts" : "refuses");
    // Keys are compared only for accepted scripts, because the model's list may be partly filled
    // after a refusal.
    if (ok) FUZZ_CHECK(got == want, "keys of \"%s\" differ", fuzz::Shown(text).c_str());
    if (!ok) FUZZ_CHECK(got.empty(), "a refused script played keys");
    return 0;
  }
  // A script written from keys, in names of any case, counts, characters and texts.
  std::string text;
  std::vector<int> want;
  // Each turn draws at least one byte for the line kind, so the loop ends. With no bytes left the
  // script is empty and must parse to no keys.
  while (in.remaining_bytes() > 0) {
    const int what = in.ConsumeIntegralInRange(0, 4);
    std::string indent(in.ConsumeIntegralInRange(0, 2), in.ConsumeBool() ? ' ' : '\t');
    if (what == 0) {
      const Named& n = kNamed[in.ConsumeIntegralInRange<size_t>(0, std::size(kNamed) - 1)];
      std::string name = n.name;
      for (char& c : name) {
        if (in.ConsumeBool() && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      }
      // A count of 1 is left out, which tests the default; 3 gives a line such as "up 3" and three
      // keys in the expected list.
      const int repeat = in.ConsumeIntegralInRange(1, 12);
      text += indent + name + (repeat > 1 ? " " + std::to_string(repeat) : "") + "\n";
      want.insert(want.end(), static_cast<size_t>(repeat), n.key);
    } else if (what == 1) {
      const char letter = static_cast<char>('a' + in.ConsumeIntegralInRange(0, 25));
      // These lines end in CR LF and the others in LF, so one script can mix both endings.
      text += indent + "Ctrl+" + letter + "\r\n";
      want.push_back(letter - 'a' + 1);
    } else if (what == 2 || what == 3) {
      std::string chars;
      const size_t count = what == 2 ? 1 : in.ConsumeIntegralInRange<size_t>(1, 8);
      for (size_t i = 0; i < count; ++i) {
        // Starts at 1 because 0 cannot be typed. A 32 may come last on the line, where the parser
        // must keep it as a key.
        const int b = in.ConsumeIntegralInRange(1, 255);
        textui::AppendUtf8(textui::Cp437Glyph(static_cast<uint8_t>(b)), &chars);
        want.push_back(b);
      }
      text += indent + (what == 2 ? "Char " : "TEXT ") + chars + "\n";
    } else {
      // Adds a comment and an empty line but nothing to the expected keys, so both must be passed
      // over.
      text += indent + "# " + in.ConsumeRandomLengthString(10).substr(0, 0) + "comment\n\n";
    }
  }
  std::vector<int> got;
  std::string error;
  FUZZ_CHECK(textui::ParseKeyScript(text, &got, &error), "refused: %s", error.c_str());
  FUZZ_CHECK(got == want, "keys of the script written differ");
  return 0;
}
