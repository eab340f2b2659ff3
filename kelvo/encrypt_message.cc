#include "kelvo/encrypt_message.h"

#include <string>
#include <string_view>

#include "common/messages.h"
#include "common/run_program.h"
#include "kelvo/first_packet.h"
#include "kelvo/key_list.h"
#include "kelvo/outbox.h"
#include "kelvo/pick_recipient.h"
#include "platform/dos_error.h"
#include "platform/file_ops.h"
#include "platform/text_file.h"

namespace kelvo {
namespace {

using common::KelvoMessage;
using common::MessageKind;

constexpr std::string_view kMessageBegin = "-----BEGIN PGP MESSAGE-----";
constexpr std::string_view kMessageEnd = "-----END PGP MESSAGE-----";
constexpr std::string_view kSignedBegin = "-----BEGIN PGP SIGNED MESSAGE-----";
constexpr std::string_view kSignatureBegin = "-----BEGIN PGP SIGNATURE-----";
constexpr std::string_view kSignatureEnd = "-----END PGP SIGNATURE-----";

bool IsToNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' ' || c == ',' || c == '.' ||
         c == ':';
}

std::string_view WithoutTrailingBlanks(std::string_view line) {
  size_t end = line.find_last_not_of(" \t");
  return end == std::string_view::npos ? std::string_view() : line.substr(0, end + 1);
}

// What PGP's output holds, read line by line: its armoured blocks, whether each message block
// begins with a public-key encrypted session key, and whether any text stands outside them.
class OutputCheck {
 public:
  void Take(std::string_view line) {
    line = WithoutTrailingBlanks(line);
    switch (state_) {
      case State::kOutside:
        if (line == kMessageBegin) {
          state_ = State::kInMessage;
          packet_ = FirstPacketReader();
        } else if (line == kSignedBegin) {
          state_ = State::kInSignedText;
        } else if (!line.empty()) {
          textOutside_ = true;
        }
        break;
      case State::kInMessage:
        if (line == kMessageEnd) {
          state_ = State::kOutside;
          ++messages_;
          if (packet_.Tag() != kPublicKeySessionKeyTag) ++unsealedMessages_;
        } else {
          packet_.Take(line);
        }
        break;
      case State::kInSignedText:
        if (line == kSignatureBegin) state_ = State::kInSignature;
        break;
      case State::kInSignature:
        if (line == kSignatureEnd) {
          state_ = State::kOutside;
          ++signedTexts_;
        }
        break;
    }
  }

  // A PGP whose template lost its options, or one that copies its input, exits 0 too: only
  // output that is wholly PGP's armour may stand in place of a body. An encrypted message
  // needs an encrypted block, and a template that only signs (or encrypts with a pass phrase
  // alone) also writes a message block: only one whose first packet is a public-key
  // encrypted session key keeps the text from anyone without the recipient's key. One only
  // to be signed takes a signed or any message block.
  bool Replaces(bool encryptMarker) const {
    if (textOutside_ || state_ != State::kOutside) return false;
    if (encryptMarker) return messages_ > 0 && signedTexts_ == 0 && unsealedMessages_ == 0;
    return messages_ + signedTexts_ > 0;
  }

 private:
  enum class State { kOutside, kInMessage, kInSignedText, kInSignature };
  State state_ = State::kOutside;
  bool textOutside_ = false;
  int messages_ = 0;
  int unsealedMessages_ = 0;  // message blocks not encrypted to a key
  int signedTexts_ = 0;
  FirstPacketReader packet_;  // of the message block being read
};

// Reads MAIL.PGP, which PGP wrote, once to judge it. Returns 0 and sets `*replaces`, or the DOS
// error of a read (then `*replaces` is false); the file is closed either way.
int CheckPgpOutput(platform::TextFile& output, bool encryptMarker, bool* replaces) {
  OutputCheck check;
  int result = 0;
  for (;;) {
    bool eof = false;
    result = output.AtEof(&eof);
    if (result != 0 || eof) break;
    std::string_view line;
    result = output.ReadLineView(&line);
    if (result != 0) break;
    check.Take(line);
  }
  output.Close();
  *replaces = result == 0 && check.Replaces(encryptMarker);
  return result;
}

// The forum header with "UNF" among its flags: exactly fields 1 to 5 after a leading
// separator, every character of them kept.
std::string HeaderWithUnf(const HeaderFields& fields) {
  std::string flags = fields.flags;
  if (!flags.empty()) flags += ' ';
  flags += "UNF";
  std::string line;
  for (std::string_view field :
       {std::string_view(fields.type), std::string_view(flags), std::string_view(fields.to),
        std::string_view(fields.subject), std::string_view(fields.section)}) {
    line += kFieldSeparator;
    line += field;
  }
  return line;
}

// The message with PGP's output, open in `pgpOutput`, in place of its body.
void WriteReplacedMessage(MessageState& state, platform::TextFile& pgpOutput) {
  platform::TextFile& out = *state.file->output;
  CheckCopy(out.WriteLine(state.headerLine), state);
  WriteAddressLines(state);
  std::string_view line;
  for (;;) {
    bool eof = false;
    CheckCopy(pgpOutput.AtEof(&eof), state);
    if (eof) break;
    CheckCopy(pgpOutput.ReadLineView(&line), state);
    CheckCopy(out.WriteLine(line), state);
  }
  CheckCopy(out.WriteLine(kEndLine), state);
  CheckCopy(out.WriteLine(""), state);
}

// Runs PGP for the chosen key and opens its output. False when the message is to stay as it
// came: MAIL.PGP could not be cleared beforehand, PGP failed, or its output cannot be opened
// (message 16) or is not PGP's armour.
bool EncryptWithKey(MessageState& state, const KeyEntry& key, platform::TextFile& pgpOutput) {
  const common::KelvoSettings& settings = *state.run->settings;
  const std::string& pgpPath = settings.pgpOutputPath;
  // Only PGP's own output may be read as the encrypted body: whatever stood under the name
  // before (a stale file, a link planted in a shared directory) goes first.
  int removed = platform::DeleteFile(pgpPath);
  if (removed != 0 && removed != platform::kFileNotFound) return false;
  if (!common::RunEncryption(*state.run->program, settings, key.keyId, state.encryptMarker,
                             state.signMarker)) {
    return false;
  }
  pgpOutput.SetLineRules(kTarnoLineRules);
  int result = pgpOutput.OpenRead(pgpPath, platform::ReadCheck::kOwnRegularFile);
  if (result == 0) {
    bool replaces = false;
    CheckCopy(CheckPgpOutput(pgpOutput, state.encryptMarker, &replaces), state);
    if (!replaces) return false;
    result = pgpOutput.OpenRead(pgpPath, platform::ReadCheck::kOwnRegularFile);
  }
  if (result != 0) {
    common::ShowMessage(*state.run->program, KelvoMessage::kCannotOpenForInput,
                        MessageKind::kWarning, {pgpPath});
    return false;
  }
  return true;
}

}  // namespace

std::string ToName(std::string_view to) {
  std::string name;
  for (size_t i = 0; i + 1 < to.size() && IsToNameCharacter(to[i]); ++i) name += to[i];
  return name;
}

bool EncryptMarkedMessage(MessageState& state) {
  const MailRun& run = *state.run;
  platform::TextFile& pgpOutput = run.workFiles().pgpOutput;
  const int item =
      PickRecipient(*run.program, run.program->console(), run.keys, ToName(state.fields.to));
  const bool replaced = item >= 1 && EncryptWithKey(state, run.keys.At(item - 1), pgpOutput);
  if (!replaced) {
    // What PGP left is no use, and may be the plain text.
    if (pgpOutput.IsOpen()) pgpOutput.Close();
    platform::DeleteFile(run.settings->pgpOutputPath);
    WriteMessageUnchanged(state);
    ShowAboutMessage(KelvoMessage::kNotEncrypted, MessageKind::kWarning, state);
    return false;
  }
  if (state.forumFile && !state.hasUnf) state.headerLine = HeaderWithUnf(state.fields);
  WriteReplacedMessage(state, pgpOutput);
  pgpOutput.Close();
  platform::DeleteFile(run.settings->pgpOutputPath);
  CopyToOutbox(state);
  if (run.settings->debug) {
    ShowAboutMessage(KelvoMessage::kEncrypted, MessageKind::kInformation, state);
  }
  state.fileChanged = true;
  return true;
}

}  // namespace kelvo
