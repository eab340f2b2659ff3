// The environment block's operations against a model, a list of "NAME=value" strings: after
// any sequence of sets, removals and copies the block holds exactly the model's strings, in
// order, then zeros; a set fails, changing nothing, exactly when it does not fit; a look-up
// gives the first string that begins with the upper-cased name and "=".

#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "common/env.h"
#include "common/env_block.h"
#include "common/upper_case.h"
#include "fuzz/fuzz_support.h"

namespace {

using Model = std::vector<std::string>;

size_t Used(const Model& model) {
  size_t used = 0;
  for (const std::string& s : model) used += s.size() + 1;
  return used;
}

std::string Bytes(const Model& model, size_t size) {
  std::string out;
  for (const std::string& s : model) out += s + '\0';
  out.resize(size, '\0');
  return out;
}

std::string Key(std::string_view name, bool keepEquals) {
  std::string key = common::UpperCased(name);
  if (!keepEquals || key.empty() || key.back() != '=') key += '=';
  return key;
}

// Names and values of a few letters, so that they collide; never a zero byte, which no
// string of a block can hold.
std::string Word(FuzzedDataProvider& in, size_t most) {
  std::string out = in.ConsumeRandomLengthString(most);
  for (char& c : out) {
    if (c == '\0') c = 'a';
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const size_t blockSize = in.ConsumeIntegralInRange<size_t>(1, 300);
  common::Env env;
  common::EnvBlock block = common::AllocateEnvironment(env, blockSize);
  FUZZ_CHECK(!block.empty(), "no block");
  Model model;
  while (in.remaining_bytes() > 0) {
    const int op = in.ConsumeIntegralInRange(0, 3);
    if (op == 0 || op == 1) {
      const std::string name = Word(in, 6);
      const std::string value = op == 1 ? "" : Word(in, 40);
      bool want = !name.empty();
      Model next = model;
      if (want) {
        const std::string key = Key(name, true);
        for (size_t i = 0; i < next.size(); ++i) {
          if (next[i].starts_with(key)) {
            next.erase(next.begin() + static_cast<std::ptrdiff_t>(i));
            break;
          }
        }
        if (!value.empty()) next.push_back(key + value);
        if (!value.empty() && Used(next) + 1 > block.size) want = false;
      }
      const bool got = common::SetEnvironmentString(block, name, value);
      FUZZ_CHECK(got == want, "set \"%s\" to \"%s\": %d, expected %d", fuzz::Shown(name).c_str(),
                 fuzz::Shown(value).c_str(), got, want);
      if (got) model = next;
    } else if (op == 2) {
      const std::string name = Word(in, 6);
      std::string want;
      const std::string key = Key(name, false);
      for (const std::string& s : model) {
        if (s.starts_with(key)) {
          want = s.substr(key.size(), 255);
          break;
        }
      }
      FUZZ_CHECK(common::GetEnvironmentString(block, name) == want, "get \"%s\"",
                 fuzz::Shown(name).c_str());
    } else {
      // A copy into a block of another size: all of it when it fits.
      const size_t size2 = in.ConsumeIntegralInRange<size_t>(Used(model) + 1, 320);
      common::EnvBlock copy = common::AllocateEnvironment(env, size2);
      common::CopyEnvironment(block, copy);
      FUZZ_CHECK(std::string(copy.location, copy.size) == Bytes(model, size2), "copy differs");
      common::ReleaseEnvironment(&block);
      block = copy;
    }
    FUZZ_CHECK(std::string(block.location, block.size) == Bytes(model, block.size),
               "the block differs from the model");
    FUZZ_CHECK(common::EnvironmentFree(block) == block.size - Used(model) - 1, "free bytes");
  }
  common::ReleaseEnvironment(&block);
  return 0;
}
