#include "pgp/pgp_program.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pgp/agent_control.h"
#include "pgp/armor_blocks.h"
#include "pgp/command_line.h"
#include "pgp/dos_text.h"
#include "pgp/gnupg_programs.h"
#include "pgp/gpgme_session.h"
#include "pgp/home_lock.h"
#include "pgp/key_index.h"
#include "pgp/key_listing.h"
#include "pgp/key_selection.h"
#include "pgp/output_file.h"
#include "pgp/pass_phrase.h"
#include "pgp/pgp_home.h"

namespace pgp {
namespace {

void Report(std::string_view line) {
  std::string text = "pgp: ";
  text += line;
  text += "\r\n";
  (void)WriteAll(STDERR_FILENO, text, "standard error");
}

Status WriteStandardOutput(std::string_view text) {
  return WriteAll(STDOUT_FILENO, text, "standard output");
}

struct Run {
  Command command;
  std::string home;
  GnupgPrograms programs;
  const PassPhrase* passPhrase = nullptr;
  // The agent a session may have started, to be stopped once the result is safe.
  AgentControl agent;
};

Status OpenSession(Run* run, bool usesAgent, std::unique_ptr<GpgmeSession>* session) {
  SessionOptions options;
  options.home = run->home;
  options.usesAgent = usesAgent;
  options.programs = run->programs;
  Status status = GpgmeSession::Open(options, run->passPhrase, session);
  if (status.ok() && usesAgent) run->agent = (*session)->agent();
  return status;
}

// Whether the operation hands a pass phrase to the agent.
bool NeedsPassPhrase(Operation operation) {
  switch (operation) {
    case Operation::kListKeys:
    case Operation::kAddKeys:
    case Operation::kEncrypt:
    case Operation::kHelp:
      return false;
    default:
      return true;
  }
}

// Every public key; the key index is rewritten from the listing when the ring stayed the same
// file meanwhile.
Status ListPublicKeys(const Run& run, GpgmeSession* session, std::vector<KeyInfo>* keys) {
  const std::string ring = run.home + "/" + kKeyRingName;
  RingStamp before, after;
  const bool stamped = StampOf(ring, &before).ok();
  Status status = session->ListKeys(false, keys);
  if (!status.ok()) return status;
  if (stamped && StampOf(ring, &after).ok() && before == after) {
    // Only a shortcut: without it the next encryption lists the keys again.
    (void)ReplaceFile(run.home + "/" + kKeyIndexName, FormatKeyIndex(after, *keys));
  }
  return Status::Ok();
}

// The fingerprint the key index gives for the recipient, once the ring confirms that it is a
// usable key with the id asked for: an index that lies (written by hand, or left from another
// ring with the same stamp) must never pick another key.
std::optional<std::string> RecipientFromIndex(const Run& run, GpgmeSession* session) {
  RingStamp current;
  std::string index;
  if (!StampOf(run.home + "/" + kKeyRingName, &current).ok() ||
      !ReadWholeFile(run.home + "/" + kKeyIndexName, &index).ok()) {
    return std::nullopt;
  }
  std::optional<std::string> found = LookUpRecipient(index, current, run.command.recipient);
  if (!found) return std::nullopt;
  std::vector<KeyInfo> key(1);
  size_t unused = 0;
  if (!session->FindKey(*found, &key[0]).ok() || key[0].fingerprint != *found ||
      !FindRecipient(key, run.command.recipient, &unused).ok()) {
    return std::nullopt;
  }
  return found;
}

// The recipient's fingerprint, from the key index while it describes the ring as it is, else
// from a full listing (which writes the index anew), which also gives the reason when there is
// no single usable key.
Status FindRecipientFingerprint(const Run& run, GpgmeSession* session, std::string* fingerprint) {
  if (std::optional<std::string> found = RecipientFromIndex(run, session)) {
    *fingerprint = *found;
    return Status::Ok();
  }
  std::vector<KeyInfo> keys;
  Status status = ListPublicKeys(run, session, &keys);
  if (!status.ok()) return status;
  size_t found = 0;
  status = FindRecipient(keys, run.command.recipient, &found);
  if (!status.ok()) return status;
  *fingerprint = keys[found].fingerprint;
  return Status::Ok();
}

Status ListKeys(Run* run) {
  if (!run->command.keyRing.empty()) {
    Status status = CheckKeyRing(run->home, run->command.keyRing);
    if (!status.ok()) return status;
  }
  std::unique_ptr<GpgmeSession> session;
  Status status = OpenSession(run, false, &session);
  if (!status.ok()) return status;
  std::vector<KeyInfo> keys;
  status = ListPublicKeys(*run, session.get(), &keys);
  if (!status.ok()) return status;
  return WriteStandardOutput(Listing(keys));
}

std::string Keys(int count) { return std::to_string(count) + (count == 1 ? " key" : " keys"); }

// "Name" (0xKEYID), as the signature notes name a key.
std::string Named(const KeyInfo& key) {
  std::string who = "0x" + ShortKeyId(key.keyId);
  if (!key.userIds.empty()) who = "\"" + key.userIds[0] + "\" (" + who + ")";
  return who;
}

Status AddKeys(Run* run) {
  const std::string& file = run->command.inputFile;
  std::string keyData;
  Status status = ReadWholeFile(file, &keyData);
  if (!status.ok()) return status;
  std::unique_ptr<GpgmeSession> session;
  // A key file may hold secret keys, which go to the agent.
  status = OpenSession(run, true, &session);
  if (!status.ok()) return status;
  // Which keys were revoked before, so that a revocation certificate can say what it revoked.
  std::vector<KeyInfo> before;
  status = session->ListKeys(false, &before);
  if (!status.ok()) return status;
  ImportCounts counts;
  status = session->Import(keyData, &counts);
  if (!status.ok()) return status;
  if (counts.considered == 0) return Status::Error("no keys in " + file);
  std::string report;
  if (counts.imported > 0 || counts.unchanged > 0 || counts.secretImported > 0 ||
      counts.newRevocations == 0) {
    report = Keys(counts.imported) + " added, " + std::to_string(counts.unchanged) +
             " already on the key ring";
    if (counts.secretImported > 0) report += ", " + Keys(counts.secretImported) + " secret added";
    report += "\r\n";
  }
  if (counts.newRevocations > 0) {
    std::vector<KeyInfo> after;
    status = session->ListKeys(false, &after);
    if (!status.ok()) return status;
    int named = 0;
    for (const KeyInfo& key : after) {
      bool revokedBefore = false;
      for (const KeyInfo& old : before) {
        if (old.fingerprint == key.fingerprint) revokedBefore = old.revoked;
      }
      if (key.revoked && !revokedBefore) {
        report += "revocation certificate applied: the key " + Named(key) + " is now revoked\r\n";
        ++named;
      }
    }
    if (named == 0) {
      report += std::to_string(counts.newRevocations) + " revocation certificate" +
                (counts.newRevocations == 1 ? "" : "s") + " applied\r\n";
    }
  }
  status = WriteStandardOutput(report);
  if (!status.ok()) return status;
  if (counts.notImported > 0) {
    return Status::Error(std::to_string(counts.notImported) + " of the " + Keys(counts.considered) +
                         " in " + file + " could not be added");
  }
  if (counts.imported == 0 && counts.unchanged == 0 && counts.secretImported == 0 &&
      counts.newRevocations == 0) {
    // What gpg reads without using: a revocation certificate for a key that is not on the
    // ring, or one that was applied before.
    return Status::Error("nothing in " + file +
                         " changed the key ring: a revocation certificate for a key that is not "
                         "on it, or one applied already?");
  }
  return Status::Ok();
}

Status MakeKey(Run* run) {
  if (run->passPhrase == nullptr || run->passPhrase->empty()) {
    return Status::Error("set PGPPASS to the pass phrase that is to protect the new key");
  }
  std::unique_ptr<GpgmeSession> session;
  Status status = OpenSession(run, true, &session);
  if (!status.ok()) return status;
  KeyInfo made;
  status = session->MakeKey(run->command.userId, &made);
  if (!status.ok()) return status;
  return WriteStandardOutput(ListingLine(made) + "\r\n");
}

// The secret keys, and the one -u names (null without -u: gpg's default key).
Status FindSigningKey(const Run& run, GpgmeSession* session, std::vector<KeyInfo>* secretKeys,
                      const KeyInfo** signer) {
  *signer = nullptr;
  Status status = session->ListKeys(true, secretKeys);
  if (!status.ok()) return status;
  if (secretKeys->empty()) {
    return Status::Error("no secret key to sign with in " + run.home + "; make one with pgp -kg");
  }
  if (run.command.signer.empty()) return Status::Ok();
  size_t index = 0;
  status = FindSigner(*secretKeys, run.command.signer, &index);
  if (status.ok()) *signer = &(*secretKeys)[index];
  return status;
}

bool CanSign(const KeyInfo& key) {
  return key.canSign && !key.revoked && !key.expired && !key.disabled && !key.invalid;
}

// The fingerprint of the sender's own key for +encrypttoself: the key -u names, else the one
// gpg signs with by default (its "default-key", else the first secret key that can sign).
Status FindOwnKey(const Run& run, GpgmeSession* session, const std::vector<KeyInfo>& secretKeys,
                  const KeyInfo* signer, std::string* fingerprint) {
  std::vector<KeyInfo> named;
  if (signer == nullptr) {
    std::string defaultKey;
    Status status = ReadDefaultKey(run.home, &defaultKey);
    if (status.ok() && !defaultKey.empty()) status = session->ListKeys(true, &named, defaultKey);
    if (!status.ok()) return status;
    const std::vector<KeyInfo>& candidates = named.empty() ? secretKeys : named;
    for (const KeyInfo& key : candidates) {
      if (signer == nullptr && CanSign(key)) signer = &key;
    }
    if (signer == nullptr) return Status::Error("+encrypttoself: no secret key that can sign");
  }
  const std::vector<KeyInfo> own = {*signer};
  size_t unused = 0;
  Status status = FindRecipient(own, signer->keyId, &unused);
  if (!status.ok()) return Status::Error("+encrypttoself: " + status.message());
  *fingerprint = signer->fingerprint;
  return Status::Ok();
}

// Encrypts and/or signs the input file into `output`.
Status Protect(Run* run, std::string* output) {
  const Run& settings = *run;
  const Operation operation = settings.command.operation;
  const bool encrypt = operation == Operation::kEncrypt || operation == Operation::kSignEncrypt;
  const bool sign = operation != Operation::kEncrypt;
  const bool toSelf = encrypt && settings.command.encryptToSelf;
  std::string plain;
  Status status = ReadWholeFile(settings.command.inputFile, &plain);
  if (!status.ok()) return status;
  std::unique_ptr<GpgmeSession> session;
  // Listing secret keys starts the agent too.
  status = OpenSession(run, sign || toSelf, &session);
  if (!status.ok()) return status;

  std::vector<std::string> recipients(encrypt ? 1 : 0);
  if (encrypt) {
    status = FindRecipientFingerprint(settings, session.get(), &recipients[0]);
    if (!status.ok()) return status;
  }
  std::vector<KeyInfo> secretKeys;
  const KeyInfo* signer = nullptr;  // the default signing key
  if (sign || toSelf) {
    status = FindSigningKey(settings, session.get(), &secretKeys, &signer);
    if (!status.ok()) return status;
  }
  if (toSelf) {
    std::string own;
    status = FindOwnKey(settings, session.get(), secretKeys, signer, &own);
    if (!status.ok()) return status;
    if (own != recipients[0]) recipients.push_back(own);
  }

  std::string result;
  switch (operation) {
    case Operation::kEncrypt:
      status = session->Encrypt(recipients, plain, &result);
      break;
    case Operation::kSignEncrypt:
      status = session->SignAndEncrypt(recipients, signer, plain, &result);
      break;
    default:
      status = session->Sign(signer, operation == Operation::kClearSign, plain, &result);
      break;
  }
  if (!status.ok()) return status;
  *output = ToDosText(result);
  return Status::Ok();
}

// Adds decoded text or a line of pgp's own to the output, starting on a line of its own.
void AppendText(std::string_view text, std::string* output) {
  if (!output->empty() && output->back() != '\n') *output += "\r\n";
  *output += ToDosText(text);
}

void AppendDecoded(const std::string& plain, std::string* output) {
  if (IsBinary(plain)) {
    *output += plain;
  } else {
    AppendText(plain, output);
  }
}

// The lines of the text between the messages that hold more than blanks: what a decode leaves
// out that the sender may have meant to be read.
size_t TextLinesLeftOut(const std::vector<Segment>& segments) {
  size_t count = 0;
  for (const Segment& segment : segments) {
    if (segment.kind != Segment::Kind::kText) continue;
    bool blank = true;
    for (char c : segment.bytes) {
      if (c == '\n' || c == '\r') {
        if (!blank) ++count;
        blank = true;
      } else if (c != ' ' && c != '\t') {
        blank = false;
      }
    }
    if (!blank) ++count;
  }
  return count;
}

std::string LeftOutNote(size_t lines) {
  return "pgp: " + std::to_string(lines) +
         (lines == 1 ? " line of text outside the messages was left out"
                     : " lines of text outside the messages were left out");
}

// Writes the decoded content of each message in the file, one after the other, and nothing of
// the text around them: a reader puts the mail's own header lines above the result, and text
// outside a clear-signed message must never pass for a part of what was signed. Each message's
// verdict, or the reason it failed, is one line on standard error; with several messages the
// line says which. With +verdict=on the same line, and a count of the lines left out, go into
// the output too, so that the verdict stays with the text. Fails when any message failed or had
// a bad signature.
Status Decode(Run* run, std::string* output) {
  const std::string& file = run->command.inputFile;
  const bool verdicts = run->command.verdict;
  std::string input;
  Status status = ReadWholeFile(file, &input);
  if (!status.ok()) return status;
  std::vector<Segment> segments;
  status = SplitMessages(input, &segments);
  if (!status.ok()) return Status::Error(file + ": " + status.message());
  std::vector<const Segment*> messages;
  for (const Segment& segment : segments) {
    if (segment.kind != Segment::Kind::kText) messages.push_back(&segment);
  }
  std::unique_ptr<GpgmeSession> session;
  status = OpenSession(run, true, &session);
  if (!status.ok()) return status;
  output->clear();
  size_t failed = 0;
  for (size_t i = 0; i < messages.size(); ++i) {
    const std::string which = messages.size() == 1 ? std::string()
                                                   : "message " + std::to_string(i + 1) + " of " +
                                                         std::to_string(messages.size()) + ": ";
    std::string plain, verdict;
    status = session->Decode(messages[i]->bytes, &plain, &verdict);
    if (!status.ok() && messages.size() == 1) return status;
    if (!status.ok()) {
      Report(which + status.message());
      ++failed;
      continue;
    }
    Report(which + verdict);
    if (verdicts) AppendText("pgp: " + which + verdict + "\r\n", output);
    AppendDecoded(plain, output);
  }
  if (failed > 0) {
    return Status::Error(std::to_string(failed) + " of the " + std::to_string(messages.size()) +
                         " messages in " + file + " did not decode or have a BAD signature");
  }
  const size_t leftOut = verdicts ? TextLinesLeftOut(segments) : 0;
  if (leftOut > 0) AppendText(LeftOutNote(leftOut) + "\r\n", output);
  return Status::Ok();
}

Status RunWithOutput(Run* run) {
  std::string output;
  Status status =
      run->command.operation == Operation::kDecode ? Decode(run, &output) : Protect(run, &output);
  if (!status.ok()) return status;
  return WriteOutputFile(run->command.outputFile, output);
}

Status RunOperation(Run* run) {
  switch (run->command.operation) {
    case Operation::kListKeys:
      return ListKeys(run);
    case Operation::kAddKeys:
      return AddKeys(run);
    case Operation::kMakeKey:
      return MakeKey(run);
    default:
      return RunWithOutput(run);
  }
}

}  // namespace

int RunPgp(int argc, char** argv) {
  // Before anything else, and before any child can inherit it.
  PassPhrase passPhrase = PassPhrase::TakeFromEnvironment();
  // What gpg and its agent make in the home is the user's alone; under a umask of 002 a new
  // key ring would otherwise be writable by the group, and refused by the next run.
  umask(077);

  Run run;
  run.passPhrase = &passPhrase;
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  Status status = ParseCommandLine(args, &run.command);
  if (!status.ok()) {
    Report(status.message());
    return 1;
  }
  const Command& command = run.command;
  if (command.operation == Operation::kHelp) {
    return WriteStandardOutput(ToDosText(UsageText())).ok() ? 0 : 1;
  }
  const bool hasOutput = !command.outputFile.empty();
  if (hasOutput && SameFile(command.inputFile, command.outputFile)) {
    Report("the output file " + command.outputFile + " is the input file");
    return 1;
  }

  status = hasOutput ? CheckOutputFile(command.outputFile) : Status::Ok();
  if (status.ok()) {
    status = FindHome(getenv("PGPPATH"), argc > 0 ? argv[0] : "", getenv("PATH"), &run.home);
  }
  if (status.ok()) status = CheckHomeDirectory(run.home);
  if (status.ok()) {
    status = FindGnupgPrograms(GnupgSearchDirectories(getenv("PATH")), &run.programs);
  }
  std::unique_ptr<HomeLock> lock;
  if (status.ok()) {
    status = HomeLock::Acquire(
        run.home, 1000,
        [&] { Report("waiting for another run of pgp in " + run.home + " to end"); }, &lock);
  }
  if (status.ok()) status = PrepareHome(run.home, NeedsPassPhrase(command.operation));
  if (status.ok()) status = RunOperation(&run);
  if (!status.ok()) {
    Report(status.message());
    // A file left from an earlier run must not pass for this run's result.
    if (hasOutput) {
      Status removed = RemoveFile(command.outputFile);
      if (!removed.ok()) Report(removed.message());
    }
  }
  // Only now that the result is in place (and every GPGME context gone) does the agent stop,
  // so that stopping it can never cost the result; the next run waits until it has gone.
  StopAgent(run.agent);
  return status.ok() ? 0 : 1;
}

}  // namespace pgp
