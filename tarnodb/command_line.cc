/*
 * Turns command-line words into Options in one pass from left to right, converting values to the
 * code page of the records on the way, and measures values against the fields that will hold them.
 * The first fault ends the parse with one line in the report; options read before it stay in
 * `options`, so callers must not use them after a false result.
 */
#include "tarnodb/command_line.h"

#include <string_view>

#include "tarnodb/report.h"
#include "textui/cp437.h"

namespace tarnodb {
namespace {

// Command-line text (UTF-8) as code page 437; false when a character has no code page 437
// byte, stands for a control byte, or the text is no UTF-8.
bool ToRecordText(std::string_view utf8, std::string* cp437) {
  if (!textui::Utf8ToCp437(utf8, cp437)) return false;
  // Checked after the conversion, because a printable glyph can map to a control byte, as the
  // smiley does to byte 1. Without the cast, a signed char would make 0x81 (ü) negative and have
  // it refused.
  for (char c : *cp437) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  return true;
}

}  // namespace

bool Options::Has(const std::string& name) const { return values.count(name) > 0; }

std::string Options::Value(const std::string& name) const {
  auto found = values.find(name);
  return found == values.end() ? std::string() : found->second;
}

bool Options::Flag(const std::string& name) const { return flags.count(name) > 0; }

bool ParseOptions(const std::vector<std::string>& args, size_t from,
                  const std::vector<std::string>& valueNames,
                  const std::vector<std::string>& flagNames, Options* options, Report* report) {
  for (size_t i = from; i < args.size(); ++i) {
    const std::string& arg = args[i];
    bool known = false;
    for (const std::string& name : valueNames) {
      if (arg != name) continue;
      known = true;
      // The next word is taken as the value whatever it looks like: `--user --dir` gives --user
      // the value "--dir".
      if (i + 1 >= args.size()) {
        report->Usage(arg + " needs a value");
        return false;
      }
      std::string cp437;
      if (!ToRecordText(args[i + 1], &cp437)) {
        report->Usage("the value of " + arg +
                      " holds a control character or one that code page 437 lacks");
        return false;
      }
      // An option given twice keeps its last value.
      options->values[name] = cp437;
      // Steps over the value, so that it is not read as an option in the next round.
      ++i;
    }
    for (const std::string& name : flagNames) {
      if (arg == name) {
        known = true;
        options->flags[name] = true;
      }
    }
    if (!known) {
      report->Usage("unknown option \"" + arg + "\" (tarnodb --help)");
      return false;
    }
  }
  return true;
}

bool Fits(const std::string& option, const std::string& text, size_t room, Report* report) {
  if (text.size() <= room) return true;
  report->Usage(option + " is " + std::to_string(text.size()) +
                " characters long; the record has room for " + std::to_string(room));
  return false;
}

}  // namespace tarnodb
