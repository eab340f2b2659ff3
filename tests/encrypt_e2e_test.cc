// Kelvo encrypting and signing marked messages of TARMAIL.REP with the key the user picks, run
// as the user runs it with the fake PGP: what replaces a body, what stays plain and is said
// to, and that no failure leaves anything but a whole TARMAIL.REP.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/fake_program.h"
#include "tests/kelvo_tree.h"
#include "tests/test_util.h"

namespace {

using testutil::Header;
using testutil::KelvoTree;
using testutil::Text;
using Strings = std::vector<std::string>;
const std::string& kEnd = testutil::kEndLine;

// What the fake PGP writes for an encryption, and for a signature alone.
const std::string kArmour = fake_program::kPgpArmour;
const std::string kSignedArmour = fake_program::kPgpSignedArmour;

// An encryption with a pass phrase alone: a symmetric session key packet first.
const std::string kSymmetricArmour = Text({"-----BEGIN PGP MESSAGE-----", "",
                                           "jA0EBwMCq83vAQIDBAXSQAFmYWtlcGdwIHN5bW1ldHJpYw==",
                                           "=sYmM", "-----END PGP MESSAGE-----"});

const std::string kListing =
    "pub  1024/AAAAAA 1994/01/01  Ann <ann@example.org>\r\n"
    "pub  1024/BBBBBB 1994/01/01  Smith, John <js@example.org>\r\n"
    "pub  1024/CCCCCC 1994/01/01  Zed <zed@example.org>\r\n";

const std::string kFirst = Text({Header("MAIL", "ann", "one"), "Hello Ann,", kEnd, ""});
const std::string kThird = Text({Header("COM", "zed", "three"), "Bye.", kEnd, ""});

std::string Marked(const std::string& marker) {
  return Text({Header("MAIL", "Smith, John (home)", "two"), "TO: js;", "cc", marker, "Secret text.",
               kEnd, ""});
}

// The second message with PGP's output, `armour`, in place of its body.
std::string SecondReplaced(const std::string& armour) {
  return Text({Header("MAIL", "Smith, John (home)", "two"), "TO: js;", "cc", ""}) + armour +
         Text({kEnd, ""});
}
const std::string kSecondReplaced = SecondReplaced(kArmour);

const Strings kMessages = {"Message NOT encrypted!", "returned exit code",
                           "Encrypted message processed.", "for input.", "Match:"};

std::string Option(const fakepgp::Run& run) {
  for (const std::string& arg : run.args) {
    if (arg == "-sat" || arg == "-eat" || arg == "-seat") return arg;
  }
  return "?";
}

TEST(EncryptE2eTest, ReplacesTheMarkedBodyWithPgpsOutput) {
  struct Case {
    const char* name;
    std::string marker;
    std::string option;
    std::string armour;
  } const cases[] = {
      {"private", "##PRIVATE##", "-eat", kArmour},
      {"signature", "##SIGNATURE##  and more", "-sat", kSignedArmour},
      {"both", "##PRIVATE##\r\n##SIGNATURE##", "-seat", kArmour},
  };
  for (const Case& c : cases) {
    KelvoTree tarno(kListing);
    ASSERT_TRUE(tarno.ok());
    const std::string old = kFirst + Marked(c.marker) + kThird;
    ASSERT_TRUE(tarno.Put("tarno/TARMAIL.BAK", "an older backup"));
    ASSERT_TRUE(tarno.Put("tarno/TARMAIL.REP", old));
    testutil::RunResult run = tarno.Run("", "", "Enter\n");
    ASSERT_TRUE(run.started) << run.err;
    EXPECT_EQ(run.exitCode, 0) << c.name << ": " << run.err;
    EXPECT_EQ(tarno.Bytes("tarno/TARMAIL.REP"), kFirst + SecondReplaced(c.armour) + kThird) << c.name;
    EXPECT_EQ(tarno.Bytes("tarno/TARMAIL.BAK"), old) << c.name;
    EXPECT_EQ(tarno.Files(), (Strings{"HOSTS.DB", "TARMAIL.BAK", "TARMAIL.REP"})) << c.name;
    EXPECT_EQ(tarno.Files("work"), Strings{}) << c.name;
    // The pick opened on the addressee's key, and nothing else was shown.
    EXPECT_EQ(tarno.WindowsShown(kMessages), Strings{"Match:"}) << c.name;
    const Strings screens = tarno.Screens();
    ASSERT_EQ(screens.size(), 1u) << c.name;
    EXPECT_NE(screens[0].find(" Match: Smith, John  "), std::string::npos) << screens[0];

    std::vector<fakepgp::Run> runs = tarno.PgpRuns();
    ASSERT_EQ(runs.size(), 2u) << c.name;  // the listing, then one run for the message
    EXPECT_EQ(Option(runs[1]), c.option) << c.name;
    EXPECT_EQ(runs[1].args[1], tarno.Path("work/MAIL.IN")) << c.name;
    EXPECT_EQ(runs[1].args[2], "0xBBBBBB") << c.name;
  }
}

TEST(EncryptE2eTest, WhatStaysPlainIsWrittenBackAndReported) {
  struct Case {
    const char* name;
    std::string control;  // the fake PGP's
    std::string keys;
    Strings windows;
  } const cases[] = {
      {"Esc in the pick", "", "Esc\n", {"Match:", "Message NOT encrypted!"}},
      {"PGP fails",
       "exit=1\n",
       "Enter\n",
       {"Match:", "returned exit code", "Message NOT encrypted!"}},
      {"PGP writes nothing",
       "encrypt=none\n",
       "Enter\n",
       {"Match:", "for input.", "Message NOT encrypted!"}},
      {"PGP copies the plain text and exits 0",
       "encrypt=@plain.txt\n",
       "Enter\n",
       {"Match:", "Message NOT encrypted!"}},
      {"PGP adds the plain text to its armour",
       "encrypt=@mixed.txt\n",
       "Enter\n",
       {"Match:", "Message NOT encrypted!"}},
      {"an armour that never ends",
       "encrypt=@unended.txt\n",
       "Enter\n",
       {"Match:", "Message NOT encrypted!"}},
      {"an encryption with a pass phrase alone",
       "encrypt=@symmetric.txt\n",
       "Enter\n",
       {"Match:", "Message NOT encrypted!"}},
      {"a signed message in the armour of an encrypted one",
       "encrypt=@signed.txt\n",
       "Enter\n",
       {"Match:", "Message NOT encrypted!"}},
      {"an encrypted block, then a signed one",
       "encrypt=@both.txt\n",
       "Enter\n",
       {"Match:", "Message NOT encrypted!"}},
  };
  for (const Case& c : cases) {
    KelvoTree tarno(kListing);
    ASSERT_TRUE(tarno.ok());
    ASSERT_TRUE(tarno.Put("pgp/plain.txt", "Secret text.\r\n"));
    ASSERT_TRUE(tarno.Put("pgp/mixed.txt", kArmour + "Secret text.\r\n"));
    ASSERT_TRUE(tarno.Put("pgp/unended.txt", "-----BEGIN PGP MESSAGE-----\r\nSecret text.\r\n"));
    ASSERT_TRUE(tarno.Put("pgp/symmetric.txt", kSymmetricArmour));
    ASSERT_TRUE(tarno.Put("pgp/signed.txt", kSignedArmour));
    ASSERT_TRUE(tarno.Put("pgp/both.txt", kArmour + kSignedArmour));
    // A first run leaves a current key cache, so that what the fake does next is for the
    // message alone.
    ASSERT_EQ(tarno.Run().exitCode, 0);
    ASSERT_TRUE(tarno.Control(c.control));
    const std::string old = kFirst + Marked("##PRIVATE##") + kThird;
    ASSERT_TRUE(tarno.Put("tarno/TARMAIL.REP", old));
    testutil::RunResult run = tarno.Run("", "", c.keys);
    ASSERT_TRUE(run.started) << run.err;
    EXPECT_EQ(run.exitCode, 0) << c.name;
    // Nothing was replaced, so the file is left as it was, marker and all, for the next run.
    EXPECT_EQ(tarno.Bytes("tarno/TARMAIL.REP"), old) << c.name;
    EXPECT_EQ(tarno.Files(), (Strings{"HOSTS.DB", "TARMAIL.REP"})) << c.name;
    EXPECT_EQ(tarno.WindowsShown(kMessages), c.windows) << c.name;
    EXPECT_FALSE(tarno.Exists("work/MAIL.PGP")) << c.name;
  }
}

// PGP does what a template that lost its "e" asks, signs and exits 0; its message block reads
// like an encrypted one, but anyone can read the text.
TEST(EncryptE2eTest, ATemplateThatOnlySignsLeavesAPrivateMessagePlain) {
  struct Case {
    const char* name;
    std::string config;
    std::string marker;
  } const cases[] = {
      {"PRIV", "PRIV= %i \"%a\" -u %u -o %o -sat +clearsig=off\r\n", "##PRIVATE##"},
      {"SIGP", "SIGP= %i \"%a\" -u %u -o %o -sat +clearsig=off\r\n",
       "##SIGNATURE##\r\n##PRIVATE##"},
  };
  for (const Case& c : cases) {
    KelvoTree tarno(kListing);
    ASSERT_TRUE(tarno.ok());
    const std::string old = kFirst + Marked(c.marker) + kThird;
    ASSERT_TRUE(tarno.Put("tarno/TARMAIL.REP", old));
    testutil::RunResult run = tarno.Run(c.config, "", "Enter\n");
    ASSERT_TRUE(run.started) << run.err;
    EXPECT_EQ(run.exitCode, 0) << c.name;
    EXPECT_EQ(tarno.Bytes("tarno/TARMAIL.REP"), old) << c.name;
    EXPECT_EQ(tarno.WindowsShown(kMessages), (Strings{"Match:", "Message NOT encrypted!"}))
        << c.name;
    EXPECT_EQ(tarno.Files("work"), Strings{}) << c.name;
    std::vector<fakepgp::Run> runs = tarno.PgpRuns();
    ASSERT_EQ(runs.size(), 2u) << c.name;
    EXPECT_EQ(Option(runs[1]), "-sat") << c.name;
  }
}

TEST(EncryptE2eTest, AMessageLeftPlainGoesBackWithItsMarkersBesideAReplacedOne) {
  KelvoTree tarno(kListing);
  ASSERT_TRUE(tarno.ok());
  const std::string signedOnly =
      Text({Header("MAIL", "Zed", "four"), "Plain line", "##SIGNATURE##", "more", kEnd, ""});
  ASSERT_TRUE(tarno.Put("tarno/TARMAIL.REP", kFirst + Marked("##PRIVATE##") + signedOnly));
  // The first pick is taken, the second left with Esc; DEBUG reports the replaced one.
  testutil::RunResult run = tarno.Run("DEBUG=1\r\nBAK=0\r\n", "", "Enter\nEnter\nEnter\nEsc\n");
  ASSERT_TRUE(run.started) << run.err;
  EXPECT_EQ(
      tarno.Bytes("tarno/TARMAIL.REP"),
      kFirst + kSecondReplaced +
          Text({Header("MAIL", "Zed", "four"), "##SIGNATURE##", "Plain line", "more", kEnd, ""}));
  EXPECT_EQ(tarno.Files(), (Strings{"HOSTS.DB", "TARMAIL.REP"}));
  const Strings debugMessages = {"Message NOT encrypted!", "Plain message processed.",
                                 "Encrypted message processed.", "Command line to PGP", "Match:"};
  EXPECT_EQ(tarno.WindowsShown(debugMessages),
            (Strings{"Plain message processed.", "Match:", "Command line to PGP",
                     "Encrypted message processed.", "Match:", "Message NOT encrypted!"}));
}

TEST(EncryptE2eTest, APathThatCannotBeCutIsNeverRunShortened) {
  KelvoTree tarno(kListing);
  ASSERT_TRUE(tarno.ok());
  const std::string old = kFirst + Marked("##PRIVATE##");
  ASSERT_TRUE(tarno.Put("tarno/TARMAIL.REP", old));
  testutil::RunResult run =
      tarno.Run("PRIV= %i \"%a\" -o %o" + std::string(200, ' ') + "-eat\r\n", "", "Enter\n");
  ASSERT_TRUE(run.started) << run.err;
  EXPECT_EQ(tarno.Bytes("tarno/TARMAIL.REP"), old);
  EXPECT_EQ(tarno.WindowsShown({"Error 87 while calling", "Message NOT encrypted!", "Match:"}),
            (Strings{"Match:", "Error 87 while calling", "Message NOT encrypted!"}));
  EXPECT_EQ(tarno.PgpRuns().size(), 1u);  // the listing alone
}

TEST(EncryptE2eTest, UserIdsWithQuotesAndBackslashesReachPgpAsOneArgument) {
  for (const std::string user : {"Ann \"the Cat\" <a@b>", "DOMAIN\\ann\\"}) {
    KelvoTree tarno(kListing);
    ASSERT_TRUE(tarno.ok());
    ASSERT_TRUE(tarno.Put("tarno/TARMAIL.REP", Marked("##SIGNATURE##")));
    testutil::RunResult run = tarno.Run("USER=" + user + "\r\n", "", "Enter\n");
    ASSERT_TRUE(run.started) << run.err;
    std::vector<fakepgp::Run> runs = tarno.PgpRuns();
    ASSERT_EQ(runs.size(), 2u) << user;
    EXPECT_EQ(runs[1].args,
              (Strings{runs[1].args[0], tarno.Path("work/MAIL.IN"), "0xBBBBBB", "-u", user, "-o",
                       tarno.Path("work/MAIL.PGP"), "-sat", "+clearsig=on"}))
        << user;
  }
}

// With a blank in TEMP and in PGP's directory, and a template that quotes one placeholder and
// not the other, every path reaches PGP as one argument and nothing else is touched.
TEST(EncryptE2eTest, BlanksInTempAndThePgpDirectoryReachPgpAsOneArgument) {
  KelvoTree tarno(kListing);
  ASSERT_TRUE(tarno.ok());
  std::filesystem::create_directories(tarno.Path("pgp dir"));
  std::filesystem::create_directories(tarno.Path("my work"));
  ASSERT_TRUE(fakepgp::Install(tarno.Path("pgp dir")));
  ASSERT_TRUE(tarno.Put("pgp dir/PUBRING.PGP", "ring"));
  ASSERT_TRUE(tarno.Put("pgp dir/listing.txt", kListing));
  ASSERT_TRUE(fakepgp::WriteControl(tarno.Path("pgp dir"), "listing=listing.txt\n"));
  ASSERT_TRUE(tarno.Put("my", "unrelated"));
  ASSERT_TRUE(tarno.Put("tarno/TARMAIL.REP", kFirst + Marked("##PRIVATE##") + kThird));
  const std::string config = "PROG=" + tarno.Path("pgp dir/pgp") +
                             "\r\nTEMP=" + tarno.Path("my work") +
                             "\r\nPRIV= \"%i\" \"%a\" -o %o -eat\r\nBAK=0\r\n";
  ASSERT_TRUE(tarno.Run(config).started);  // lists the keys, and leaves the message for now
  auto before = testutil::SnapshotTree(tarno.Path(""));

  testutil::RunResult run = tarno.Run(config, "", "Enter\n");
  ASSERT_TRUE(run.started) << run.err;
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::vector<fakepgp::Run> runs = fakepgp::ReadLog(tarno.Path("pgp dir"));
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1].args, (Strings{tarno.Path("pgp dir/pgp"), tarno.Path("my work/MAIL.IN"),
                                   "0xBBBBBB", "-o", tarno.Path("my work/MAIL.PGP"), "-eat"}));
  EXPECT_EQ(tarno.Bytes("tarno/TARMAIL.REP"), kFirst + kSecondReplaced + kThird);
  EXPECT_EQ(tarno.Files("my work"), Strings{});
  auto after = testutil::SnapshotTree(tarno.Path(""));
  for (auto* tree : {&before, &after}) {
    for (const char* changed :
         {"tarno/TARMAIL.REP", "pgp dir/fake_pgp.log", "keys.txt", "record.txt"}) {
      tree->erase(changed);
    }
  }
  EXPECT_EQ(after, before);
}

TEST(EncryptE2eTest, LinksPlantedAtTheWorkFilesAreNeverFollowed) {
  KelvoTree tarno(kListing);
  ASSERT_TRUE(tarno.ok());
  ASSERT_TRUE(tarno.Put("victim", "not to be touched"));
  ASSERT_TRUE(tarno.Put("tarno/TARMAIL.REP", Marked("##PRIVATE##")));
  ASSERT_EQ(symlink(tarno.Path("victim").c_str(), tarno.Path("tarno/TARMAIL.R$P").c_str()), 0);
  // A planted MAIL.PGP would be read as PGP's output if it were not removed first; the fake
  // PGP here writes nothing, so only a followed link could give the pass anything to read.
  ASSERT_TRUE(tarno.Put("planted.txt", kArmour));
  ASSERT_EQ(symlink(tarno.Path("planted.txt").c_str(), tarno.Path("work/MAIL.PGP").c_str()), 0);
  ASSERT_TRUE(tarno.Control("encrypt=none\n"));
  testutil::RunResult run = tarno.Run("", "", "Enter\n");
  ASSERT_TRUE(run.started) << run.err;
  EXPECT_EQ(tarno.Bytes("victim"), "not to be touched");
  EXPECT_EQ(tarno.Bytes("planted.txt"), kArmour);
  EXPECT_EQ(tarno.Bytes("tarno/TARMAIL.REP"), Marked("##PRIVATE##"));
  EXPECT_EQ(tarno.WindowsShown(kMessages),
            (Strings{"Match:", "for input.", "Message NOT encrypted!"}));

  // With a PGP that writes its output, the link at TARMAIL.R$P is replaced by the new file.
  ASSERT_EQ(symlink(tarno.Path("victim").c_str(), tarno.Path("tarno/TARMAIL.R$P").c_str()), 0);
  ASSERT_TRUE(tarno.Control(""));
  run = tarno.Run("BAK=0\r\n", "", "Enter\n");
  EXPECT_EQ(tarno.Bytes("victim"), "not to be touched");
  EXPECT_EQ(tarno.Bytes("tarno/TARMAIL.REP"), kSecondReplaced);
  struct stat status;
  ASSERT_EQ(lstat(tarno.Path("tarno/TARMAIL.REP").c_str(), &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
}

// PGP's output is the user's own file: a MAIL.PGP of another user's (as someone sharing TEMP
// could leave while PGP runs; made here by chown, so as root, as CI runs) is taken as no
// output, and the message stays plain.
TEST(EncryptE2eTest, AMailPgpOfAnotherUsersIsNoOutput) {
  if (geteuid() != 0) GTEST_SKIP() << "chown needs root";
  KelvoTree tarno(kListing);
  ASSERT_TRUE(tarno.ok());
  ASSERT_EQ(tarno.Run().exitCode, 0);  // the key cache, so that the hook runs for the message
  ASSERT_TRUE(tarno.Put("pgp/hook.sh", "#!/bin/sh\nchown 65534 '" + tarno.Path("work/MAIL.PGP") +
                                           "'\n"));
  ASSERT_EQ(chmod(tarno.Path("pgp/hook.sh").c_str(), 0755), 0);
  ASSERT_TRUE(tarno.Control("hook=hook.sh\n"));
  ASSERT_TRUE(tarno.Put("tarno/TARMAIL.REP", Marked("##PRIVATE##")));
  testutil::RunResult run = tarno.Run("", "", "Enter\n");
  ASSERT_TRUE(run.started) << run.err;
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(tarno.Bytes("tarno/TARMAIL.REP"), Marked("##PRIVATE##"));
  EXPECT_EQ(tarno.WindowsShown(kMessages),
            (Strings{"Match:", "for input.", "Message NOT encrypted!"}));
  EXPECT_EQ(tarno.Files(), (Strings{"HOSTS.DB", "TARMAIL.REP"}));
}

TEST(EncryptE2eTest, ALowerCaseMailFileIsReplacedInPlaceWithItsPermissions) {
  KelvoTree tarno(kListing);
  ASSERT_TRUE(tarno.ok());
  const std::string old = kFirst + Marked("##PRIVATE##");
  ASSERT_TRUE(tarno.Put("tarno/tarmail.rep", old));
  ASSERT_EQ(chmod(tarno.Path("tarno/tarmail.rep").c_str(), 0640), 0);
  testutil::RunResult run = tarno.Run("", "", "Enter\n");
  ASSERT_TRUE(run.started) << run.err;
  EXPECT_EQ(tarno.Files(), (Strings{"HOSTS.DB", "TARMAIL.BAK", "tarmail.rep"}));
  EXPECT_EQ(tarno.Bytes("tarno/tarmail.rep"), kFirst + kSecondReplaced);
  EXPECT_EQ(tarno.Bytes("tarno/TARMAIL.BAK"), old);
  struct stat status;
  ASSERT_EQ(stat(tarno.Path("tarno/tarmail.rep").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
}

// Killed while PGP runs, or at any rename, link or delete of the finish, or failing any write
// (a full disk): TARMAIL.REP is whole, old or new, and never missing.
TEST(EncryptE2eTest, NoKillOrFailureLosesTheMailFile) {
  KelvoTree tarno(kListing);
  ASSERT_TRUE(tarno.ok());
  const std::string old = kFirst + Marked("##PRIVATE##") + kThird;
  const std::string replaced = kFirst + kSecondReplaced + kThird;
  ASSERT_TRUE(tarno.Put("tarno/TARMAIL.REP", old));
  // A first run that keeps nothing leaves a current key cache, so later runs do the same steps.
  ASSERT_EQ(tarno.Run().exitCode, 0);

  ASSERT_TRUE(tarno.Control("kill_parent=9\n"));
  testutil::RunResult run = tarno.Run("", "", "Enter\n");
  EXPECT_EQ(run.signal, 9);
  EXPECT_EQ(tarno.Bytes("tarno/TARMAIL.REP"), old);
  ASSERT_TRUE(tarno.Control(""));

  int runs = 0;
  for (const char* op : {"write", "sync", "rename", "link", "delete", "close", "create"}) {
    for (const char* how : {"kill", "101"}) {
      for (int nth = 1; nth < 100; ++nth, ++runs) {
        ASSERT_TRUE(tarno.Put("tarno/TARMAIL.REP", old));
        std::filesystem::remove(tarno.Path("tarno/TARMAIL.BAK"));
        const std::string fault = std::string(op) + ":" + std::to_string(nth) + ":" + how;
        run = tarno.Run("", fault, "Enter\n");
        ASSERT_TRUE(run.started) << fault;
        const std::string now = tarno.Bytes("tarno/TARMAIL.REP");
        EXPECT_TRUE(now == old || now == replaced) << fault;
        // A run that got through its finish leaves the old file as the backup.
        if (now == replaced) {
          EXPECT_EQ(tarno.Bytes("tarno/TARMAIL.BAK"), old) << fault;
        }
        // A run that ends on a failure takes its partial work file and the plain text of
        // MAIL.IN with it (a failed delete is the one failure that leaves a file by its nature).
        if (run.signal == 0 && std::string(op) != "delete") {
          EXPECT_FALSE(tarno.Exists("tarno/TARMAIL.R$P")) << fault;
          EXPECT_FALSE(tarno.Exists("work/MAIL.IN")) << fault;
        }
        const bool faultMet = run.signal != 0 || run.exitCode != 0 || now == old;
        if (!faultMet) break;
      }
    }
  }
  EXPECT_GT(runs, 20);
}

// A run that ends on a fatal error, under the strict I/O check or through a message, leaves no
// partial TARMAIL.R$P and no MAIL.IN with the plain text; TARMAIL.REP is as it was.
TEST(EncryptE2eTest, AFatalEndLeavesNoWorkFileBehind) {
  struct Case {
    const char* name;
    const char* fault;
    int exitCode;
    Strings windows;
    Strings files;  // in Tarno's directory
    Strings work;   // in the work directory
  } const cases[] = {
      {"a write of a plain message fails",
       "write:1:101",
       101,
       {},
       {"HOSTS.DB", "TARMAIL.REP"},
       {}},
      // PGP has read MAIL.IN; its output, the cipher text, may stay.
      {"a write of the encrypted message fails",
       "write:6:101",
       0,
       {"Match:", "copying"},
       {"HOSTS.DB", "TARMAIL.REP"},
       {"MAIL.PGP"}},
      // The backup, a second name of the old file, is made before the rename.
      {"the new TARMAIL.REP cannot be put in place",
       "rename:1:5",
       0,
       {"Match:", "rename"},
       {"HOSTS.DB", "TARMAIL.BAK", "TARMAIL.REP"},
       {}},
  };
  for (const Case& c : cases) {
    KelvoTree tarno(kListing);
    ASSERT_TRUE(tarno.ok());
    ASSERT_EQ(tarno.Run().exitCode, 0);  // the key cache, so that the faults meet the pass
    const std::string old = kFirst + Marked("##PRIVATE##") + kThird;
    ASSERT_TRUE(tarno.Put("tarno/TARMAIL.REP", old));
    testutil::RunResult run = tarno.Run("", c.fault, "Enter\n");
    ASSERT_TRUE(run.started) << run.err;
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name << ": " << run.err;
    EXPECT_EQ(tarno.WindowsShown({"Match:", "rename", "copying"}), c.windows) << c.name;
    EXPECT_EQ(tarno.Bytes("tarno/TARMAIL.REP"), old) << c.name;
    EXPECT_EQ(tarno.Files(), c.files) << c.name;
    EXPECT_EQ(tarno.Files("work"), c.work) << c.name;
  }
}

// Whoever can change KELVO.CFG chooses the program that gets the pass phrase (PROG): Kelvo
// refuses such a file before it runs anything, even the key listing. Root reads any file, so
// the test sets modes and owners and checks the decision.
TEST(EncryptE2eTest, AConfigThatOthersCanChangeIsRefusedAndOneWhosePassOthersCanReadIsUsed) {
  const bool root = geteuid() == 0;
  struct Case {
    const char* name;
    mode_t mode;
    uid_t owner;
    gid_t group;
    bool needsRoot;
    std::string pass;  // KELVO.CFG's PASS line
    int message;       // 37 refused, 38 warned, 0 neither
  } const cases[] = {
      {"0666", 0666, 0, 0, false, "PASS=pw\r\n", 37},
      {"0664, a group with another member", 0664, 0, 65534, true, "", 37},
      {"0600, owned by another user", 0600, 65534, 0, true, "PASS=pw\r\n", 37},
      {"0664, the user's private group", 0664, 0, 0, true, "", 0},
      {"0644 with PASS=", 0644, 0, 0, false, "PASS=pw\r\n", 38},
      {"0600 with PASS=", 0600, 0, 0, false, "PASS=pw\r\n", 0},
  };
  for (const Case& c : cases) {
    if (c.needsRoot && !root) continue;
    KelvoTree tarno(kListing);
    ASSERT_TRUE(tarno.ok());
    const std::string config = tarno.Path("bin/KELVO.CFG");
    if (root) {
      tarno.SetConfigFile(c.mode, c.owner, c.group);
    } else {
      tarno.SetConfigFile(c.mode);
    }
    ASSERT_TRUE(tarno.Put("tarno/TARMAIL.REP", kFirst));
    testutil::RunResult run = tarno.Run(c.pass);
    ASSERT_TRUE(run.started) << c.name;
    EXPECT_EQ(run.exitCode, 0) << c.name;
    EXPECT_EQ(tarno.Bytes("tarno/TARMAIL.REP"), kFirst) << c.name;
    const std::vector<fakepgp::Run> runs = tarno.PgpRuns();
    if (c.message == 37) {
      EXPECT_EQ(run.err, "Kelvo Error: KELVO.CFG / " + config +
                             " / can be changed by other users. / Make it writable by you "
                             "alone.\n")
          << c.name;
      EXPECT_EQ(runs.size(), 0u) << c.name;
      continue;
    }
    EXPECT_EQ(run.err, c.message == 38 ? "Kelvo Warning: KELVO.CFG / " + config +
                                             " / holds a pass phrase that others can read.\n"
                                       : "")
        << c.name;
    // The listing ran, with the pass phrase of the file that was used.
    ASSERT_EQ(runs.size(), 1u) << c.name;
    std::string pass;
    EXPECT_EQ(fakepgp::EnvValue(runs[0], "PGPPASS", &pass), !c.pass.empty()) << c.name;
    if (!c.pass.empty()) {
      EXPECT_EQ(pass, "pw") << c.name;
    }
  }
}

}  // namespace
