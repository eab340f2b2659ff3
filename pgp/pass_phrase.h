#ifndef PGP_PASS_PHRASE_H_
#define PGP_PASS_PHRASE_H_

#include <cstddef>
#include <string_view>

namespace pgp {

// The pass phrase, held in memory of its own that is kept out of swap where the system allows
// and wiped when the object goes. It is never copied into other strings.
class PassPhrase {
 public:
  PassPhrase() = default;
  ~PassPhrase();
  PassPhrase(PassPhrase&& other) noexcept;
  PassPhrase& operator=(PassPhrase&& other) noexcept;
  PassPhrase(const PassPhrase&) = delete;
  PassPhrase& operator=(const PassPhrase&) = delete;

  // Takes PGPPASS out of this process's environment: copies its value, overwrites the value's
  // bytes where they lie (so that /proc/PID/environ no longer shows it) and removes the
  // variable, so that no child (gpg, and through it a long-lived gpg-agent) inherits it. Call
  // before anything starts a child. An absent or empty PGPPASS gives an empty pass phrase.
  static PassPhrase TakeFromEnvironment();

  bool empty() const { return size_ == 0; }
  std::string_view view() const { return std::string_view(data_, size_); }

 private:
  PassPhrase(const char* value, size_t size);
  void Release();

  char* data_ = nullptr;
  size_t size_ = 0;
  size_t mapped_ = 0;
};

}  // namespace pgp

#endif  // PGP_PASS_PHRASE_H_
