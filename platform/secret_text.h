#ifndef PLATFORM_SECRET_TEXT_H_
#define PLATFORM_SECRET_TEXT_H_

#include <string.h>

#include <string>
#include <string_view>
#include <utility>

namespace platform {

// A text that holds a secret (the pass phrase): its bytes are overwritten before its storage
// is given back, by assignment and by destruction, so that freed memory keeps no copy of it.
// Read it as the std::string it is; assign it only through the operators below.
class SecretText : public std::string {
 public:
  SecretText() = default;
  SecretText(std::string_view text) : std::string(text) {}
  SecretText(const char* text) : std::string(text) {}
  // Takes the storage of `text`, so no copy of it stays behind.
  SecretText(std::string&& text) : std::string(std::move(text)) {}
  SecretText(const SecretText& other) : std::string(other) {}
  SecretText(SecretText&& other) noexcept : std::string(std::move(other)) {}
  ~SecretText() { Wipe(); }

  SecretText& operator=(const SecretText& other) {
    if (this != &other) {
      Wipe();
      assign(other);
    }
    return *this;
  }
  SecretText& operator=(SecretText&& other) noexcept {
    // The old storage, wiped, goes with `other`.
    Wipe();
    swap(other);
    return *this;
  }
  SecretText& operator=(std::string_view text) {
    Wipe();
    assign(text);
    return *this;
  }
  SecretText& operator=(const char* text) { return *this = std::string_view(text); }
  SecretText& operator=(const std::string& text) { return *this = std::string_view(text); }
  SecretText& operator=(std::string&& text) {
    Wipe();
    std::string::operator=(std::move(text));
    return *this;
  }

  // Overwrites every byte of the storage and empties the text.
  void Wipe() {
    explicit_bzero(data(), capacity());
    clear();
  }
};

}  // namespace platform

#endif  // PLATFORM_SECRET_TEXT_H_
