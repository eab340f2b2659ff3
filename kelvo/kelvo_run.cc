/*
 * Takes one run through its fixed stages: start and settings, the main mail file, the forum files,
 * then the report. One RunSummary collects from both passes and gives the report its lines at the
 * end.
 */
#include "kelvo/kelvo_run.h"

#include <string>
#include <utility>

#include "common/child_environment.h"
#include "common/run.h"
#include "common/run_report.h"
#include "common/settings.h"
#include "common/start_run.h"
#include "kelvo/finish_mail_file.h"
#include "kelvo/forum_pass.h"
#include "kelvo/mail_run.h"
#include "kelvo/run_summary.h"

namespace kelvo {

int RunKelvo(common::Env& env) {
  common::Run program(common::Program::kKelvo, env);
  common::KelvoSettings settings;
  common::StartRun(program, &settings);
  MailFile mainFile;
  const MailRun run = PrepareMainMailFile(program, settings, &mainFile);
  RunSummary summary;
  if (run.keys.count() == 0) summary.NoteEmptyKeyRing(settings.keyRingPath);
  if (run.mainPassRuns) {
    RewriteAndFinishMailFile(run, &mainFile, /*forumFile=*/false);
    // The counts are complete only once the pass has finished.
    summary.AddFile(mainFile.paths.rep.text, mainFile.counts);
  }
  // The forum files are processed also when TARMAIL.REP could not be opened.
  if (run.forumPassOn) ProcessForumFiles(run, &summary);
  common::RestoreEnvironment(program);
  for (std::string& line : summary.Lines()) program.AddReportLine(std::move(line));
  common::WriteRunReport(program);
  // Also the result when neither pass ran.
  return 0;
}

}  // namespace kelvo
