// Dravo's append over any MAIL.PGP, MAIL.TXT and TARMAIL.MSG: the file becomes what it held
// (cut at a 0x1A in its last 128 bytes) followed by the non-empty lines among the first three
// of MAIL.PGP, an empty line, and every line of MAIL.TXT (ended by CR LF, CR or LF, a long one
// in pieces of 255, nothing lost; a 0x1A left out, a line of nothing else with it). With a
// write or the sync made to fail, nothing of the append stays.

#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "common/env.h"
#include "common/records.h"
#include "common/run.h"
#include "common/settings.h"
#include "dravo/incoming_append.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/text_model.h"
#include "platform/fault.h"
#include "platform/text_file.h"

namespace {

// How Dravo reads MAIL.TXT.
constexpr platform::TextFile::LineRules kDecodedRules = {
    .lineFeedEnds = true, .splitLongLines = true, .strayEofIsText = true};

// The lines of MAIL.TXT as they go into TARMAIL.MSG: a 0x1A left out, a line of nothing else
// with it.
std::vector<std::string> TextLines(const std::string& txt) {
  std::vector<std::string> lines;
  for (std::string line : fuzz::DosLines(txt, kDecodedRules)) {
    const bool empty = line.empty();
    std::erase(line, '\x1A');
    if (empty || !line.empty()) lines.push_back(line);
  }
  return lines;
}

std::string Expected(const std::string& old, const std::string& pgp, const std::string& txt) {
  const size_t windowStart = old.size() > 128 ? old.size() - 128 : 0;
  std::string out = old.substr(0, old.find('\x1A', windowStart));
  std::vector<std::string> head = fuzz::DosLines(pgp);
  head.resize(3);
  for (const std::string& line : head) {
    if (!line.empty()) out += line + "\r\n";
  }
  out += "\r\n";
  for (const std::string& line : TextLines(txt)) out += line + "\r\n";
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const uint8_t mode = in.ConsumeIntegral<uint8_t>();
  const std::string old = in.ConsumeRandomLengthString(400);
  const std::string pgp = in.ConsumeRandomLengthString(400);
  const std::string txt = in.ConsumeRemainingBytesAsString();

  common::DravoSettings settings;
  settings.hostFilePath = fuzz::ScratchPath("HOSTS.DB");
  settings.encryptedFilePath = fuzz::ScratchPath("MAIL.PGP");
  settings.decryptedFilePath = fuzz::ScratchPath("MAIL.TXT");
  static const bool hostWritten = [&] {
    common::HostRecord host;
    host.active = true;
    host.directory = fuzz::ScratchDir() + "/";
    fuzz::WriteBytes(fuzz::ScratchPath("HOSTS.DB"), common::EncodeHostRecord(host));
    return true;
  }();
  (void)hostWritten;
  const std::string incoming = fuzz::ScratchPath("TARMAIL.MSG");
  fuzz::WriteBytes(incoming, old);
  fuzz::WriteBytes(settings.encryptedFilePath, pgp);
  fuzz::WriteBytes(settings.decryptedFilePath, txt);

  std::string want = Expected(old, pgp, txt);
  // One write a line appended: the header lines, the empty line, the lines of MAIL.TXT.
  std::vector<std::string> head = fuzz::DosLines(pgp);
  head.resize(3);
  size_t writes = 1 + TextLines(txt).size();
  for (const std::string& line : head) writes += line.empty() ? 0 : 1;
  int failWrite = mode & 3 ? 0 : 1 + (mode >> 2) % 8;
  if (static_cast<size_t>(failWrite) > writes) failWrite = 0;
  const bool failSync = (mode & 3) == 1;
  if (failWrite || failSync) {
    // A failed append leaves the file as it was once opened: cut at its 0x1A.
    const size_t windowStart = old.size() > 128 ? old.size() - 128 : 0;
    want = old.substr(0, old.find('\x1A', windowStart));
    if (failWrite) platform::InjectFault(platform::FaultOp::kWrite, failWrite, 101);
    if (failSync) platform::InjectFault(platform::FaultOp::kSync, 1, 101);
  }
  {
    fuzz::QuietStderr quiet;
    static common::Env env;
    static common::Run run(common::Program::kDravo, env);
    dravo::AppendToIncomingMail(run, settings);
  }
  platform::ClearFaults();
  const std::optional<std::string> got = fuzz::ReadBytes(incoming);
  FUZZ_CHECK(got == want, "TARMAIL.MSG holds \"%s\", expected \"%s\"",
             fuzz::Shown(got.value_or("(none)")).c_str(), fuzz::Shown(want).c_str());
  return 0;
}
