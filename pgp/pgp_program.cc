#include "pgp/pgp_program.h"

#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pgp/armor_blocks.h"
#include "pgp/command_line.h"
#include "pgp/dos_text.h"
#include "pgp/gpgme_session.h"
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
  const PassPhrase* passPhrase = nullptr;
};

Status OpenSession(const Run& run, bool usesAgent, std::unique_ptr<GpgmeSession>* session) {
  SessionOptions options;
  options.home = run.home;
  options.usesAgent = usesAgent;
  return GpgmeSession::Open(options, run.passPhrase, session);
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

// The recipient's fingerprint, from the key index while it describes the ring as it is, else
// from a full listing, which also gives the reason when there is no single usable key.
Status FindRecipientFingerprint(const Run& run, GpgmeSession* session, std::string* fingerprint) {
  RingStamp current;
  std::string index;
  if (StampOf(run.home + "/" + kKeyRingName, &current).ok() &&
      ReadWholeFile(run.home + "/" + kKeyIndexName, &index).ok()) {
    if (std::optional<std::string> found = LookUpRecipient(index, current, run.command.recipient)) {
      *fingerprint = *found;
      return Status::Ok();
    }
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

Status ListKeys(const Run& run) {
  if (!run.command.keyRing.empty()) {
    Status status = CheckKeyRing(run.home, run.command.keyRing);
    if (!status.ok()) return status;
  }
  std::unique_ptr<GpgmeSession> session;
  Status status = OpenSession(run, false, &session);
  if (!status.ok()) return status;
  std::vector<KeyInfo> keys;
  status = ListPublicKeys(run, session.get(), &keys);
  if (!status.ok()) return status;
  return WriteStandardOutput(Listing(keys));
}

std::string Keys(int count) { return std::to_string(count) + (count == 1 ? " key" : " keys"); }

Status AddKeys(const Run& run) {
  std::string keyData;
  Status status = ReadWholeFile(run.command.inputFile, &keyData);
  if (!status.ok()) return status;
  std::unique_ptr<GpgmeSession> session;
  // A key file may hold secret keys, which go to the agent.
  status = OpenSession(run, true, &session);
  if (!status.ok()) return status;
  ImportCounts counts;
  status = session->Import(keyData, &counts);
  if (!status.ok()) return status;
  if (counts.considered == 0) return Status::Error("no keys in " + run.command.inputFile);
  std::string line = Keys(counts.imported) + " added, " + std::to_string(counts.unchanged) +
                     " already on the key ring";
  if (counts.secretImported > 0) line += ", " + Keys(counts.secretImported) + " secret added";
  status = WriteStandardOutput(line + "\r\n");
  if (!status.ok()) return status;
  if (counts.notImported > 0) {
    return Status::Error(std::to_string(counts.notImported) + " of the " + Keys(counts.considered) +
                         " in " + run.command.inputFile + " could not be added");
  }
  return Status::Ok();
}

Status MakeKey(const Run& run) {
  if (run.passPhrase == nullptr || run.passPhrase->empty()) {
    return Status::Error("set PGPPASS to the pass phrase that is to protect the new key");
  }
  std::unique_ptr<GpgmeSession> session;
  Status status = OpenSession(run, true, &session);
  if (!status.ok()) return status;
  KeyInfo made;
  status = session->MakeKey(run.command.userId, &made);
  if (!status.ok()) return status;
  return WriteStandardOutput(ListingLine(made) + "\r\n");
}

// Encrypts and/or signs the input file into `output`.
Status Protect(const Run& run, std::string* output) {
  const Operation operation = run.command.operation;
  const bool encrypt = operation == Operation::kEncrypt || operation == Operation::kSignEncrypt;
  const bool sign = operation != Operation::kEncrypt;
  std::string plain;
  Status status = ReadWholeFile(run.command.inputFile, &plain);
  if (!status.ok()) return status;
  std::unique_ptr<GpgmeSession> session;
  status = OpenSession(run, sign, &session);
  if (!status.ok()) return status;

  std::string recipient;
  if (encrypt) {
    status = FindRecipientFingerprint(run, session.get(), &recipient);
    if (!status.ok()) return status;
  }
  std::vector<KeyInfo> secretKeys;
  const KeyInfo* signer = nullptr;  // the default signing key
  if (sign) {
    status = session->ListKeys(true, &secretKeys);
    if (!status.ok()) return status;
    if (secretKeys.empty()) {
      return Status::Error("no secret key to sign with in " + run.home + "; make one with pgp -kg");
    }
    if (!run.command.signer.empty()) {
      size_t index = 0;
      status = FindSigner(secretKeys, run.command.signer, &index);
      if (!status.ok()) return status;
      signer = &secretKeys[index];
    }
  }

  std::string result;
  switch (operation) {
    case Operation::kEncrypt:
      status = session->Encrypt(recipient, plain, &result);
      break;
    case Operation::kSignEncrypt:
      status = session->SignAndEncrypt(recipient, signer, plain, &result);
      break;
    default:
      status = session->Sign(signer, operation == Operation::kClearSign, plain, &result);
      break;
  }
  if (!status.ok()) return status;
  *output = ToDosText(result);
  return Status::Ok();
}

Status Decode(const Run& run, std::string* output) {
  std::string input;
  Status status = ReadWholeFile(run.command.inputFile, &input);
  if (!status.ok()) return status;
  std::vector<Segment> segments;
  status = SplitMessages(input, &segments);
  if (!status.ok()) return Status::Error(run.command.inputFile + ": " + status.message());
  std::unique_ptr<GpgmeSession> session;
  status = OpenSession(run, true, &session);
  if (!status.ok()) return status;
  output->clear();
  for (size_t i = 0; i < segments.size(); ++i) {
    const Segment& segment = segments[i];
    if (segment.kind == Segment::Kind::kText) {
      *output += ToDosText(segment.bytes);
      continue;
    }
    std::string plain;
    std::vector<std::string> notes;
    status = session->Decode(segment.bytes, &plain, &notes);
    for (const std::string& note : notes) Report(note);
    if (!status.ok()) return status;
    if (IsBinary(plain)) {
      *output += plain;
      continue;
    }
    *output += ToDosText(plain);
    // The text that follows a message starts on a line of its own.
    if (i + 1 < segments.size() && !plain.empty() && plain.back() != '\n') *output += "\r\n";
  }
  return Status::Ok();
}

Status RunWithOutput(const Run& run) {
  std::string output;
  Status status =
      run.command.operation == Operation::kDecode ? Decode(run, &output) : Protect(run, &output);
  if (!status.ok()) return status;
  return ReplaceFile(run.command.outputFile, output);
}

}  // namespace

int RunPgp(int argc, char** argv) {
  // Before anything else, and before any child can inherit it.
  PassPhrase passPhrase = PassPhrase::TakeFromEnvironment();

  Run run;
  run.passPhrase = &passPhrase;
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  Status status = ParseCommandLine(args, &run.command);
  if (!status.ok()) {
    Report(status.message());
    return 1;
  }
  const Command& command = run.command;
  const bool hasOutput = !command.outputFile.empty();
  if (hasOutput && SameFile(command.inputFile, command.outputFile)) {
    Report("the output file " + command.outputFile + " is the input file");
    return 1;
  }

  status = FindHome(getenv("PGPPATH"), argc > 0 ? argv[0] : "", getenv("PATH"), &run.home);
  if (status.ok()) status = PrepareHome(run.home);
  if (status.ok()) {
    switch (command.operation) {
      case Operation::kListKeys:
        status = ListKeys(run);
        break;
      case Operation::kAddKeys:
        status = AddKeys(run);
        break;
      case Operation::kMakeKey:
        status = MakeKey(run);
        break;
      default:
        status = RunWithOutput(run);
        break;
    }
  }
  if (status.ok()) return 0;
  Report(status.message());
  // A file left from an earlier run must not pass for this run's result.
  if (hasOutput) {
    Status removed = RemoveFile(command.outputFile);
    if (!removed.ok()) Report(removed.message());
  }
  return 1;
}

}  // namespace pgp
