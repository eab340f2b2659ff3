#ifndef KELVO_MAIL_FILE_TESTING_H_
#define KELVO_MAIL_FILE_TESTING_H_

// For the tests of the pass over a mail file and of its finish: TARMAIL's files in a
// temporary directory, and a run of the code under test in a child, as Kelvo runs unattended.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "gtest/gtest.h"
#include "kelvo/mail_run.h"
#include "platform/test_support.h"

namespace kelvo {

struct ChildOutcome {
  int status = -1;       // the child's wait status
  std::string messages;  // its standard error: one line per message window
};

inline bool ExitedWith(int status, int code) {
  return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

class MailFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    files_.rep = common::MakePath(dir_ / "TARMAIL.REP");
    files_.work = common::MakePath(dir_ / "TARMAIL.R$P");
    files_.bak = common::MakePath(dir_ / "TARMAIL.BAK");
  }

  // Runs `body` in a child with nothing to read from the keyboard, so that its messages go to
  // standard error as in an unattended run. What the child writes there is kept apart from
  // the mail files' directory.
  ChildOutcome RunUnattended(const std::function<void()>& body) {
    const std::string errPath = errDir_ / "stderr.txt";
    ChildOutcome outcome;
    outcome.status = platform::testing_support::RunInChild(
        [&] {
          if (freopen("/dev/null", "r", stdin) == nullptr) _exit(91);
          body();
        },
        errPath);
    outcome.messages = platform::testing_support::ReadFile(errPath).value_or("");
    return outcome;
  }

  platform::testing_support::TempDir dir_;
  platform::testing_support::TempDir errDir_;
  MailFilePaths files_;  // TARMAIL.REP, .R$P and .BAK in dir_
};

}  // namespace kelvo

#endif  // KELVO_MAIL_FILE_TESTING_H_
