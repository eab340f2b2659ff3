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

[[noreturn]] void CannotLoad(common::Run& run) {
  common::FatalError(run, common::KelvoMessage::kCannotLoadUserList);
}

KeyList BuildKeyList(common::Run& run, const common::KelvoSettings& settings,
                     platform::TextFile* bodyFile) {
  // The interpreter carries out the redirection into MAIL.IN, making the file afresh.
  common::ChildRun listing;
  // Each path one word, blanks and all: a blank in TEMP must never redirect into another file.
  listing.commandLine = common::CommandLineWord(settings.pgpProgram) + " -kv * " +
                        common::CommandLineWord(settings.keyRingPath) + " > " +
                        common::CommandLineWord(settings.bodyFilePath);
  listing.throughInterpreter = true;
  listing.program = settings.pgpProgram;
  listing.pgpRun = true;
  const int status = common::RunAndReport(run, listing);
  // The child ran, so the redirection made the file.
  run.MadeFile(settings.bodyFilePath);

  platform::TextFile& listed = *bodyFile;
  if (listed.OpenRead(settings.bodyFilePath, platform::ReadCheck::kOwnRegularFile) != 0) {
    common::FatalError(run, common::KelvoMessage::kCannotAccessUserList);
  }
  KeyList list(&run.env());
  if (list.Reserve(kKeyListDelta) != KeyListStatus::kOk) CannotLoad(run);
  const KeyListStatus read = ReadKeyListing(&listed, &list);
  listed.Close();
  if (read != KeyListStatus::kOk) CannotLoad(run);

  // Nothing is reported when the cache cannot be written: the next run's test finds it
  // unusable and lists again. The listing of a PGP that failed may lack keys: it serves this
  // run, but cached it would stand as current until the key ring changes.
  if (status == 0 && !settings.keyCachePathCut) WriteKeyCache(settings.keyCachePath, list);
  return list;
}

}  // namespace

void LoadKeyList(common::Run& run, const common::KelvoSettings& settings,
                 platform::TextFile* bodyFile, KeyList* list) {
  if (!settings.keyCachePathCut && KeyCacheIsCurrent(settings.keyCachePath, settings.keyRingTime)) {
    KeyList cached(&run.env());
    if (ReadKeyCache(settings.keyCachePath, &cached) == 0) {
      *list = std::move(cached);
      return;
    }
  }
  *list = BuildKeyList(run, settings, bodyFile);
}

}  // namespace kelvo
