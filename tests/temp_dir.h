#ifndef TESTS_TEMP_DIR_H_
#define TESTS_TEMP_DIR_H_

// The one temporary directory of every test program.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace testsupport {

// A new directory under /tmp (mkdtemp), removed with everything in it when the object goes
// (links are removed, never followed). path() is empty when it could not be made; tests
// ASSERT_TRUE(dir.ok()).
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/kd_test_XXXXXX";
    if (mkdtemp(pattern) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  // path() + "/" + name.
  std::string Path(std::string_view name) const { return path_ + "/" + std::string(name); }
  std::string operator/(std::string_view name) const { return Path(name); }

 private:
  std::string path_;
};

}  // namespace testsupport

#endif  // TESTS_TEMP_DIR_H_
