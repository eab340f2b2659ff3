#include "kelvo/kelvo_run.h"

#include <string>

#include "common/child_environment.h"
#include "common/messages.h"
#include "common/resolve_paths.h"
#include "common/settings.h"
#include "common/work_files.h"
#include "kelvo/finish_mail_file.h"
#include "kelvo/forum_pass.h"
#include "kelvo/mail_rewrite.h"
#include "platform/paths.h"

namespace kelvo {

int RunKelvo() {
  common::SetProgram(common::Program::kKelvo);
  {
    // Asking for help must never run a pass (or decode and delete MAIL.PGP). The copy of
    // the tail, which may hold the pass phrase, goes at once.
    const std::string tail = common::Trim(platform::CommandTail());
    if (tail.empty() || tail == "--help" || tail == "-h" || tail == "/?") common::ShowUsage();
  }

  common::KelvoSettings settings;
  common::ReadSettings(&settings);
  common::ResolvePaths(&settings);
  common::PrepareChildEnvironment(settings);
  MailFile mainFile;
  const MailRun run = PrepareMainMailFile(settings, &common::TheWorkFiles(), &mainFile);
  if (run.mainPassRuns) {
    bool fileChanged = RewriteMailFile(run, &mainFile, /*forumFile=*/false);
    FinishMailFile(mainFile.paths, settings.keepBackup, fileChanged);
  }
  // The forum files are processed also when TARMAIL.REP could not be opened.
  if (run.forumPassOn) ProcessForumFiles(run);
  common::RestoreEnvironment();
  return 0;
}

}  // namespace kelvo
