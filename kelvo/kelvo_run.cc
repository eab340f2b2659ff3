#include "kelvo/kelvo_run.h"

#include <string>

#include "common/child_environment.h"
#include "common/messages.h"
#include "common/resolve_paths.h"
#include "common/run.h"
#include "common/settings.h"
#include "kelvo/finish_mail_file.h"
#include "kelvo/forum_pass.h"
#include "kelvo/mail_rewrite.h"
#include "platform/paths.h"

namespace kelvo {

int RunKelvo(common::Env& env) {
  common::Run program(common::Program::kKelvo, env);
  {
    // Asking for help must never run a pass (or decode and delete MAIL.PGP). The copy of
    // the tail, which may hold the pass phrase, goes at once.
    const std::string tail = common::Trim(platform::CommandTail());
    if (tail.empty() || tail == "--help" || tail == "-h" || tail == "/?")
      common::ShowUsage(program);
  }

  common::KelvoSettings settings;
  common::ReadSettings(&settings);
  common::ResolvePaths(program, &settings);
  common::PrepareChildEnvironment(program, settings);
  MailFile mainFile;
  const MailRun run = PrepareMainMailFile(program, settings, &mainFile);
  if (run.mainPassRuns) {
    bool fileChanged = RewriteMailFile(run, &mainFile, /*forumFile=*/false);
    FinishMailFile(program, mainFile.paths, settings.keepBackup, fileChanged);
  }
  // The forum files are processed also when TARMAIL.REP could not be opened.
  if (run.forumPassOn) ProcessForumFiles(run);
  common::RestoreEnvironment(program);
  return 0;
}

}  // namespace kelvo
