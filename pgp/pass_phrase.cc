/*
 * Moves the pass phrase from the environment into pages of its own and wipes both places when they
 * are done with. TakeFromEnvironment walks the raw environment, copies and overwrites, and only
 * then removes the variable, since the entries could no longer be found there afterwards. Each
 * mapping has one owner, and moving hands it on.
 */
#include "pgp/pass_phrase.h"

#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

extern char** environ;

namespace pgp {

PassPhrase::PassPhrase(const char* value, size_t size) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // Rounds up to whole pages, with at least one byte to spare: with 4096-byte pages, 10 bytes take
  // one page and 4096 bytes take two.
  const size_t length = (size / page + 1) * page;
  void* memory = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // The object then stays empty.
  if (memory == MAP_FAILED) return;
  // Best effort: a pass phrase in swap or in a core file would be written to disk.
  (void)mlock(memory, length);
  (void)madvise(memory, length, MADV_DONTDUMP);
  data_ = static_cast<char*>(memory);
  mapped_ = length;
  memcpy(data_, value, size);
  size_ = size;
}

PassPhrase::~PassPhrase() { Release(); }

// The source is left with a null pointer, so its destructor releases nothing.
PassPhrase::PassPhrase(PassPhrase&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

PassPhrase& PassPhrase::operator=(PassPhrase&& other) noexcept {
  // Without this test a self-move would wipe and unmap the very phrase being kept.
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
  }
  return *this;
}

void PassPhrase::Release() {
  if (data_ == nullptr) return;
  // Wiped while still locked, so the plain text is gone before the pages may be swapped.
  explicit_bzero(data_, mapped_);
  munlock(data_, mapped_);
  munmap(data_, mapped_);
  data_ = nullptr;
  size_ = 0;
  mapped_ = 0;
}

PassPhrase PassPhrase::TakeFromEnvironment() {
  static constexpr char kPrefix[] = "PGPPASS=";
  static constexpr size_t kPrefixLength = sizeof kPrefix - 1;
  PassPhrase taken;
  // Every entry is wiped, not just the first: getenv and a child could each see another.
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (strncmp(*entry, kPrefix, kPrefixLength) != 0) continue;
    char* value = *entry + kPrefixLength;
    const size_t size = strlen(value);
    // The first value that is not empty is kept; later ones are only wiped.
    if (taken.data_ == nullptr && size > 0) taken = PassPhrase(value, size);
    explicit_bzero(value, size);
  }
  while (getenv("PGPPASS") != nullptr) unsetenv("PGPPASS");
  return taken;
}

}  // namespace pgp
