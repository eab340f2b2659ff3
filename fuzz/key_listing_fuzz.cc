// PGP's key listing read into the key list: the entries, in the order that inserting the
// "pub" lines one by one gives (by user id, equal ones in the reverse of their listing order),
// key id from column 11, user id from column 30; KeyList::Insert agrees with a plain model of
// that insertion, and the list written to KELVO.STM reads back the same.

#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/text_model.h"
#include "kelvo/key_cache.h"
#include "kelvo/key_list.h"
#include "platform/text_file.h"

namespace {

using Entry = std::pair<std::string, std::string>;  // user id, key id

std::vector<Entry> Entries(const kelvo::KeyList& list) {
  std::vector<Entry> entries;
  for (int i = 0; i < list.count(); ++i) {
    kelvo::KeyEntry e = list.At(i);
    entries.emplace_back(std::string(e.userId), std::string(e.keyId));
  }
  return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<Entry> model;
  kelvo::KeyList inserted;
  for (const std::string& line : fuzz::DosLines(bytes)) {
    if (!line.starts_with("pub")) continue;
    Entry entry{line.size() > 29 ? line.substr(29) : "", line.size() > 10 ? line.substr(10, 6) : ""};
    size_t at = 0;
    while (at < model.size() && kelvo::CompareUserIds(model[at].first, entry.first) < 0) ++at;
    model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), entry);
    FUZZ_CHECK(inserted.Insert(kelvo::MakeKeyEntry(entry.first, entry.second)) ==
                   kelvo::KeyListStatus::kOk,
               "insert failed");
  }
  FUZZ_CHECK(Entries(inserted) == model, "Insert differs from the model");

  const std::string path = fuzz::ScratchPath("listing.txt");
  fuzz::WriteBytes(path, bytes);
  platform::TextFile listing;
  FUZZ_CHECK(listing.OpenRead(path) == 0, "cannot open the listing");
  kelvo::KeyList read;
  FUZZ_CHECK(kelvo::ReadKeyListing(&listing, &read) == kelvo::KeyListStatus::kOk, "read failed");
  listing.Close();
  const std::vector<Entry> got = Entries(read);
  FUZZ_CHECK(got == model, "listing order differs from one-by-one insertion (%zu entries)",
             model.size());
  FUZZ_CHECK(read.InOrder(), "list out of order");
  FUZZ_CHECK(read.count() <= read.limit() && read.limit() % kelvo::kKeyListDelta == 0,
             "limit %d for %d entries", read.limit(), read.count());

  const std::string cache = fuzz::ScratchPath("KELVO.STM");
  FUZZ_CHECK(kelvo::WriteKeyCache(cache, read) == 0, "cannot write the cache");
  kelvo::KeyList back;
  FUZZ_CHECK(kelvo::ReadKeyCache(cache, &back) == 0, "the cache written does not read back");
  FUZZ_CHECK(Entries(back) == model && back.limit() == read.limit() &&
                 back.delta() == read.delta(),
             "the cache read back differs");
  return 0;
}
