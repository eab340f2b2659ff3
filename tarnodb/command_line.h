#ifndef TARNODB_COMMAND_LINE_H_
#define TARNODB_COMMAND_LINE_H_

#include <map>
#include <string>
#include <vector>

namespace tarnodb {

struct Report;

// The options of add-host and add-forum: "--name value" pairs, each value in code page 437,
// and bare flags.
struct Options {
  std::map<std::string, std::string> values;
  std::map<std::string, bool> flags;

  bool Has(const std::string& name) const;
  // The value given, or empty when none was.
  std::string Value(const std::string& name) const;
  bool Flag(const std::string& name) const;
};

// Reads `args` from index `from` on: each is one of `valueNames`, followed by its value, or
// one of `flagNames`. Returns false, with the fault in `report`, at an unknown option, a name
// with no value after it, or a value that is no UTF-8 or holds a control character or one that
// code page 437 lacks (a record's text holds no control bytes).
bool ParseOptions(const std::vector<std::string>& args, size_t from,
                  const std::vector<std::string>& valueNames,
                  const std::vector<std::string>& flagNames, Options* options, Report* report);

// Whether `text`, the value of `option`, fits a field of `room` characters; when not, says so
// in `report`: a record is never written with a text cut.
bool Fits(const std::string& option, const std::string& text, size_t room, Report* report);

}  // namespace tarnodb

#endif  // TARNODB_COMMAND_LINE_H_
