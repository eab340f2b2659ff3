/*
 * Lends the program's own environment block to child programs: the pass phrase and the PGP
 * directory go in beforehand, and the block is put right afterwards. Both overloads hand a room
 * estimate to Prepare, which strips the block when it is too full and leaves in
 * run.foundEnvironment() either a real copy or a second handle of the same block.
 * RestoreEnvironment looks at that handle's storage to choose between copying everything back and
 * just removing PGPPASS, so both calls must get the same Run.
 */
#include "common/child_environment.h"

#include <cstring>
#include <string_view>

#include "common/env_block.h"
#include "common/messages.h"

namespace common {
namespace {

void Warn(Run& run, MessageId message) { ShowMessage(run, message, MessageKind::kWarning); }

constexpr MessageId kCannotModifyEnvironment{KelvoMessage::kCannotModifyEnvironment,
                                             DravoMessage::kCannotModifyEnvironment};

void Prepare(Run& run, size_t roomNeeded, std::string_view passPhrase,
             std::string_view pgpDirectory) {
  // The program's own block, and the copy of it as it was found (equal to it when no copy was
  // needed).
  const EnvBlock currentBlock = run.CurrentEnvironment();
  EnvBlock& backupBlock = run.foundEnvironment();
  ReleaseEnvironment(&backupBlock);
  // ReleaseEnvironment leaves a handle without storage as it is, so one kept from an earlier call
  // is emptied here.
  backupBlock = EnvBlock{};
  if (currentBlock.empty()) {
    Warn(run, kCannotModifyEnvironment);
    return;
  }
  if (EnvironmentFree(currentBlock) >= roomNeeded) {
    backupBlock = currentBlock;
  } else {
    backupBlock = AllocateEnvironment(run.env(), currentBlock.size);
    if (backupBlock.empty()) {
      Warn(run, kCannotModifyEnvironment);
    } else {
      CopyEnvironment(currentBlock, backupBlock);
      std::memset(currentBlock.location, 0, currentBlock.size);
      // A variable missing from the copy reads as empty, and setting an empty value succeeds
      // without adding a string.
      for (const char* name : {"COMSPEC", "PATH", "PGPPATH", "TZ"}) {
        if (!SetEnvironmentString(currentBlock, name, GetEnvironmentString(backupBlock, name))) {
          Warn(run, kCannotModifyEnvironment);
          break;
        }
      }
    }
  }
  if (!SetEnvironmentString(currentBlock, "PGPPASS", passPhrase))
    Warn(run, {KelvoMessage::kCannotStorePassword, DravoMessage::kCannotStorePassword});
  // A PGPPATH the user already has wins over the configured directory.
  if (GetEnvironmentString(currentBlock, "PGPPATH").empty() &&
      !SetEnvironmentString(currentBlock, "PGPPATH", pgpDirectory)) {
    Warn(run, {KelvoMessage::kCannotStorePgpPath, DravoMessage::kCannotStorePgpPath});
  }
}

}  // namespace

void PrepareChildEnvironment(Run& run, const KelvoSettings& settings) {
  Prepare(run, settings.passPhrase.size() + settings.pgpDirectory.size() + 16, settings.passPhrase,
          settings.pgpDirectory);
}

void PrepareChildEnvironment(Run& run, const DravoSettings& settings) {
  Prepare(run, settings.passPhrase.size() + 8, settings.passPhrase, settings.pgpDirectory);
}

void RestoreEnvironment(Run& run) {
  EnvBlock& backupBlock = run.foundEnvironment();
  if (backupBlock.storage != nullptr) {
    CopyEnvironment(backupBlock, run.CurrentEnvironment());
    ReleaseEnvironment(&backupBlock);
    return;
  }
  // Without a copy only PGPPASS is taken out; a PGPPATH added by Prepare stays.
  if (!SetEnvironmentString(run.CurrentEnvironment(), "PGPPASS", ""))
    Warn(run, {KelvoMessage::kCannotRemovePassword, DravoMessage::kCannotRemovePassword});
  backupBlock = EnvBlock{};
}

}  // namespace common
