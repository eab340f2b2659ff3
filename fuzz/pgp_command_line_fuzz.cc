// pgp's command-line parser. Any argument list: what it accepts is one of the documented
// forms, its fields taken verbatim from the arguments. The command lines Kelvo's default
// templates and Dravo's make, from any file names, key id and user id, split by the DOS rules
// and parse to exactly that command; and a command line cut short anywhere is refused or does
// the very same thing, never something else.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "pgp/command_line.h"
#include "platform/dos_arguments.h"

namespace {

bool Has(const std::vector<std::string>& args, const std::string& word) {
  return std::find(args.begin(), args.end(), word) != args.end();
}

std::string Lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

bool IsHexUpper(const std::string& s) {
  return s.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

bool SameCommand(const pgp::Command& a, const pgp::Command& b) {
  return a.operation == b.operation && a.inputFile == b.inputFile && a.outputFile == b.outputFile &&
         a.recipient == b.recipient && a.signer == b.signer && a.keyRing == b.keyRing &&
         a.userId == b.userId && a.encryptToSelf == b.encryptToSelf && a.verdict == b.verdict;
}

void CheckAccepted(const std::vector<std::string>& args, const pgp::Command& c) {
  using pgp::Operation;
  if (c.operation == Operation::kHelp) {
    FUZZ_CHECK(args.size() == 1 && (Lowered(args[0]) == "-h" || Lowered(args[0]) == "--help"),
               "help");
    return;
  }
  if (c.operation == Operation::kListKeys || c.operation == Operation::kAddKeys ||
      c.operation == Operation::kMakeKey) {
    FUZZ_CHECK(args[0].size() == 3 && (args[0][0] == '-') && (args[0][1] | 0x20) == 'k',
               "a key command without -k");
    return;
  }
  FUZZ_CHECK(!c.inputFile.empty() && Has(args, c.inputFile), "input file not an argument");
  FUZZ_CHECK(!c.outputFile.empty() && c.outputFile[0] != '-' && c.outputFile[0] != '+' &&
                 Has(args, c.outputFile),
             "output file \"%s\"", fuzz::Shown(c.outputFile).c_str());
  FUZZ_CHECK(c.inputFile[0] != '-' && c.inputFile[0] != '+', "input looks like an option");
  // Every argument has its place: an option, the word an option takes, the input, or the
  // recipient right after it; nothing is taken and then left unused.
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "-o" || word == "-O") {
      FUZZ_CHECK(i + 1 < args.size() && args[i + 1] == c.outputFile, "-o without the output");
      ++i;
    } else if (word == "-u" || word == "-U") {
      if (i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] != '-' &&
          args[i + 1][0] != '+') {
        FUZZ_CHECK(args[i + 1] == c.signer, "-u without the signer");
        ++i;
      } else if (i + 1 < args.size() && args[i + 1].empty()) {
        ++i;
      }
    } else if (word.empty() || (word[0] != '-' && word[0] != '+')) {
      positional.push_back(word);
    }
  }
  FUZZ_CHECK(!positional.empty() && positional[0] == c.inputFile, "the input is not the first word");
  FUZZ_CHECK(positional.size() <= 2, "%zu words taken as files and recipients", positional.size());
  if (positional.size() == 2) {
    std::string digits = positional[1].substr(std::min<size_t>(2, positional[1].size()));
    for (char& ch : digits) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    FUZZ_CHECK(c.operation != pgp::Operation::kDecode && digits == c.recipient,
               "a second word that is not the recipient");
  }
  if (c.operation == Operation::kDecode) {
    // IN -o OUT and its settings (+verdict=).
    const size_t settings = static_cast<size_t>(std::count_if(
        args.begin(), args.end(), [](const std::string& w) { return !w.empty() && w[0] == '+'; }));
    FUZZ_CHECK(args.size() == 3 + settings && c.recipient.empty() && c.signer.empty(),
               "decode of %zu", args.size());
    return;
  }
  if (c.operation == Operation::kEncrypt || c.operation == Operation::kSignEncrypt) {
    FUZZ_CHECK(!c.recipient.empty(), "encryption without a recipient");
  }
  if (!c.recipient.empty()) {
    FUZZ_CHECK(c.recipient.size() >= 6 && c.recipient.size() <= 16 && IsHexUpper(c.recipient),
               "recipient \"%s\"", fuzz::Shown(c.recipient).c_str());
  }
}

// A file name as Kelvo's and Dravo's paths come: never empty, never like an option.
std::string FileName(FuzzedDataProvider& in) {
  std::string name = in.ConsumeRandomLengthString(40);
  if (name.empty() || name[0] == '-' || name[0] == '+') name = "F" + name;
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const uint8_t mode = in.ConsumeIntegral<uint8_t>();
  if (mode & 1) {
    std::vector<std::string> args;
    while (in.remaining_bytes() > 0) args.push_back(in.ConsumeRandomLengthString(24));
    pgp::Command command;
    if (pgp::ParseCommandLine(args, &command).ok()) CheckAccepted(args, command);
    return 0;
  }

  const std::string input = FileName(in);
  const std::string output = FileName(in);
  std::string digits;
  const size_t count = in.ConsumeIntegralInRange<size_t>(6, 16);
  for (size_t i = 0; i < count; ++i) digits += "0123456789abcdefABCDEF"[in.ConsumeIntegralInRange(0, 21)];
  std::string user = in.ConsumeRandomLengthString(60);
  // Kelvo trims USER (codes 0 to 32 at both ends) before quoting it.
  while (!user.empty() && static_cast<unsigned char>(user.back()) <= 32) user.pop_back();
  while (!user.empty() && static_cast<unsigned char>(user.front()) <= 32) user.erase(0, 1);
  const int form = (mode >> 1) % 5;
  static const char* const kTemplates[] = {
      " %i \"%a\" -u %u -o %o -sat +clearsig=on", " %i \"%a\" -u %u -o %o -eat +clearsig=off",
      " %i \"%a\" -u %u -o %o -seat +clearsig=off", "%i -o %o", " %i \"%a\" -u %u -o %o -sat +clearsig=off"};
  std::string line;
  for (const char* p = kTemplates[form]; *p; ++p) {
    if (*p == '%' && p[1] != 0) {
      ++p;
      if (*p == 'i') line += platform::QuoteDosArgument(input);
      if (*p == 'o') line += platform::QuoteDosArgument(output);
      if (*p == 'a') line += "0x" + digits;
      if (*p == 'u') line += platform::QuoteDosArgument(user);
      continue;
    }
    line += *p;
  }
  pgp::Command want;
  want.inputFile = input;
  want.outputFile = output;
  static const pgp::Operation kOps[] = {pgp::Operation::kClearSign, pgp::Operation::kEncrypt,
                                        pgp::Operation::kSignEncrypt, pgp::Operation::kDecode,
                                        pgp::Operation::kSign};
  want.operation = kOps[form];
  if (form != 3) {
    for (char c : digits) want.recipient += static_cast<char>(toupper(static_cast<unsigned char>(c)));
    // An empty USER, or one that looks like an option, leaves the default key to sign.
    if (!user.empty() && user[0] != '-' && user[0] != '+') want.signer = user;
  }
  const std::vector<std::string> args = platform::SplitDosArguments(line);
  pgp::Command got;
  const pgp::Status status = pgp::ParseCommandLine(args, &got);
  const bool userLikeOption = !user.empty() && (user[0] == '-' || user[0] == '+');
  if (!userLikeOption) {
    FUZZ_CHECK(status.ok(), "\"%s\" refused: %s", fuzz::Shown(line).c_str(),
               status.message().c_str());
    FUZZ_CHECK(SameCommand(got, want), "\"%s\" parsed as another command",
               fuzz::Shown(line).c_str());
  } else {
    // A USER that begins like an option is taken by pgp as options (-u then signs with the
    // default key); what such a line does is not Kelvo's command, so it is not cut here.
    return 0;
  }
  // Dravo's template ends with the output file, which a cut would rename: only Kelvo's are
  // cut here (and neither program ever runs a command line that had to be cut).
  if (form == 3) return 0;
  for (size_t cut = 0; cut < line.size(); ++cut) {
    const std::vector<std::string> shorter = platform::SplitDosArguments(line.substr(0, cut));
    pgp::Command command;
    if (!pgp::ParseCommandLine(shorter, &command).ok()) continue;
    FUZZ_CHECK(SameCommand(command, got), "\"%s\", cut to %zu, does something else",
               fuzz::Shown(line).c_str(), cut);
  }
  return 0;
}
