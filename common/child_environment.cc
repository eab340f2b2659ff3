#include "common/child_environment.h"

#include <cstring>
#include <string_view>

#include "common/env_block.h"
#include "common/messages.h"

namespace common {
namespace {

// The two handles of the run: the program's own block and the copy of it as it was found
// (equal to it when no copy was needed).
EnvBlock currentBlock;
EnvBlock backupBlock;

void Warn(MessageId message) { ShowMessage(message, MessageKind::kWarning); }

constexpr MessageId kCannotModifyEnvironment{KelvoMessage::kCannotModifyEnvironment,
                                             DravoMessage::kCannotModifyEnvironment};

void Prepare(size_t roomNeeded, std::string_view passPhrase, std::string_view pgpDirectory) {
  currentBlock = CurrentEnvironment();
  backupBlock = EnvBlock{};
  if (currentBlock.empty()) {
    Warn(kCannotModifyEnvironment);
    return;
  }
  if (EnvironmentFree(currentBlock) >= roomNeeded) {
    backupBlock = currentBlock;
  } else {
    backupBlock = AllocateEnvironment(currentBlock.size);
    if (backupBlock.empty()) {
      Warn(kCannotModifyEnvironment);
    } else {
      CopyEnvironment(currentBlock, backupBlock);
      std::memset(currentBlock.location, 0, currentBlock.size);
      for (const char* name : {"COMSPEC", "PATH", "PGPPATH", "TZ"}) {
        if (!SetEnvironmentString(currentBlock, name, GetEnvironmentString(backupBlock, name))) {
          Warn(kCannotModifyEnvironment);
          break;
        }
      }
    }
  }
  if (!SetEnvironmentString(currentBlock, "PGPPASS", passPhrase))
    Warn({KelvoMessage::kCannotStorePassword, DravoMessage::kCannotStorePassword});
  if (GetEnvironmentString(currentBlock, "PGPPATH").empty() &&
      !SetEnvironmentString(currentBlock, "PGPPATH", pgpDirectory)) {
    Warn({KelvoMessage::kCannotStorePgpPath, DravoMessage::kCannotStorePgpPath});
  }
}

}  // namespace

void PrepareChildEnvironment(const KelvoSettings& settings) {
  Prepare(settings.passPhrase.size() + settings.pgpDirectory.size() + 16, settings.passPhrase,
          settings.pgpDirectory);
}

void PrepareChildEnvironment(const DravoSettings& settings) {
  Prepare(settings.passPhrase.size() + 8, settings.passPhrase, settings.pgpDirectory);
}

void RestoreEnvironment() {
  if (backupBlock.storage != nullptr) {
    CopyEnvironment(backupBlock, currentBlock);
    ReleaseEnvironment(&backupBlock);
    return;
  }
  if (!SetEnvironmentString(currentBlock, "PGPPASS", ""))
    Warn({KelvoMessage::kCannotRemovePassword, DravoMessage::kCannotRemovePassword});
  backupBlock = EnvBlock{};
}

}  // namespace common
