#include "kelvo/load_key_list.h"

#include <string>
#include <utility>

#include "common/messages.h"
#include "common/resolve_paths.h"
#include "common/run_program.h"
#include "kelvo/key_cache.h"
#include "platform/text_file.h"

namespace kelvo {
namespace {

[[noreturn]] void CannotLoad() {
  common::ShowMessage(common::KelvoMessage::kCannotLoadUserList, common::MessageKind::kError);
  common::FatalExit();
}

KeyList BuildKeyList(const common::KelvoSettings& settings, platform::TextFile* bodyFile) {
  // The interpreter carries out the redirection into MAIL.IN, making the file afresh.
  common::ChildRun run;
  // Each path one word, blanks and all: a blank in TEMP must never redirect into another file.
  run.commandLine = common::CommandLineWord(settings.pgpProgram) + " -kv * " +
                    common::CommandLineWord(settings.keyRingPath) + " > " +
                    common::CommandLineWord(settings.bodyFilePath);
  run.throughInterpreter = true;
  run.program = settings.pgpProgram;
  run.pgpRun = true;
  const int status = common::RunAndReport(run);

  platform::TextFile& listing = *bodyFile;
  if (listing.OpenRead(settings.bodyFilePath) != 0) {
    common::ShowMessage(common::KelvoMessage::kCannotAccessUserList, common::MessageKind::kError);
    common::FatalExit();
  }
  KeyList list;
  if (list.Reserve(kKeyListDelta) != KeyListStatus::kOk) CannotLoad();
  const KeyListStatus read = ReadKeyListing(&listing, &list);
  listing.Close();
  if (read != KeyListStatus::kOk) CannotLoad();

  // Nothing is reported when the cache cannot be written: the next run's test finds it
  // unusable and lists again. The listing of a PGP that failed may lack keys: it serves this
  // run, but cached it would stand as current until the key ring changes.
  if (status == 0 && !settings.keyCachePathCut) WriteKeyCache(settings.keyCachePath, list);
  return list;
}

}  // namespace

void LoadKeyList(const common::KelvoSettings& settings, platform::TextFile* bodyFile,
                 KeyList* list) {
  if (!settings.keyCachePathCut && KeyCacheIsCurrent(settings.keyCachePath, settings.keyRingTime)) {
    KeyList cached;
    if (ReadKeyCache(settings.keyCachePath, &cached) == 0) {
      *list = std::move(cached);
      return;
    }
  }
  *list = BuildKeyList(settings, bodyFile);
}

}  // namespace kelvo
