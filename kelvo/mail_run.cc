/*
 * Gets a run ready for its passes: finds the active host, loads the key list, derives the host's
 * paths and opens the main mail file. PrepareMainMailFile drives this, filling a MailRun for the
 * whole run and a MailFile for the file in hand. Each MailFile borrows its input, output and
 * outbox from the run's WorkFiles, so they serve one mail file at a time. Depending on which file
 * fails, the run loses its outbox copies, loses a pass or ends.
 */
#include "kelvo/mail_run.h"

#include "common/messages.h"
#include "common/records.h"
#include "common/work_files.h"
#include "kelvo/active_host.h"
#include "kelvo/load_key_list.h"
#include "platform/dos_error.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "platform/text_file.h"

namespace kelvo {
namespace {

using common::KelvoMessage;
using common::MessageKind;

void OpenHostOutbox(const common::KelvoSettings& settings, const common::HostRecord& host,
                    const MailRun& run, MailFile* mainFile) {
  // Settings 1 and 3 ask for mail copies; with 2, say, nothing is opened here and outboxMode stays
  // kNone.
  bool mailCopies = settings.outboxSetting == 1 || settings.outboxSetting == 3;
  if (!mailCopies || !host.saveOutbox) return;
  OpenOutbox(*run.program, common::HostOutboxPath(run.hostDirectory, host), OutboxMode::kMailCopies,
             mainFile);
}

void OpenMainMailFile(MailRun* run, MailFile* mainFile) {
  if (!OpenOutgoingFile(mainFile)) {
    common::ShowMessage(*run->program, KelvoMessage::kCannotOpenForInput, MessageKind::kWarning,
                        {mainFile->paths.rep.text});
    // No pass writes copies now; the forum pass opens outboxes of its own.
    if (mainFile->outboxMode != OutboxMode::kNone) {
      // The outbox was opened before the outgoing file was tried, and the same TextFile serves
      // later mail files, so it must not stay open.
      mainFile->outbox->Close();
      mainFile->outboxMode = OutboxMode::kNone;
    }
    return;
  }
  CreateWorkFile(*run->program, mainFile);
  run->mainPassRuns = true;
}

}  // namespace

MailFile MakeMailFile(const MailFilePaths& paths, common::WorkFiles* workFiles) {
  MailFile file;
  file.paths = paths;
  file.input = &workFiles->mailInput;
  file.output = &workFiles->mailOutput;
  file.outbox = &workFiles->outbox;
  return file;
}

void ShowAboutMessage(KelvoMessage message, MessageKind kind, const MessageState& state) {
  common::ShowMessage(*state.run->program, message, kind, {state.fields.to, state.fields.subject});
}

void OpenOutbox(common::Run& program, const common::DosPath& path, OutboxMode mode,
                MailFile* file) {
  file->outboxPath = path;
  // Stays in force for a cut path, which is then reported like a failed open.
  int result = platform::kAccessDenied;
  if (!path.cut) {
    result = platform::FileExists(path.text)
                 ? file->outbox->OpenAppend(path.text)
                 : file->outbox->Create(path.text, platform::CreateMode::kFreshPrivate);
  }
  if (result == 0) {
    file->outboxMode = mode;
    return;
  }
  common::ShowMessage(program, common::KelvoMessage::kCannotOpenOutbox, common::MessageKind::kError,
                      {path.text});
}

bool OpenOutgoingFile(MailFile* file) {
  const common::DosPath& rep = file->paths.rep;
  if (rep.cut) return false;
  file->input->SetLineRules(kTarnoLineRules);
  if (file->input->OpenRead(rep.text) != 0) return false;
  // From the descriptor: the name may lead elsewhere by the time it is looked at again.
  if (file->input->Identity(&file->inputIdentity) != 0) {
    // A false return thus leaves the input closed, and callers need no cleanup.
    file->input->Close();
    return false;
  }
  return true;
}

void CreateWorkFile(common::Run& program, MailFile* file) {
  const MailFilePaths& paths = file->paths;
  int permissions = -1;
  // Reset on failure too, so that a value the call may have left behind never reaches Create.
  if (platform::FilePermissions(paths.rep.text, &permissions) != 0) permissions = -1;
  int result =
      paths.work.cut
          ? platform::kAccessDenied
          : file->output->Create(paths.work.text, platform::CreateMode::kFreshPrivate, permissions);
  if (result != 0)
    common::FatalError(program, KelvoMessage::kCannotOpenForOutput, {paths.work.text});
  // Reached only once the file exists, since FatalError ends the run.
  program.MadeFile(paths.work.text);
}

MailRun PrepareMainMailFile(common::Run& program, const common::KelvoSettings& settings,
                            MailFile* mainFile) {
  MailRun run;
  run.settings = &settings;
  run.program = &program;
  common::HostRecord host = FindActiveHostOrExit(program, settings);
  // The key list is loaded here, once per run, before any mail file is opened.
  LoadKeyList(program, settings, &program.files().bodyFile, &run.keys);
  run.senderIdentity = common::SenderIdentity(host);
  run.hostDirectory = common::HostDirectory(host);
  MailFilePaths paths;
  paths.rep = common::MailFilePath(run.hostDirectory, ".REP");
  paths.work = common::MailFilePath(run.hostDirectory, ".R$P");
  paths.bak = common::MailFilePath(run.hostDirectory, ".BAK");
  *mainFile = MakeMailFile(paths, &program.files());
  run.forumDatabasePath = common::ForumDatabasePath(run.hostDirectory);
  // Must follow MakeMailFile, whose assignment replaces the whole MailFile and would wipe the
  // outbox mode and path set here.
  OpenHostOutbox(settings, host, run, mainFile);
  OpenMainMailFile(&run, mainFile);
  run.forumPassOn = settings.forumPass;
  // Does not depend on mainPassRuns: the forum pass can stay on without a main mail file. A cut
  // path is refused before FileExists sees it.
  if (run.forumPassOn &&
      (run.forumDatabasePath.cut || !platform::FileExists(run.forumDatabasePath.text))) {
    common::ShowMessage(program, KelvoMessage::kForumFileNotAccessible, MessageKind::kWarning,
                        {run.forumDatabasePath.text});
    run.forumPassOn = false;
  }
  return run;
}

}  // namespace kelvo
