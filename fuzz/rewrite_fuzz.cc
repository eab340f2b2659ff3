// Kelvo's pass over an outgoing file, with no key to pick and no PGP to run, so that every
// marked message stays plain. The outgoing file is never touched; a file without a marker
// line in a message leaves its work file empty; and the messages read before the first marker,
// which the pass writes from a second reading of the file, come out exactly as the ones it
// writes as it goes: the pass over a marked message followed by the file gives that message's
// rendering followed by the pass over the file alone (when that one has a marker) .

#include <string>

#include "common/env.h"
#include "common/run.h"
#include "common/settings.h"
#include "common/work_files.h"
#include "fuzz/fuzz_support.h"
#include "kelvo/mail_format.h"
#include "kelvo/mail_rewrite.h"
#include "kelvo/mail_run.h"
#include "platform/init.h"

namespace {

struct Pass {
  std::string output;
  bool changed = false;
};

common::KelvoSettings& Settings() {
  static common::KelvoSettings settings = [] {
    common::KelvoSettings s;
    s.pgpProgram = "/nonexistent/pgp";
    s.bodyFilePath = fuzz::ScratchPath("MAIL.IN");
    s.pgpOutputPath = fuzz::ScratchPath("MAIL.PGP");
    s.workDirectory = fuzz::ScratchDir() + "/";
    return s;
  }();
  return settings;
}

Pass RunPass(const std::string& input) {
  kelvo::MailFilePaths files;
  files.rep = common::MakePath(fuzz::ScratchPath("TARMAIL.REP"));
  files.work = common::MakePath(fuzz::ScratchPath("TARMAIL.R$P"));
  files.bak = common::MakePath(fuzz::ScratchPath("TARMAIL.BAK"));
  fuzz::WriteBytes(files.rep.text, input);
  // One run for the whole fuzzing process, as one program run holds one console.
  static common::Env env;
  static common::Run program(common::Program::kKelvo, env);
  common::WorkFiles& work = program.files();
  kelvo::MailRun run;
  run.settings = &Settings();
  run.program = &program;
  kelvo::MailFile file = kelvo::MakeMailFile(files, &work);
  FUZZ_CHECK(kelvo::OpenOutgoingFile(&file), "open");
  FUZZ_CHECK(file.output->Create(files.work.text) == 0, "create");
  Pass pass;
  {
    fuzz::QuietStderr quiet;
    pass.changed = kelvo::RewriteMailFile(run, &file, false);
  }
  pass.output = fuzz::ReadBytes(files.work.text).value_or("(no work file)");
  FUZZ_CHECK(fuzz::ReadBytes(files.rep.text) == input, "the pass changed the outgoing file");
  FUZZ_CHECK(!pass.changed, "a message was replaced without PGP");
  return pass;
}

// Whether a message of the file holds a marker line the pass would see.
bool HasMarker(const std::string& input) {
  return input.find(kelvo::kEncryptMarker) != std::string::npos ||
         input.find(kelvo::kSignMarker) != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static std::string program = fuzz::ScratchPath("kelvo");
  static char go[] = "go";
  static char* argv[] = {program.data(), go, nullptr};
  platform::InitPlatform(2, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string marked = std::string("\xB3MAIL\xB3\xB3") + "Ann\xB3Hi\xB3S1\r\n" +
                             std::string(kelvo::kEncryptMarker) + "\r\nsecret\r\n" +
                             std::string(kelvo::kEndLine) + "\r\n";
  static const std::string markedRendering = RunPass(marked).output;

  const Pass alone = RunPass(input);
  if (!HasMarker(input)) {
    FUZZ_CHECK(alone.output.empty(), "a file without markers wrote %zu bytes",
               alone.output.size());
  }
  const Pass after = RunPass(marked + input);
  FUZZ_CHECK(after.output.starts_with(markedRendering), "the marked message renders otherwise");
  if (!alone.output.empty()) {
    FUZZ_CHECK(after.output == markedRendering + alone.output,
               "messages before the first marker come out otherwise than after it:\n"
               "alone: \"%s\"\nafter: \"%s\"",
               fuzz::Shown(alone.output).c_str(),
               fuzz::Shown(after.output.substr(markedRendering.size())).c_str());
  }
  return 0;
}
