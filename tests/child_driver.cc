// Runs PGP through the programs' own functions, and nothing else: start-up, settings, paths,
// the child environment, the PGP runs, the restored environment. Installed under a name
// holding "dravo" it is Dravo (the decode run); under any other name it is Kelvo (the key
// ring listing through the interpreter into MAIL.IN, then an encryption run for the key id
// 0x1A2B3C). It reads KELVO.CFG beside itself, as both programs do.

#include <string>

#include "common/child_environment.h"
#include "common/env.h"
#include "common/run.h"
#include "common/run_program.h"
#include "common/settings.h"
#include "common/start_run.h"
#include "dravo/decoder.h"
#include "kelvo/load_key_list.h"
#include "platform/init.h"
#include "platform/paths.h"

namespace {

int RunAsKelvo(common::Env& env) {
  common::Run run(common::Program::kKelvo, env);
  common::KelvoSettings settings;
  common::StartRun(run, &settings);

  kelvo::KeyList keys;
  kelvo::LoadKeyList(run, settings, &run.files().bodyFile, &keys);
  common::RunEncryption(run, settings, "1A2B3C", /*encryptMarker=*/true, /*signMarker=*/false);

  common::RestoreEnvironment(run);
  return 0;
}

int RunAsDravo(common::Env& env) {
  common::Run run(common::Program::kDravo, env);
  common::DravoSettings settings;
  common::StartRun(run, &settings);

  dravo::RunDecryption(run, settings);

  common::RestoreEnvironment(run);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  platform::InitPlatform(argc, argv);
  std::string name = platform::ProgramPath();
  name = name.substr(name.find_last_of("/\\") + 1);
  common::Env env;
  if (name.find("dravo") != std::string::npos) return RunAsDravo(env);
  return RunAsKelvo(env);
}
