/*
 * Runs Show on a small tree in a temporary directory and compares what it reports. The fixture
 * writes a HOSTS.DB with three hosts, and the tests add the forum database and mail files before
 * calling Show. One test pins the whole listing of a healthy tree, in which missing files are no
 * problem; the other damages the forums and puts directories where files belong. Paths on this
 * machine are built from the temporary directory, as its name differs from run to run.
 */
#include "tarnodb/show.h"

#include <filesystem>
#include <string>

#include "common/records.h"
#include "gtest/gtest.h"
#include "tarnodb/report.h"
#include "tarnodb/tree_testing.h"

namespace tarnodb {
namespace {

// Three hosts, the second the active one with its mail in C:\TARNO\MAIL.
class ShowTest : public TarnoTreeTest {
 protected:
  // The base class must go first: it makes the directories and sets DOS_DRIVES, without which Put
  // has no TARNO directory to write into and C: leads nowhere.
  void SetUp() override {
    TarnoTreeTest::SetUp();
    // The active flag is left at its default, off, so the active host is not simply the first
    // record.
    common::HostRecord old;
    old.directory = "C:\\TARNO\\OLD";
    // Byte 81 (hex) is ü in code page 437. The listing is expected to show it in UTF-8, which
    // proves the conversion.
    common::HostRecord anna{true, "Anna M\x81ller", "AM01", "C:\\TARNO\\MAIL", true, "OUT.TXT"};
    // A second record marked active, placed after Anna's, to show that the first one wins and this
    // one gets the note.
    common::HostRecord alsoActive;
    alsoActive.active = true;
    alsoActive.userName = "X";
    Put("TARNO/HOSTS.DB", common::EncodeHostRecord(old) + common::EncodeHostRecord(anna) +
                              common::EncodeHostRecord(alsoActive));
  }
};

TEST_F(ShowTest, ListsTheHostsTheActiveHostsFilesAndItsForums) {
  // Two records of 1024 bytes, which is where the 2048 bytes in the expected listing come from.
  // The second forum is inactive, so no files are listed for it.
  Put("TARNO/MAIL/FORUMS.DB",
      common::EncodeForumRecord({"PROGRAMMING", true, "C:\\TARNO\\MAIL", true, "PROG.OUT"}) +
          common::EncodeForumRecord({"OLD", false, "C:\\TARNO\\MAIL", false, ""}));
  // Written in lower case on purpose: the DOS path asks for TARMAIL.REP, and the listing must find
  // this file and show its real spelling. Its size is 3 bytes: x, CR and LF.
  Put("TARNO/MAIL/tarmail.rep", "x\r\n");
  // The forum's name cut to 8 characters. At 4 bytes the file differs in size from the mail file,
  // so a mix-up of the two would show.
  Put("TARNO/MAIL/PROGRAMM.REP", "yy\r\n");
  Report report;
  Show("C:\\TARNO", &report);
  const std::string at = dir_.path();
  // Compares the full text, so a change to wording, column widths or order in the listing has to
  // be repeated here.
  EXPECT_EQ(report.out,
            "HOSTS.DB  C:\\TARNO\\HOSTS.DB = " + at +
                "/TARNO/HOSTS.DB\n"
                "  host 1  user \"\", account \"\"\n"
                "    directory \"C:\\TARNO\\OLD\", outbox off\n"
                "* host 2  user \"Anna Müller\", account \"AM01\"\n"
                "    directory \"C:\\TARNO\\MAIL\", outbox \"OUT.TXT\"\n"
                "  host 3  user \"X\", account \"\"  (also marked active; not used)\n"
                "    directory \"\", outbox off\n"
                "(* the active host: the first record marked active)\n"
                "\n"
                "The active host, host 2, and the files Kelvo and Dravo use:\n"
                "  TARMAIL.REP  outgoing mail; Kelvo encrypts its marked messages\n"
                "      C:\\TARNO\\MAIL\\TARMAIL.REP  [exists, 3 bytes]\n"
                "      = " +
                at +
                "/TARNO/MAIL/tarmail.rep\n"
                "  TARMAIL.BAK  the outgoing mail before Kelvo's last change (BAK=1)\n"
                "      C:\\TARNO\\MAIL\\TARMAIL.BAK  [missing]\n"
                "      = " +
                at +
                "/TARNO/MAIL/TARMAIL.BAK\n"
                "  TARMAIL.MSG  incoming mail; Dravo's APPEND=Y adds to it\n"
                "      C:\\TARNO\\MAIL\\TARMAIL.MSG  [missing: Dravo's APPEND needs it: create it "
                "empty]\n"
                "      = " +
                at +
                "/TARNO/MAIL/TARMAIL.MSG\n"
                "  FORUMS.DB    the forums, for Kelvo's FORUM=1\n"
                "      C:\\TARNO\\MAIL\\FORUMS.DB  [exists, 2048 bytes]\n"
                "      = " +
                at +
                "/TARNO/MAIL/FORUMS.DB\n"
                "  outbox       copies of the mail Kelvo replaced (OUTBOX=C or B)\n"
                "      C:\\TARNO\\MAIL\\OUT.TXT  [missing: Kelvo creates it]\n"
                "      = " +
                at +
                "/TARNO/MAIL/OUT.TXT\n"
                "  sender       Anna Müller AM01 (in forum outbox copies)\n"
                "\n"
                "FORUMS.DB  C:\\TARNO\\MAIL\\FORUMS.DB\n"
                "  forum 1  \"PROGRAMMING\"  active\n"
                "    directory \"C:\\TARNO\\MAIL\", outbox \"PROG.OUT\"\n"
                "    outgoing     the forum's outgoing file (Kelvo's FORUM=1)\n"
                "        C:\\TARNO\\MAIL\\PROGRAMM.REP  [exists, 4 bytes]\n"
                "        = " +
                at +
                "/TARNO/MAIL/PROGRAMM.REP\n"
                "    backup       its backup (Kelvo's BAK=1)\n"
                "        C:\\TARNO\\MAIL\\PROGRAMM.BAK  [missing]\n"
                "        = " +
                at +
                "/TARNO/MAIL/PROGRAMM.BAK\n"
                "    outbox       copies of what Kelvo replaced (OUTBOX=F or B)\n"
                "        C:\\TARNO\\MAIL\\PROG.OUT  [missing: Kelvo creates it]\n"
                "        = " +
                at +
                "/TARNO/MAIL/PROG.OUT\n"
                "  forum 2  \"OLD\"  inactive: the forum pass skips it\n"
                "    directory \"C:\\TARNO\\MAIL\", outbox off\n");
  // Several files above are missing and one host is marked active needlessly, yet neither counts
  // as a problem.
  EXPECT_EQ(report.err, "");
  EXPECT_FALSE(report.problem);
}

TEST_F(ShowTest, DamagedForumsAndAFileThatIsNoFileAreProblems) {
  // A record of zero bytes is an inactive forum with empty texts. With the one length byte
  // changed, its name is the single fault, and it is reported although the forum is inactive.
  std::string overlong(common::kForumRecordSize, '\0');
  overlong[41] = static_cast<char>(200);  // the name's length byte
  // Forum 1 has no name, and its directory does not exist, though its drive is listed, so its
  // files are just missing. The five letters at the end are too short for a third record.
  Put("TARNO/MAIL/FORUMS.DB",
      common::EncodeForumRecord({"", true, "C:\\Z", false, ""}) + overlong + "abcde");
  // A directory takes the place of the backup file, so the entry exists but is not a plain file.
  std::filesystem::create_directories(dir_.Path("TARNO/MAIL/TARMAIL.BAK"));
  Report report;
  Show("C:\\TARNO", &report);
  // The order is that of the listing: the host's files, then the forums by number, then the tail
  // of the file.
  EXPECT_EQ(
      report.err,
      "tarnodb: TARMAIL.BAK: " + dir_.path() +
          "/TARNO/MAIL/TARMAIL.BAK is not a plain file\n"
          "tarnodb: forum 1: the name is empty, so are its file names\n"
          "tarnodb: forum 2: the name says it holds 200 characters, more than its field's 27; "
          "the bytes after the field are read as part of it\n"
          "tarnodb: FORUMS.DB ends in 5 bytes that are no whole record; Kelvo stops reading "
          "there\n");
  EXPECT_TRUE(report.problem);
  EXPECT_NE(report.out.find("      C:\\TARNO\\MAIL\\TARMAIL.BAK  [not a file]\n"),
            std::string::npos)
      << report.out;
  EXPECT_NE(report.out.find("  forum 1  \"\"  active\n    directory \"C:\\Z\", outbox off\n"
                            "    outgoing     the forum's outgoing file (Kelvo's FORUM=1)\n"
                            "        C:\\Z\\.REP  [missing: nothing to send]\n"),
            std::string::npos)
      << report.out;

  // The file has to go before a directory can take its name.
  std::filesystem::remove(dir_.Path("TARNO/MAIL/FORUMS.DB"));
  std::filesystem::create_directories(dir_.Path("TARNO/MAIL/FORUMS.DB"));
  // A fresh Report, because Report gathers text and the first one still holds the earlier
  // problems.
  Report directory;
  Show("C:\\TARNO", &directory);
  // Searches instead of comparing the whole text, as ShowFile also reports that FORUMS.DB is not a
  // plain file.
  EXPECT_NE(directory.err.find("tarnodb: cannot read C:\\TARNO\\MAIL\\FORUMS.DB: Is a directory\n"),
            std::string::npos)
      << directory.err;
}

}  // namespace
}  // namespace tarnodb
