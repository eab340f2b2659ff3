#ifndef PGP_COMMAND_LINE_H_
#define PGP_COMMAND_LINE_H_

#include <string>
#include <vector>

#include "pgp/status.h"

namespace pgp {

enum class Operation {
  kListKeys,     // -kv [* [RING]]
  kAddKeys,      // -ka FILE
  kMakeKey,      // -kg "USER ID"
  kEncrypt,      // IN 0xKEY -o OUT -eat
  kSign,         // IN [0xKEY] -o OUT -sat +clearsig=off
  kClearSign,    // IN [0xKEY] -o OUT -sat +clearsig=on
  kSignEncrypt,  // IN 0xKEY -o OUT -seat
  kDecode,       // IN -o OUT
  kHelp,         // -h or --help alone, in any case
};

struct Command {
  Operation operation = Operation::kDecode;
  std::string inputFile;   // the message, or the key file of -ka
  std::string outputFile;  // -o
  // The recipient's key id as upper-case hex digits without "0x" (6 to 16 of them); empty when
  // the command names none.
  std::string recipient;
  std::string signer;   // -u; empty for the default signing key
  std::string keyRing;  // the RING of -kv; empty when not given
  std::string userId;   // -kg
  bool encryptToSelf = false;  // +encrypttoself=on: -e also encrypts to the signing key
  bool verdict = false;        // +verdict=on: a decode writes each verdict into the output
};

// Reads the arguments (without the program name) as PGP reads them: option letters may be
// grouped ("-seat" is -s -e -a -t) and stand anywhere, "+clearsig=on|off" is a setting (as are
// "+encrypttoself=on|off", with -e only, and "+verdict=on|off", on a decode only), "-o"
// takes the next word, and "-u" takes the next word unless that is missing, empty or another
// option (then the default signing key signs). Fills `command` on success. Every list that is
// not one of the forms above fails with the reason, so that a shortened or garbled command
// line never does something else: a signature without "+clearsig=" could come out in the wrong
// form, and an encryption without its options must not be taken for a decode. "-h" or "--help",
// in any case, means help only as the whole list, so that no garbled list ends with success.
Status ParseCommandLine(const std::vector<std::string>& args, Command* command);

// The one-line summary of the accepted forms, for error reports.
const char* UsageLine();

// The usage of every form, one per line ending in LF, for -h and --help.
const char* UsageText();

}  // namespace pgp

#endif  // PGP_COMMAND_LINE_H_
