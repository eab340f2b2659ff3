// The layer's own interpreter: a command line of words, quotes, backslashes and the
// redirections "<", ">" and ">>", run for real. The child gets exactly the words that are
// neither an operator nor its target, by the DOS rules; the redirections are opened left to
// right ("<" reads, ">" makes the file anew, ">>" appends), the last of each direction being
// the child's; one without a target, with an empty one or with a file it cannot open fails the
// run with result 5, and the files opened before it stay as they were made. Targets are
// names of a few letters in a directory of the target's own.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/child.h"

namespace {

enum class Kind { kWord, kInput, kOutput, kAppend };
struct Token {
  Kind kind;
  std::string text;
};

std::vector<Token> ModelTokens(std::string_view text) {
  std::vector<Token> tokens;
  std::string word;
  bool inWord = false, quoted = false;
  size_t backslashes = 0;
  auto endWord = [&] {
    word.append(backslashes, '\\');
    backslashes = 0;
    if (inWord) tokens.push_back({Kind::kWord, word});
    word.clear();
    inWord = false;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      ++backslashes;
      inWord = true;
    } else if (c == '"') {
      word.append(backslashes / 2, '\\');
      if (backslashes % 2 == 1) {
        word += '"';
      } else {
        quoted = !quoted;
      }
      backslashes = 0;
      inWord = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      endWord();
    } else if (!quoted && (c == '<' || c == '>')) {
      endWord();
      if (c == '<') {
        tokens.push_back({Kind::kInput, {}});
      } else if (i + 1 < text.size() && text[i + 1] == '>') {
        tokens.push_back({Kind::kAppend, {}});
        ++i;
      } else {
        tokens.push_back({Kind::kOutput, {}});
      }
    } else {
      word.append(backslashes, '\\');
      backslashes = 0;
      word += c;
      inWord = true;
    }
  }
  endWord();
  return tokens;
}

const char kAlphabet[] = {'a', 'b', ' ', '"', '\\', '<', '>', '\t', 'a', ' '};

std::string RunDirectory() { return fuzz::ScratchPath("run"); }

void EmptyRunDirectory() {
  DIR* dir = opendir(RunDirectory().c_str());
  if (dir == nullptr) abort();
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") unlink((RunDirectory() + "/" + name).c_str());
  }
  closedir(dir);
}

std::map<std::string, std::string> Files() {
  std::map<std::string, std::string> files;
  DIR* dir = opendir(RunDirectory().c_str());
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") files[name] = fuzz::ReadBytes(RunDirectory() + "/" + name).value_or("?");
  }
  closedir(dir);
  return files;
}

std::string Joined(const std::map<std::string, std::string>& files) {
  std::string out;
  for (const auto& [name, bytes] : files) out += "[" + name + "]=\"" + fuzz::Shown(bytes) + "\" ";
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The child's standard input and output, where not redirected, lead nowhere.
  int null = open("/dev/null", O_RDWR);
  dup2(null, 0);
  dup2(null, 1);
  close(null);
  mkdir(RunDirectory().c_str(), 0700);
  if (chdir(RunDirectory().c_str()) != 0) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64) return 0;
  std::string text;
  for (size_t i = 0; i < size; ++i) text += kAlphabet[data[i] % sizeof kAlphabet];
  static const std::string helper = [] {
    std::string path = fuzz::ScratchPath("echo_child");
    std::string built = std::string(KD_FUZZ_BIN_DIR) + "/echo_child";
    std::optional<std::string> bytes = fuzz::ReadBytes(built);
    if (!bytes) abort();
    fuzz::WriteBytes(path, *bytes);
    chmod(path.c_str(), 0755);
    return path;
  }();
  EmptyRunDirectory();
  std::map<std::string, std::string> files = {{"a", "A-old\n"}, {"b", "B-old\n"}};
  for (const auto& [name, bytes] : files) fuzz::WriteBytes(RunDirectory() + "/" + name, bytes);

  const std::string line = helper + " " + text;
  const std::vector<Token> tokens = ModelTokens(line);
  std::vector<std::string> words;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind != Kind::kWord) {
      ++i;
      continue;
    }
    words.push_back(tokens[i].text);
  }
  // The redirections, left to right, on the model's files.
  int wantResult = 0;
  std::optional<std::string> input;
  std::string* output = nullptr;
  bool dosForm = false;
  for (size_t i = 0; i < tokens.size() && wantResult == 0; ++i) {
    if (tokens[i].kind == Kind::kWord) continue;
    if (i + 1 >= tokens.size() || tokens[i + 1].kind != Kind::kWord || tokens[i + 1].text.empty()) {
      wantResult = 5;
      break;
    }
    const std::string& target = tokens[i + 1].text;
    // A name with a backslash is a DOS path, a directory on the way: not modelled here.
    if (target.find('\\') != std::string::npos) dosForm = true;
    if (tokens[i].kind == Kind::kInput) {
      if (files.count(target)) {
        input = files[target];
      } else {
        wantResult = 5;
      }
    } else {
      if (tokens[i].kind == Kind::kOutput) files[target].clear();
      output = &files[target];
    }
    ++i;
  }
  if (words.empty() || words[0] != helper) abort();
  std::string shown;
  for (size_t i = 1; i < words.size(); ++i) shown += "[" + words[i] + "]";
  shown += "\n";
  if (wantResult == 0 && output != nullptr) *output += shown + input.value_or("");

  static const char environment[] = "PATH=/usr/bin:/bin\0\0";
  int status = -1;
  const int result =
      platform::RunChild(line, true, environment, sizeof environment, nullptr, &status);
  if (dosForm) {
    FUZZ_CHECK(result == 0 || result == 5 || result == 3 || result == 2, "result %d", result);
    return 0;
  }
  FUZZ_CHECK(result == wantResult, "\"%s\": result %d, expected %d", fuzz::Shown(text).c_str(),
             result, wantResult);
  if (result == 0) FUZZ_CHECK(status == 0, "\"%s\": exit status %d", fuzz::Shown(text).c_str(), status);
  const std::map<std::string, std::string> got = Files();
  FUZZ_CHECK(got == files, "\"%s\": files %s, expected %s", fuzz::Shown(text).c_str(),
             Joined(got).c_str(), Joined(files).c_str());
  return 0;
}
