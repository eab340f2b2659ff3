#include "kelvo/kelvo_run.h"

#include "common/child_environment.h"
#include "common/run.h"
#include "common/settings.h"
#include "common/start_run.h"
#include "kelvo/finish_mail_file.h"
#include "kelvo/forum_pass.h"
#include "kelvo/mail_run.h"

namespace kelvo {

int RunKelvo(common::Env& env) {
  common::Run program(common::Program::kKelvo, env);
  common::KelvoSettings settings;
  common::StartRun(program, &settings);
  MailFile mainFile;
  const MailRun run = PrepareMainMailFile(program, settings, &mainFile);
  if (run.mainPassRuns) RewriteAndFinishMailFile(run, &mainFile, /*forumFile=*/false);
  // The forum files are processed also when TARMAIL.REP could not be opened.
  if (run.forumPassOn) ProcessForumFiles(run);
  common::RestoreEnvironment(program);
  return 0;
}

}  // namespace kelvo
