// Runs PGP the way Kelvo and Dravo do, and nothing else: start-up, settings, paths, the child
// environment, the PGP runs, the restored environment. Installed under a name holding "dravo"
// it is Dravo (the decode run); under any other name it is Kelvo (the key ring listing through
// the interpreter into MAIL.IN, then an encryption run for the key id 0x1A2B3C). It reads
// KELVO.CFG beside itself, as both programs do, and reports through the programs' messages.

#include <string>

#include "common/child_environment.h"
#include "common/messages.h"
#include "common/resolve_paths.h"
#include "common/run_program.h"
#include "common/settings.h"
#include "platform/clock.h"
#include "platform/init.h"
#include "platform/paths.h"

namespace {

// Messages 7 and 8 of Kelvo, 10 and 11 of Dravo, after a run of `program`.
void ReportRun(int result, const std::string& program, int notStarted, int badStatus) {
  if (result != 0) {
    common::SetMessageNumber(1, result);
    common::SetMessageText(2, program);
    common::ShowMessage(notStarted, common::MessageKind::kError);
    common::FatalExit();
  }
  int status = common::ChildExitStatus();
  if (status != 0) {
    common::SetMessageText(1, program);
    common::SetMessageNumber(2, status);
    common::ShowMessage(badStatus, common::MessageKind::kWarning);
  }
}

int RunAsKelvo() {
  common::SetProgram(common::Program::kKelvo);
  if (common::Trim(platform::CommandTail()).empty()) common::ShowUsage();
  common::KelvoSettings settings;
  common::ReadSettings(&settings);
  common::ResolvePaths(&settings);
  common::PrepareChildEnvironment(settings);

  std::string listing =
      settings.pgpProgram + " -kv * " + settings.keyRingPath + " > " + settings.bodyFilePath;
  ReportRun(common::RunProgram(listing, true, settings.swapFilePath), settings.pgpProgram, 7, 8);
  common::RunEncryption(settings, "1A2B3C", /*encryptMarker=*/true, /*signMarker=*/false);

  common::RestoreEnvironment();
  return 0;
}

int RunAsDravo() {
  common::SetProgram(common::Program::kDravo);
  if (common::Trim(platform::CommandTail()).empty()) common::ShowUsage();
  common::DravoSettings settings;
  common::ReadSettings(&settings);
  common::ResolvePaths(&settings);
  common::PrepareChildEnvironment(settings);

  std::string decode = settings.pgpProgram + " " + settings.decodeTemplate;
  if (settings.debug) {
    common::SetMessageText(1, decode);
    common::ShowMessage(19, common::MessageKind::kInformation);
  }
  int result = common::RunProgram(decode, false, settings.swapFilePath);
  if (settings.debug) platform::DelayMilliseconds(2000);
  ReportRun(result, settings.pgpProgram, 10, 11);

  common::RestoreEnvironment();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  platform::InitPlatform(argc, argv);
  std::string name = platform::ProgramPath();
  name = name.substr(name.find_last_of("/\\") + 1);
  if (name.find("dravo") != std::string::npos) return RunAsDravo();
  return RunAsKelvo();
}
