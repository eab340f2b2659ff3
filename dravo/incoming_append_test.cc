#include "dravo/incoming_append.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/env.h"
#include "common/run.h"
#include "common/settings.h"
#include "gtest/gtest.h"
#include "platform/fault.h"
#include "tests/test_util.h"

namespace dravo {
namespace {

// Messages must end at once and reach standard error, also when the tests are started from a
// terminal: the console sees no terminal on standard input.
const bool kUnattended = [] {
  int devNull = open("/dev/null", O_RDONLY);
  if (devNull >= 0) dup2(devNull, 0);
  unsetenv("TEXTUI_SCRIPT");
  return true;
}();

const char kHeaders[] = "From: Tarno\r\nSubject: secret\r\nDate: today\r\nFourth\r\nBody\r\n";
const char kText[] = "Line 1\r\nLine 2\r\n";
const char kBlock[] = "From: Tarno\r\nSubject: secret\r\nDate: today\r\n\r\nLine 1\r\nLine 2\r\n";

struct AppendCase {
  const char* name;
  std::string incoming;  // TARMAIL.MSG before; "<none>" for no file
  std::string headers;   // MAIL.PGP
  std::string text;      // MAIL.TXT
  std::string expected;  // TARMAIL.MSG after; "<none>" for no file
  // The messages, one a line; "%T", "%P" and "%M" stand for the paths of MAIL.TXT, MAIL.PGP
  // and TARMAIL.MSG.
  std::string messages;
  std::function<void()> faults = nullptr;
};

const std::string kNone = "<none>";

class AppendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    std::filesystem::create_directories(dir_.Path("host"));
    std::filesystem::create_directories(dir_.Path("work"));
    settings_.hostFilePath = dir_.Path("HOSTS.DB");
    settings_.encryptedFilePath = dir_.Path("work/MAIL.PGP");
    settings_.decryptedFilePath = dir_.Path("work/MAIL.TXT");
    settings_.appendMode = true;
    incomingPath_ = dir_.Path("host/TARMAIL.MSG");
  }
  void TearDown() override { platform::ClearFaults(); }

  // Runs the append; gives what it reported, and in `*delivered` what it returned.
  std::string Append(bool* delivered = nullptr) {
    testing::internal::CaptureStderr();
    const bool result = AppendToIncomingMail(run_, settings_);
    platform::ClearFaults();
    if (delivered != nullptr) *delivered = result;
    return testing::internal::GetCapturedStderr();
  }

  std::string Filled(std::string text) const {
    const std::pair<std::string, std::string> marks[] = {{"%T", settings_.decryptedFilePath},
                                                         {"%P", settings_.encryptedFilePath},
                                                         {"%M", incomingPath_}};
    for (const auto& [mark, value] : marks) {
      for (size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, 2, value);
    }
    return text;
  }

  void RunCase(const AppendCase& c) {
    std::filesystem::remove(incomingPath_);
    ASSERT_TRUE(testutil::WriteFile(settings_.hostFilePath,
                                    testutil::HostRecordBytes(true, dir_.Path("host"))));
    if (c.incoming != kNone) {
      ASSERT_TRUE(testutil::WriteFile(incomingPath_, c.incoming));
    }
    ASSERT_TRUE(testutil::WriteFile(settings_.encryptedFilePath, c.headers));
    ASSERT_TRUE(testutil::WriteFile(settings_.decryptedFilePath, c.text));
    if (c.faults) c.faults();
    bool delivered = false;
    EXPECT_EQ(Append(&delivered), Filled(c.messages)) << c.name;
    // Delivered is what the caller deletes MAIL.PGP on: only when nothing was reported.
    EXPECT_EQ(delivered, c.messages.empty()) << c.name;
    std::string after;
    if (c.expected == kNone) {
      EXPECT_FALSE(std::filesystem::exists(incomingPath_)) << c.name;
    } else {
      ASSERT_TRUE(testutil::ReadFileBytes(incomingPath_, &after)) << c.name;
      EXPECT_EQ(after, c.expected) << c.name;
    }
    // Dravo only reads its work files; deleting them is the caller's.
    EXPECT_TRUE(std::filesystem::exists(settings_.encryptedFilePath)) << c.name;
    EXPECT_TRUE(std::filesystem::exists(settings_.decryptedFilePath)) << c.name;
  }

  testutil::TempDir dir_;
  common::DravoSettings settings_;
  std::string incomingPath_;
  common::Env env_;
  common::Run run_{common::Program::kDravo, env_};
};

TEST_F(AppendTest, AppendsHeaderLinesAnEmptyLineAndTheText) {
  const std::string old = "OLD\r\n";
  const std::vector<AppendCase> cases = {
      {"three or more header lines", old, kHeaders, kText, old + kBlock, ""},
      {"first header line empty", old, "\r\nSecond\r\nThird\r\nFourth\r\n", kText,
       old + "Second\r\nThird\r\n\r\n" + kText, ""},
      {"one header line", old, "Only", kText, old + "Only\r\n\r\n" + kText, ""},
      {"MAIL.PGP empty", old, "", kText, old + "\r\n" + kText, ""},
      {"MAIL.TXT empty", old, kHeaders, "",
       old + "From: Tarno\r\nSubject: secret\r\nDate: today\r\n\r\n", ""},
      // A line longer than Tarno's lines goes in as several, nothing of it lost.
      {"a 300-character line", old, "H\r\n", std::string(300, 'a') + "\r\nEnd\r\n",
       old + "H\r\n\r\n" + std::string(255, 'a') + "\r\n" + std::string(45, 'a') + "\r\nEnd\r\n",
       ""},
      {"a 600-character line", old, "H\r\n", std::string(510, 'a') + std::string(90, 'b'),
       old + "H\r\n\r\n" + std::string(255, 'a') + "\r\n" + std::string(255, 'a') + "\r\n" +
           std::string(90, 'b') + "\r\n",
       ""},
      // A 0x1A would end TARMAIL.MSG's text: it is left out, and the text after it goes in.
      {"0x1A inside MAIL.TXT", old, "H\r\n", "Line 1\r\nLi\x1Ane 2\r\n\x1A\x1A\r\nLine 3\r\n",
       old + "H\r\n\r\nLine 1\r\nLine 2\r\nLine 3\r\n", ""},
      {"0x1A at the end of MAIL.TXT", old, "H\r\n", "Line 1\r\n\x1A", old + "H\r\n\r\nLine 1\r\n",
       ""},
      // PGP programs on POSIX may end lines with LF alone; an LF after a CR is still one end.
      {"line feeds only", old, "H\r\n", "a\nb\n" + std::string(300, 'c') + "\n",
       old + "H\r\n\r\na\r\nb\r\n" + std::string(255, 'c') + "\r\n" + std::string(45, 'c') + "\r\n",
       ""},
      {"mixed line ends", old, "H\r\n", "a\r\nb\rc\n\nd", old + "H\r\n\r\na\r\nb\r\nc\r\n\r\nd\r\n",
       ""},
      {"no line break at the end of MAIL.TXT", old, "H\r\n", "Last", old + "H\r\n\r\nLast\r\n", ""},
      {"TARMAIL.MSG ending in 0x1A", "OLD\r\n\x1A", "H\r\n", kText, old + "H\r\n\r\n" + kText, ""},
      {"TARMAIL.MSG without a final line break", "OLD", "H\r\n", kText,
       "OLDH\r\n\r\n" + std::string(kText), ""},
      {"TARMAIL.MSG empty", "", "H\r\n", kText, "H\r\n\r\n" + std::string(kText), ""},
      {"TARMAIL.MSG absent", kNone, kHeaders, kText, kNone,
       "Dravo Error: Unable to append to message file / %M\n"},
  };
  for (const AppendCase& c : cases) RunCase(c);
}

// A failed copy leaves TARMAIL.MSG as it was before the append: half a message would read as
// a whole one.
TEST_F(AppendTest, FailuresStopTheCopyAndLeaveTarmailMsgAsItWas) {
  const std::string old = "OLD\r\n";
  // More text than the file's buffer holds, so that part of it is on the disk at the failure.
  std::string longText;
  for (int i = 0; i < 3000; ++i)
    longText += "A line of the decoded text, long enough to fill up.\r\n";
  // The append opens HOSTS.DB, TARMAIL.MSG, MAIL.PGP and MAIL.TXT in that order, reads one
  // record, then MAIL.PGP's lines, and closes HOSTS.DB, MAIL.PGP, MAIL.TXT and TARMAIL.MSG.
  const std::vector<AppendCase> cases = {
      {"disk full on the third line", old, kHeaders, kText, old,
       "Dravo Error: Error 101 while writing to message file / %T\n",
       [] { platform::InjectFault(platform::FaultOp::kWrite, 3, 101); }},
      {"disk full on a text line", old, kHeaders, kText, old,
       "Dravo Error: Error 101 while writing to message file / %T\n",
       [] { platform::InjectFault(platform::FaultOp::kWrite, 6, 101); }},
      {"disk full after a buffer went out", old, kHeaders, longText, old,
       "Dravo Error: Error 101 while writing to message file / %T\n",
       [] { platform::InjectFault(platform::FaultOp::kWrite, 2500, 101); }},
      {"the end mark's cut stays", old + "\x1A", kHeaders, kText, old,
       "Dravo Error: Error 101 while writing to message file / %T\n",
       [] { platform::InjectFault(platform::FaultOp::kWrite, 5, 101); }},
      {"the disk cannot make the block durable", old, kHeaders, kText, old,
       "Dravo Error: Error 101 while writing to message file / %T\n",
       [] { platform::InjectFault(platform::FaultOp::kSync, 1, 101); }},
      {"closing TARMAIL.MSG fails", old, kHeaders, kText, old + kBlock,
       "Dravo Error: Error 101 while writing to message file / %T\n",
       [] { platform::InjectFault(platform::FaultOp::kClose, 4, 101); }},
      {"a write and the close fail", old, kHeaders, kText, old,
       "Dravo Error: Error 101 while writing to message file / %T\n"
       "Dravo Error: Error 5 while writing to message file / %T\n",
       [] {
         platform::InjectFault(platform::FaultOp::kWrite, 2, 101);
         platform::InjectFault(platform::FaultOp::kClose, 4, 5);
       }},
      {"closing MAIL.PGP and MAIL.TXT fails", old, kHeaders, kText, old + kBlock, "",
       [] {
         platform::InjectFault(platform::FaultOp::kClose, 2, 5);
         platform::InjectFault(platform::FaultOp::kClose, 3, 5);
       }},
      {"MAIL.PGP unreadable at once", old, kHeaders, kText, old,
       "Dravo Error: Error 100 while writing to message file / %T\n",
       [] { platform::InjectFault(platform::FaultOp::kRead, 2, 100); }},
      {"MAIL.PGP unreadable after a line", old, kHeaders, kText,
       old + "From: Tarno\r\n\r\n" + kText, "",
       [] { platform::InjectFault(platform::FaultOp::kRead, 3, 100); }},
      {"MAIL.TXT unreadable", old, kHeaders, kText, old,
       "Dravo Error: Error 100 while writing to message file / %T\n",
       [] { platform::InjectFault(platform::FaultOp::kRead, 6, 100); }},
      {"MAIL.PGP cannot be opened", old, kHeaders, kText, old,
       "Dravo Error: Unable to access temporary message file / %P\n",
       [] { platform::InjectFault(platform::FaultOp::kOpen, 3, 5); }},
      {"MAIL.TXT cannot be opened", old, kHeaders, kText, old,
       "Dravo Error: Unable to access decrypted message file / %T\n",
       [] { platform::InjectFault(platform::FaultOp::kOpen, 4, 5); }},
      {"TARMAIL.MSG cannot be opened", old, kHeaders, kText, old,
       "Dravo Error: Unable to append to message file / %M\n",
       [] { platform::InjectFault(platform::FaultOp::kOpen, 2, 5); }},
  };
  for (const AppendCase& c : cases) RunCase(c);
}

// A work file reached through a link is no file of the run's: a link planted in a shared
// directory would have Dravo append whatever it points to.
TEST_F(AppendTest, AWorkFileThatIsALinkIsNotRead) {
  const std::string old = "OLD\r\n";
  ASSERT_TRUE(testutil::WriteFile(dir_.Path("elsewhere"), kText));
  for (bool linkIsText : {true, false}) {
    const std::string& linked =
        linkIsText ? settings_.decryptedFilePath : settings_.encryptedFilePath;
    SCOPED_TRACE(linked);
    ASSERT_TRUE(testutil::WriteFile(settings_.hostFilePath,
                                         testutil::HostRecordBytes(true, dir_.Path("host"))));
    ASSERT_TRUE(testutil::WriteFile(incomingPath_, old));
    ASSERT_TRUE(testutil::WriteFile(settings_.encryptedFilePath, kHeaders));
    ASSERT_TRUE(testutil::WriteFile(settings_.decryptedFilePath, kText));
    std::filesystem::remove(linked);
    std::filesystem::create_symlink(dir_.Path("elsewhere"), linked);
    bool delivered = true;
    EXPECT_EQ(Append(&delivered),
              Filled(linkIsText ? "Dravo Error: Unable to access decrypted message file / %T\n"
                                : "Dravo Error: Unable to access temporary message file / %P\n"));
    EXPECT_FALSE(delivered);
    std::string after;
    ASSERT_TRUE(testutil::ReadFileBytes(incomingPath_, &after));
    EXPECT_EQ(after, old);
    std::filesystem::remove(linked);
  }
}

TEST_F(AppendTest, WithoutAnActiveHostNothingIsWrittenAndTheUserIsTold) {
  ASSERT_TRUE(testutil::WriteFile(
      settings_.hostFilePath,
      testutil::HostRecordBytes(false, dir_.Path("host")) + std::string(100, '\1')));
  ASSERT_TRUE(testutil::WriteFile(incomingPath_, "OLD\r\n\x1A"));
  ASSERT_TRUE(testutil::WriteFile(settings_.encryptedFilePath, kHeaders));
  ASSERT_TRUE(testutil::WriteFile(settings_.decryptedFilePath, kText));
  bool delivered = true;
  EXPECT_EQ(Append(&delivered),
            "Dravo Error: Tarno host file / " + settings_.hostFilePath + " / is not accessible.\n");
  EXPECT_FALSE(delivered);
  std::string after;
  ASSERT_TRUE(testutil::ReadFileBytes(incomingPath_, &after));
  EXPECT_EQ(after, "OLD\r\n\x1A");
}

TEST_F(AppendTest, AnIncomingPathThatWouldBeCutIsNeverOpened) {
  // The host directory and its backslash take 73 characters, so the TARMAIL.MSG path ends
  // cut as ".../TARMAI": a file of that name must stay as it is, end-of-text mark and all.
  std::string host = dir_.path() + "/" + std::string(72 - dir_.path().size() - 1, 'h');
  ASSERT_EQ(host.size(), 72u);
  std::filesystem::create_directories(host);
  std::string cutName = host + "/TARMAI";
  ASSERT_TRUE(testutil::WriteFile(cutName, "x\x1A"));
  ASSERT_TRUE(testutil::WriteFile(settings_.hostFilePath, testutil::HostRecordBytes(true, host)));
  ASSERT_TRUE(testutil::WriteFile(settings_.encryptedFilePath, kHeaders));
  ASSERT_TRUE(testutil::WriteFile(settings_.decryptedFilePath, kText));
  // The window cuts a last line of 79 characters after its 69th.
  EXPECT_EQ(Append(), "Dravo Error: Unable to append to message file / " + cutName.substr(0, 69) +
                          " / " + cutName.substr(69) + "\n");
  std::string after;
  ASSERT_TRUE(testutil::ReadFileBytes(cutName, &after));
  EXPECT_EQ(after, "x\x1A");
}

TEST_F(AppendTest, AHostsDbThatCannotBeOpenedEndsTheRun) {
  // Missing here: ResolvePaths found it, but it went before the append.
  ASSERT_TRUE(testutil::WriteFile(settings_.decryptedFilePath, kText));
  EXPECT_EXIT(AppendToIncomingMail(run_, settings_), testing::ExitedWithCode(0),
              "Dravo Error: Tarno host file / .*HOSTS.DB / is not accessible.");
}

TEST(ReportAppendErrorTest, ShowsTheCodeAsASixteenBitNumber) {
  common::DravoSettings settings;
  settings.decryptedFilePath = "C:\\WORK\\MAIL.TXT";
  common::Env env;
  common::Run run(common::Program::kDravo, env);
  testing::internal::CaptureStderr();
  ReportAppendError(run, settings, 101);
  ReportAppendError(run, settings, 65535);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Dravo Error: Error 101 while writing to message file / C:\\WORK\\MAIL.TXT\n"
            "Dravo Error: Error -1 while writing to message file / C:\\WORK\\MAIL.TXT\n");
}

}  // namespace
}  // namespace dravo
