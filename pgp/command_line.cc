/*
 * Turns an argument list into one Command, or into a refusal with the reason and the usage line.
 * ParseCommandLine settles help and the key commands by the first word. Otherwise ReadWord sorts
 * the words into Words or straight into the command, and TellOperation decides what they make
 * after the last one, which lets options stand in any order. A refusal can leave the Command
 * partly filled, so it counts only on success.
 */
#include "pgp/command_line.h"

#include <cctype>
#include <optional>
#include <string_view>

namespace pgp {
namespace {

// tolower is undefined for negative values other than EOF, which a plain char can hold, hence the
// step through unsigned char.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// An empty word is no option, so callers that need a real value test for emptiness themselves.
bool LooksLikeOption(std::string_view word) {
  return !word.empty() && (word[0] == '-' || word[0] == '+');
}

// "0xF2547B" -> "F2547B". PGP took a key id as "0x" and its last hex digits.
std::optional<std::string> KeyIdDigits(std::string_view word) {
  if (word.size() < 2 || word[0] != '0' || Lower(word[1]) != 'x') return std::nullopt;
  std::string digits(word.substr(2));
  // 16 digits are a full 64-bit key id. "0xF2547" has only five and is turned down.
  if (digits.size() < 6 || digits.size() > 16) return std::nullopt;
  for (char& c : digits) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return digits;
}

Status Refuse(const std::string& why) { return Status::Error(why + "; usage: " + UsageLine()); }

// ParseCommandLine comes here only when args[0] starts with "-k" in either case, so args is not
// empty and args.size() - 1 cannot wrap.
Status ParseKeyCommand(const std::vector<std::string>& args, Command* command) {
  const std::string option = [&] {
    std::string lowered;
    for (char c : args[0]) lowered += Lower(c);
    return lowered;
  }();
  const size_t rest = args.size() - 1;
  if (option == "-kv") {
    // A ring is read only in third place: "-kv * RING" has rest == 2 and sets keyRing, while "-kv
    // RING" is refused here.
    if (rest >= 1 && args[1] != "*") return Refuse("-kv lists every key: give \"*\" or nothing");
    if (rest > 2) return Refuse("too many arguments for -kv");
    if (rest == 2) {
      if (args[2].empty()) return Refuse("empty key ring name for -kv");
      command->keyRing = args[2];
    }
    command->operation = Operation::kListKeys;
    return Status::Ok();
  }
  // Without the option test, "-ka -eat" would name a key file "-eat".
  const bool oneArgument = rest == 1 && !args[1].empty() && !LooksLikeOption(args[1]);
  if (option == "-ka") {
    if (!oneArgument) return Refuse("-ka takes exactly one key file");
    command->operation = Operation::kAddKeys;
    command->inputFile = args[1];
    return Status::Ok();
  }
  if (option == "-kg") {
    if (!oneArgument) {
      return Refuse("-kg takes exactly one user id, such as \"Alice Example <alice@example.org>\"");
    }
    command->operation = Operation::kMakeKey;
    command->userId = args[1];
    return Status::Ok();
  }
  return Refuse("unknown key option " + args[0]);
}

// What the words of an encryption, a signature or a decode said, before the form is told.
struct Words {
  // In the order given: the input file, then the recipient.
  std::vector<std::string> positional;
  // `letters` records that a letter group was read at all, even "-t", which sets no other flag. It
  // alone separates a decode from a signature or an encryption.
  bool sign = false, encrypt = false, armor = false, letters = false;
  bool haveOutput = false, haveSigner = false;
  // Unset is kept apart from off, so that a second use and a missing +clearsig can both be
  // noticed.
  std::optional<bool> clearsig, verdict, encryptToSelf;
};

struct Setting {
  const char* name;
  // A pointer to member lets one table serve whichever Words ReadSetting is given.
  std::optional<bool> Words::*value;
};

// A new setting needs a row here with its name in lower case, a field in Words, and a check in the
// two Tell functions that refuses it where it has no meaning.
constexpr Setting kSettings[] = {
    {"clearsig", &Words::clearsig},
    {"verdict", &Words::verdict},
    {"encrypttoself", &Words::encryptToSelf},
};

// "+NAME=on" or "+NAME=off", the name and the value in any case.
Status ReadSetting(const std::string& word, Words* words) {
  // For "+verdict=on" equals is 8, so the name is the 7 characters after the plus. Without "=",
  // npos - 1 as a length takes the whole rest, and the npos test below refuses the word even if
  // its name is known.
  const size_t equals = word.find('=');
  const std::string_view name = std::string_view(word).substr(1, equals - 1);
  const Setting* setting = nullptr;
  for (const Setting& known : kSettings) {
    if (EqualsIgnoringCase(name, known.name)) setting = &known;
  }
  if (setting == nullptr || equals == std::string::npos) return Refuse("unknown setting " + word);
  std::optional<bool>& slot = words->*setting->value;
  const std::string plus = std::string("+") + setting->name;
  // Repeating the same value is refused too, as only has_value() is asked.
  if (slot.has_value()) return Refuse(plus + " given twice");
  const std::string_view value = std::string_view(word).substr(equals + 1);
  if (EqualsIgnoringCase(value, "on")) {
    slot = true;
  } else if (EqualsIgnoringCase(value, "off")) {
    slot = false;
  } else {
    return Refuse(plus + " must be on or off, not \"" + std::string(value) + "\"");
  }
  return Status::Ok();
}

// A group of option letters such as "-seat".
Status ReadLetters(const std::string& word, Words* words) {
  if (word.size() == 1) return Refuse("lone \"-\"");
  // "-seat" sets sign, encrypt and armor in turn. A letter given again changes nothing.
  for (size_t k = 1; k < word.size(); ++k) {
    switch (Lower(word[k])) {
      case 's':
        words->sign = true;
        break;
      case 'e':
        words->encrypt = true;
        break;
      case 'a':
        words->armor = true;
        break;
      case 't':
        break;  // Text is always kept byte for byte, so -t changes nothing.
      default:
        return Refuse("unknown option -" + std::string(1, word[k]) +
                      (word.size() > 2 ? " in " + word : ""));
    }
  }
  words->letters = true;
  return Status::Ok();
}

// Reads args[*i], and for -o and -u the word after it (leaving *i on the last word read).
Status ReadWord(const std::vector<std::string>& args, size_t* i, Words* words, Command* command) {
  // The order of the branches matters: "-o" and "-u" must come before the letter groups, where
  // they would be unknown letters, and "--" words before them too, so that "--armor" is reported
  // whole.
  const std::string& word = args[*i];
  if (word == "-o" || word == "-O") {
    if (words->haveOutput) return Refuse("-o given twice");
    if (*i + 1 >= args.size() || args[*i + 1].empty() || LooksLikeOption(args[*i + 1])) {
      return Refuse("-o must be followed by the output file");
    }
    // Moves the caller's index onto the value, so that its loop does not read the file name again
    // as a positional word.
    command->outputFile = args[++*i];
    words->haveOutput = true;
  } else if (word == "-u" || word == "-U") {
    if (words->haveSigner) return Refuse("-u given twice");
    // Set even when no name follows, so a second -u, or a bare -u on a decode, is still refused.
    words->haveSigner = true;
    // An empty USER in a command template leaves "-u" before "-o" or an empty word.
    if (*i + 1 < args.size() && !LooksLikeOption(args[*i + 1])) command->signer = args[++*i];
  } else if (!word.empty() && word[0] == '+') {
    return ReadSetting(word, words);
  } else if (word.size() > 2 && word[0] == '-' && word[1] == '-') {
    return Refuse("unknown option " + word);
  } else if (!word.empty() && word[0] == '-') {
    return ReadLetters(word, words);
  } else if (word.empty()) {
    return Refuse("empty argument");
  } else {
    words->positional.push_back(word);
  }
  return Status::Ok();
}

// Reached once letters were read and the input file is known. "-t" alone comes here with neither
// sign nor encrypt, and the first check refuses it.
Status TellSignatureOrEncryption(const Words& words, Command* command) {
  if (!words.sign && !words.encrypt) return Refuse("options without -s or -e");
  if (!words.armor) return Refuse("only armored output is written: add -a");
  if (words.verdict.has_value()) return Refuse("+verdict is for a decode");
  // Asks whether the setting was given, not its value: "+encrypttoself=off" without -e is refused
  // as well.
  if (words.encryptToSelf.has_value() && !words.encrypt) return Refuse("+encrypttoself needs -e");
  command->encryptToSelf = words.encryptToSelf.value_or(false);
  if (words.positional.size() > 2) return Refuse("only one recipient can be given");
  if (words.positional.size() == 2) {
    // A signature needs no recipient, but one that is given must still be well formed.
    std::optional<std::string> digits = KeyIdDigits(words.positional[1]);
    if (!digits) {
      return Refuse("the recipient must be a key id such as 0xF2547B, not \"" +
                    words.positional[1] + "\"");
    }
    command->recipient = *digits;
  }
  if (words.encrypt) {
    if (command->recipient.empty()) return Refuse("no recipient key id for -e");
    // +clearsig may be on, off or missing here; it does not affect an encryption.
    command->operation = words.sign ? Operation::kSignEncrypt : Operation::kEncrypt;
    return Status::Ok();
  }
  // Without +clearsig the form of the signed text would be a guess.
  if (!words.clearsig.has_value()) {
    return Refuse("-s without -e needs +clearsig=on or +clearsig=off");
  }
  command->operation = *words.clearsig ? Operation::kClearSign : Operation::kSign;
  return Status::Ok();
}

// The operation the words make, once all of them have been read.
Status TellOperation(const Words& words, Command* command) {
  // Comes before the other checks, so a list cut before "-o" is reported as lacking its output,
  // whatever else is wrong.
  if (!words.haveOutput) return Refuse("no output file (-o OUT)");
  if (words.positional.empty()) return Refuse("no input file");
  command->inputFile = words.positional[0];
  if (words.letters) return TellSignatureOrEncryption(words, command);
  if (words.clearsig.has_value() || words.haveSigner) {
    return Refuse("-u and +clearsig need -s or -e");
  }
  if (words.encryptToSelf.has_value()) return Refuse("+encrypttoself needs -e");
  // "IN 0xF2547B -o OUT", an encryption that lost its letters, ends here instead of running as a
  // decode.
  if (words.positional.size() != 1) return Refuse("a decode takes one input file");
  command->operation = Operation::kDecode;
  command->verdict = words.verdict.value_or(false);
  return Status::Ok();
}

}  // namespace

// Refuse adds this to its messages, so it stays on one line. A changed form has to be changed here
// and in UsageText.
const char* UsageLine() {
  return "pgp IN 0xKEYID [-u USER] -o OUT -eat|-seat|-sat +clearsig=on|off, pgp IN -o OUT, "
         "pgp -kv * RING, pgp -ka FILE, pgp -kg \"USER ID\"";
}

const char* UsageText() {
  return "usage:\n"
         "  pgp IN 0xKEYID [-u USER] -o OUT -eat [+clearsig=off]   encrypt IN to the key\n"
         "  pgp IN 0xKEYID [-u USER] -o OUT -seat [+clearsig=off]  sign and encrypt\n"
         "  pgp IN [0xKEYID] [-u USER] -o OUT -sat +clearsig=on    clear-signed text\n"
         "  pgp IN [0xKEYID] [-u USER] -o OUT -sat +clearsig=off   armored signed message\n"
         "  pgp IN -o OUT [+verdict=on]    decode each message: decrypt, check signatures\n"
         "  pgp -kv [* [RING]]             list the keys of the key ring\n"
         "  pgp -ka FILE                   add the keys (or revocation certificates) in FILE\n"
         "  pgp -kg \"USER ID\"              make a key pair for a new user\n"
         "  pgp -h, pgp --help             show this text\n"
         "0xKEYID is 0x and the last 6 to 16 hex digits of a key id; USER is a part of a user id\n"
         "of a secret key (none: the default key). The pass phrase comes from PGPPASS, the\n"
         "GnuPG home is PGPPATH or else the directory of pgp.\n"
         "+encrypttoself=on with -e also encrypts to that key, so that you can read it too;\n"
         "+verdict=on writes each message's verdict into OUT, above its text.\n";
}

Status ParseCommandLine(const std::vector<std::string>& args, Command* command) {
  *command = Command();
  if (args.empty()) return Refuse("no arguments");
  // DOS users type options in upper case.
  if (args.size() == 1 &&
      (EqualsIgnoringCase(args[0], "-h") || EqualsIgnoringCase(args[0], "--help"))) {
    command->operation = Operation::kHelp;
    return Status::Ok();
  }
  // Only the first word is looked at: "-kr" becomes an unknown key option, while a later "-kv" is
  // read as letters and refused at its k.
  if (args[0].size() >= 2 && args[0][0] == '-' && Lower(args[0][1]) == 'k') {
    return ParseKeyCommand(args, command);
  }
  Words words;
  // ReadWord may move i onto the value of -o or -u, so the step here goes on after that value.
  for (size_t i = 0; i < args.size(); ++i) {
    Status status = ReadWord(args, &i, &words, command);
    if (!status.ok()) return status;
  }
  return TellOperation(words, command);
}

}  // namespace pgp
