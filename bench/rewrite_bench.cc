// Times Kelvo's whole run over a large TARMAIL.REP of unmarked messages against `cat FILE >
// OUT` of the same file, and reports the peak memory of the Kelvo process.
//
//   rewrite_bench [DIRECTORY [RUNS]]
//
// DIRECTORY (default /tmp) gets a temporary tree: the installed kelvo with KELVO.CFG, a
// stand-in PGP (a shell script that prints one key) with PUBRING.PGP, HOSTS.DB and the mail
// files. Two warm-up runs come first: the first has PGP list the keys, so that the timed runs
// find a current KELVO.STM and run no child at all. Each size is timed RUNS times (default 5),
// Kelvo and cat taking turns; the medians and their ratio are printed. OUT is removed before
// each cat, so both write a new file of the same size.

#include <fcntl.h>
#include <ftw.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Timed {
  double seconds = 0;
  long maxRssKb = 0;
  int status = -1;
};

// Runs `argv` with standard input from /dev/null and standard output into `outPath` (or
// /dev/null), with exactly `env`; times it and reads its peak memory.
Timed RunTimed(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::string& outPath = "/dev/null") {
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  Timed timed;
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  struct rusage usage {};
  if (pid < 0 || wait4(pid, &timed.status, 0, &usage) != pid) return timed;
  timed.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  timed.maxRssKb = usage.ru_maxrss;
  return timed;
}

bool WriteFile(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out) && chmod(path.c_str(), mode) == 0;
}

bool CopyProgram(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return in.good() || in.eof() ? WriteFile(to, bytes, 0755) : false;
}

off_t FileSize(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 ? status.st_size : -1;
}

// An outgoing file of `count` unmarked messages of about 1,000 bytes each.
bool WriteMailFile(const std::string& path, int count) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::string bodyLine =
      "The quick brown fox jumps over the lazy dog, and the dog does not mind.\r\n";
  std::string message;
  for (int i = 0; i < count; ++i) {
    message.clear();
    message += "\xB3MAIL\xB3\xB3User " + std::to_string(i) + "\xB3Subject of message " +
               std::to_string(i) + "\xB3\r\n";
    if (i % 4 == 0) message += "TO: someone@example.org;\r\nother@example.org\r\n";
    for (int line = 0; line < 12; ++line) message += bodyLine;
    message +=
        "\r\n-- \r\nSent with Tarno\r\n\xCC"
        "EOM\xB9\r\n\r\n";
    out.write(message.data(), static_cast<std::streamsize>(message.size()));
  }
  out.close();
  return static_cast<bool>(out);
}

std::string HostRecord(const std::string& directory) {
  std::string record(768, '\0');
  record[0] = 1;
  record[256] = static_cast<char>(directory.size());
  record.replace(257, directory.size(), directory);
  return record;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void RemoveTree(const std::string& path) {
  nftw(
      path.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); },
      16, FTW_DEPTH | FTW_PHYS);
}

struct Figures {
  int messages = 0;
  double megabytes = 0;
  double kelvo = 0, cat = 0;
  long maxRssKb = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string base = argc > 1 ? argv[1] : "/tmp";
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const std::string kelvoBuilt = std::string(KD_BIN_DIR) + "/kelvo";

  std::string pattern = base + "/rewrite_bench_XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror(("cannot make a directory in " + base).c_str());
    return 1;
  }
  const std::string root = pattern;
  for (const char* sub : {"/bin", "/pgp", "/tarno", "/work"}) mkdir((root + sub).c_str(), 0700);
  const std::string kelvo = root + "/bin/kelvo";
  const std::string rep = root + "/tarno/TARMAIL.REP";
  const std::string out = root + "/OUT";
  bool ready =
      (link(kelvoBuilt.c_str(), kelvo.c_str()) == 0 || CopyProgram(kelvoBuilt, kelvo)) &&
      WriteFile(
          root + "/pgp/pgp",
          "#!/bin/sh\nprintf 'pub  1024/ABCDEF 1994/01/01  Bench <bench@example.org>\\r\\n'\n",
          0755) &&
      WriteFile(root + "/pgp/PUBRING.PGP", "ring") &&
      WriteFile(root + "/tarno/HOSTS.DB", HostRecord(root + "/tarno")) &&
      WriteFile(root + "/bin/KELVO.CFG",
                "PROG=" + root + "/pgp/pgp\r\nTARNO=" + root + "/tarno\r\n");
  if (!ready || (root + "/tarno/TARMAIL.R$P").size() > 79) {
    std::fprintf(stderr,
                 "cannot lay out %s (is kelvo built at %s? paths must stay within 79 characters)\n",
                 root.c_str(), kelvoBuilt.c_str());
    RemoveTree(root);
    return 1;
  }
  const std::vector<std::string> env = {"PATH=/usr/bin:/bin", "TEMP=" + root + "/work"};
  const std::vector<std::string> kelvoArgs = {kelvo, "x"};
  const std::vector<std::string> catArgs = {"/bin/cat", rep};

  std::printf("rewrite_bench in %s, %d runs each, medians\n", root.c_str(), runs);
  std::vector<Figures> all;
  for (int count : {10000, 100000}) {
    // The mail file, its work file and OUT lie side by side, plus room to spare.
    struct statvfs disk;
    const double needed = count * 1100.0 * 3.5;
    if (statvfs(root.c_str(), &disk) == 0 &&
        static_cast<double>(disk.f_bavail) * static_cast<double>(disk.f_frsize) < needed) {
      std::printf("%7d messages: skipped, %.0f MB free on the disk, %.0f MB needed\n", count,
                  static_cast<double>(disk.f_bavail) * disk.f_frsize / 1e6, needed / 1e6);
      continue;
    }
    if (!WriteMailFile(rep, count)) {
      std::fprintf(stderr, "cannot write %s\n", rep.c_str());
      break;
    }
    const off_t size = FileSize(rep);
    Figures figures;
    figures.messages = count;
    figures.megabytes = static_cast<double>(size) / 1e6;
    // Warm-up: the key cache, and the file in the page cache for both.
    for (int i = 0; i < 2; ++i) RunTimed(kelvoArgs, env);
    RunTimed(catArgs, env, out);
    std::vector<double> kelvoTimes, catTimes;
    bool sound = true;
    for (int r = 0; r < runs; ++r) {
      unlink(out.c_str());
      Timed cat = RunTimed(catArgs, env, out);
      Timed run = RunTimed(kelvoArgs, env);
      sound = sound && WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0 &&
              WIFEXITED(cat.status) && WEXITSTATUS(cat.status) == 0 && FileSize(out) == size &&
              FileSize(rep) == size && FileSize(root + "/tarno/TARMAIL.R$P") < 0;
      catTimes.push_back(cat.seconds);
      kelvoTimes.push_back(run.seconds);
      figures.maxRssKb = std::max(figures.maxRssKb, run.maxRssKb);
    }
    if (!sound) {
      std::fprintf(stderr, "%d messages: a run failed or left the files changed\n", count);
      RemoveTree(root);
      return 1;
    }
    figures.kelvo = Median(kelvoTimes);
    figures.cat = Median(catTimes);
    std::printf(
        "%7d messages, %6.1f MB: kelvo %8.1f ms, cat %7.1f ms, ratio %.2f, "
        "kelvo peak memory %.1f MB\n",
        count, figures.megabytes, figures.kelvo * 1e3, figures.cat * 1e3,
        figures.kelvo / figures.cat, figures.maxRssKb / 1024.0);
    all.push_back(figures);
    unlink(out.c_str());
  }
  if (all.size() == 2) {
    std::printf("growth from %d to %d messages: kelvo x%.2f, cat x%.2f, file x%.2f\n",
                all[0].messages, all[1].messages, all[1].kelvo / all[0].kelvo,
                all[1].cat / all[0].cat, all[1].megabytes / all[0].megabytes);
  }
  RemoveTree(root);
  return 0;
}
