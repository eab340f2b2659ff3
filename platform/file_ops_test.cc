#include "platform/file_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <set>
#include <string>

#include "gtest/gtest.h"
#include "platform/binary_file.h"
#include "platform/dos_error.h"
#include "platform/fault.h"
#include "platform/test_support.h"
#include "platform/text_file.h"

namespace platform {
namespace {

using testing_support::FaultsCleared;
using testing_support::ReadFile;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFile;

// A set, so that a comparison does not depend on the order readdir gives. A directory that cannot
// be opened looks like an empty one, which still fails a test that expects names in it.
std::set<std::string> Entries(const std::string& directory) {
  std::set<std::string> names;
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return names;
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  closedir(dir);
  return names;
}

// The order of the members matters: `drives` is built from the path of `dir`, and `env` from the
// text of `drives`, and members are initialised in the order declared. C: is the sole drive
// mapped, so the tests use E: for a drive that does not exist.
class FileOpsTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string drives = "C=" + dir.path();
  ScopedEnv env{"DOS_DRIVES", drives.c_str()};
  FaultsCleared cleared;
};

// The target is asked for as TARMAIL.REP while the disk holds tarmail.rep. The lower-case entry
// must take the new content and keep its spelling; a rename to the literal upper-case name would
// leave two entries in the set.
TEST_F(FileOpsTest, RenameReplacesTheEntryThatMatchedWithoutATwin) {
  WriteFile(dir / "tarmail.rep", "old");
  WriteFile(dir / "TARMAIL.R$P", "new");
  ASSERT_EQ(RenameFile("C:\\TARMAIL.R$P", "C:\\TARMAIL.REP"), kOk);
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"tarmail.rep"}));
  EXPECT_EQ(ReadFile(dir / "tarmail.rep"), "new");

  // A missing source is a file not found, while a missing target directory or an unmapped drive is
  // a path not found.
  EXPECT_EQ(RenameFile("C:\\MISSING", "C:\\X"), kFileNotFound);
  EXPECT_EQ(RenameFile("C:\\TARMAIL.REP", "C:\\NODIR\\X"), kPathNotFound);
  EXPECT_EQ(RenameFile("E:\\TARMAIL.REP", "C:\\X"), kPathNotFound);
  // The fault stands in for a refusal by the system; the source must still be there with its
  // content afterwards.
  InjectFault(FaultOp::kRename, 1, kAccessDenied);
  EXPECT_EQ(RenameFile("C:\\TARMAIL.REP", "C:\\X"), kAccessDenied);
  EXPECT_EQ(ReadFile(dir / "tarmail.rep"), "new");
}

TEST_F(FileOpsTest, DeleteRemovesALinkNotItsTarget) {
  WriteFile(dir / "target", "keep");
  ASSERT_EQ(symlink((dir / "target").c_str(), (dir / "mail.pgp").c_str()), 0);
  EXPECT_EQ(DeleteFile("C:\\MAIL.PGP"), kOk);
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"target"}));
  // The target is still there under its own name, so this failure shows that the link itself went.
  EXPECT_EQ(DeleteFile("C:\\MAIL.PGP"), kFileNotFound);
  InjectFault(FaultOp::kDelete, 1, kAccessDenied);
  EXPECT_EQ(DeleteFile(dir / "target"), kAccessDenied);
  EXPECT_EQ(ReadFile(dir / "target"), "keep");
}

TEST_F(FileOpsTest, LinkGivesASecondName) {
  // No entry matches TARMAIL.BAK yet, so the new name is made in the case given, which is why the
  // stat below looks for it in capitals.
  WriteFile(dir / "tarmail.rep", "mail");
  ASSERT_EQ(LinkFile("C:\\TARMAIL.REP", "C:\\TARMAIL.BAK"), kOk);
  struct stat first, second;
  ASSERT_EQ(stat((dir / "tarmail.rep").c_str(), &first), 0);
  ASSERT_EQ(stat((dir / "TARMAIL.BAK").c_str(), &second), 0);
  // Both names lie in one directory and so on one device, where an equal inode number means the
  // same file.
  EXPECT_EQ(first.st_ino, second.st_ino);
  // Unlike RenameFile, LinkFile must not replace an entry. The lower-case spelling matches
  // TARMAIL.BAK, so a name that differs in case alone counts as taken.
  EXPECT_EQ(LinkFile("C:\\TARMAIL.REP", "C:\\tarmail.bak"), kAccessDenied) << "name taken";
  EXPECT_EQ(LinkFile("C:\\TARMAIL.REP", "C:\\NODIR\\X"), kPathNotFound);
  EXPECT_EQ(LinkFile("C:\\MISSING", "C:\\X"), kFileNotFound);
  // One temporary directory does not span two devices, so this error has to be injected.
  InjectFault(FaultOp::kLink, 1, kNotSameDevice);
  EXPECT_EQ(LinkFile("C:\\TARMAIL.REP", "C:\\OTHER"), kNotSameDevice);
}

TEST_F(FileOpsTest, CopyKeepsBytesAndPermissions) {
  // Large enough that the copy takes more than one read and write, which
  // FailedCopyLeavesNoPartialFile relies on for the same size. The first byte is Ctrl-Z, the DOS
  // end-of-text mark: a copy that treated the file as text would stop there.
  std::string bytes(200000, 'q');
  bytes[0] = '\x1A';
  WriteFile(dir / "tarmail.rep", bytes);
  ASSERT_EQ(chmod((dir / "tarmail.rep").c_str(), 0640), 0);
  WriteFile(dir / "TARMAIL.BAK", "an older, longer backup that must go entirely");
  ASSERT_EQ(CopyFileSynced("C:\\TARMAIL.REP", "C:\\TARMAIL.BAK"), kOk);
  EXPECT_EQ(ReadFile(dir / "TARMAIL.BAK"), bytes);
  int permissions = 0;
  ASSERT_EQ(FilePermissions("C:\\TARMAIL.BAK", &permissions), kOk);
  EXPECT_EQ(permissions, 0640);
}

TEST_F(FileOpsTest, FailedCopyLeavesNoPartialFile) {
  WriteFile(dir / "tarmail.rep", std::string(200000, 'q'));
  struct Case {
    const char* name;
    FaultOp op;
    int nth;
  };
  // Each row fails one step of the copy: the nth call of that operation. The "second" rows break
  // off when part of the target has already been written, which is where a partial file could stay
  // behind.
  const Case cases[] = {
      {"open", FaultOp::kOpen, 1},        {"create", FaultOp::kCreate, 1},
      {"second read", FaultOp::kRead, 2}, {"second write", FaultOp::kWrite, 2},
      {"sync", FaultOp::kSync, 1},        {"close", FaultOp::kClose, 1},
  };
  for (const Case& c : cases) {
    InjectFault(c.op, c.nth, kDiskWrite);
    EXPECT_EQ(CopyFileSynced("C:\\TARMAIL.REP", "C:\\TARMAIL.BAK"), kDiskWrite) << c.name;
    // TARMAIL.BAK did not exist before the copy, so the source must be the one entry left.
    EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"tarmail.rep"})) << c.name;
    // A fault that did not fire in one case would otherwise still be armed in the next and fail
    // the wrong step.
    ClearFaults();
  }
  EXPECT_EQ(CopyFileSynced("C:\\MISSING", "C:\\TARMAIL.BAK"), kFileNotFound);
}

TEST_F(FileOpsTest, SyncDirectoryOf) {
  WriteFile(dir / "tarmail.rep", "x");
  EXPECT_EQ(SyncDirectoryOf("C:\\TARMAIL.REP"), kOk);
  // The entry named need not exist, since it is the directory holding it that is synced; a missing
  // directory is an error.
  EXPECT_EQ(SyncDirectoryOf(dir / "not-yet-there"), kOk);
  EXPECT_EQ(SyncDirectoryOf("C:\\NODIR\\X"), kPathNotFound);
  InjectFault(FaultOp::kSync, 1, kDiskWrite);
  EXPECT_EQ(SyncDirectoryOf("C:\\TARMAIL.REP"), kDiskWrite);
}

TEST_F(FileOpsTest, TimeStampIsPackedLocalTime) {
  // The stamp is in local time, so the zone is fixed to make the expected numbers hold on any
  // machine; tzset makes the C library take up the new value.
  ScopedEnv tz("TZ", "UTC0");
  tzset();
  struct Case {
    const char* name;
    time_t when;
    uint32_t stamp;
  };
  // Worked through for the first row: 2024 - 1980 = 44, so the date is 44<<9 | 3<<5 | 5 = 0x5865;
  // 9 seconds become 4, so the time is 14<<11 | 7<<5 | 4 = 0x70E4, and the stamp is 0x586570E4.
  // The other rows all give 0x00210000, 1 January 1980 at midnight: exactly on the limit, in 1973,
  // and with a negative time_t.
  const Case cases[] = {
      // 2024-03-05 14:07:09: seconds go in two-second steps.
      {"a known time", 1709647629, (44u << 9 | 3u << 5 | 5u) << 16 | (14u << 11 | 7u << 5 | 4u)},
      {"the first moment", 315532800, (0u << 9 | 1u << 5 | 1u) << 16},
      {"before 1980", 100000000, (0u << 9 | 1u << 5 | 1u) << 16},
      {"before 1970", -100000, (0u << 9 | 1u << 5 | 1u) << 16},
  };
  WriteFile(dir / "pubring.pgp", "keys");
  for (const Case& c : cases) {
    struct timeval times[2] = {{c.when, 0}, {c.when, 0}};
    ASSERT_EQ(utimes((dir / "pubring.pgp").c_str(), times), 0) << c.name;
    uint32_t stamp = 0;
    ASSERT_EQ(FileTimeStamp("C:\\PUBRING.PGP", &stamp), kOk) << c.name;
    EXPECT_EQ(stamp, c.stamp) << c.name << std::hex << " got " << stamp;
  }
  uint32_t stamp = 0;
  EXPECT_EQ(FileTimeStamp("C:\\MISSING", &stamp), kFileNotFound);
}

TEST_F(FileOpsTest, StatEntryTellsFilesFromOtherEntries) {
  WriteFile(dir / "tarmail.rep", "12345");
  ASSERT_EQ(mkdir((dir / "MAIL").c_str(), 0755), 0);
  struct Case {
    const char* path;
    int result;
    bool regularFile;
    uint64_t size;
  };
  const Case cases[] = {
      {"C:\\TARMAIL.REP", kOk, true, 5},
      {"C:\\MAIL", kOk, false, 0},
      {"C:\\MISSING", kFileNotFound, false, 0},
      {"C:\\NODIR\\X", kPathNotFound, false, 0},
      {"E:\\X", kPathNotFound, false, 0},
  };
  for (const Case& c : cases) {
    EntryStatus status;
    // Preset to a value no row expects, so that the 0 for a directory must have been written by
    // StatEntry and not left from the default.
    status.size = 99;
    ASSERT_EQ(StatEntry(c.path, &status), c.result) << c.path;
    // What `status` holds after a failure is not part of what is checked.
    if (c.result != kOk) continue;
    EXPECT_EQ(status.regularFile, c.regularFile) << c.path;
    EXPECT_EQ(status.size, c.size) << c.path;
  }
}

TEST_F(FileOpsTest, IdentityTellsAnotherFileOrAChangedOne) {
  using Change = void (*)(const std::string& path, const std::string& beside);
  // Each change gets the path of the file and that of a spare name beside it. The lambdas capture
  // nothing, so they convert to the plain function pointer. Reading must leave the identity equal
  // because the access time is not part of it.
  struct Case {
    const char* name;
    Change change;
    bool same;  // the name still leads to the file as it was opened
  };
  const Case cases[] = {
      {"left alone", [](const std::string&, const std::string&) {}, true},
      {"read", [](const std::string& p, const std::string&) { (void)ReadFile(p); }, true},
      {"replaced by a rename",
       [](const std::string& p, const std::string& beside) {
         // Same bytes and same size as the original, so the content cannot give the replacement
         // away. The original is still held open, so its inode number cannot be reused for the new
         // file.
         WriteFile(beside, "mail\r\n");
         rename(beside.c_str(), p.c_str());
       },
       false},
      {"rewritten in place, same size",
       [](const std::string& p, const std::string&) { WriteFile(p, "MAIL\r\n"); }, false},
      {"touched",
       [](const std::string& p, const std::string&) { utimensat(AT_FDCWD, p.c_str(), nullptr, 0); },
       false},
      {"given a second name",
       [](const std::string& p, const std::string& beside) { link(p.c_str(), beside.c_str()); },
       false},
  };
  const std::string path = dir / "tarmail.rep";
  // Access and modification time, in that order. The fixed value also gives the check of
  // modifiedSeconds below a known number.
  const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
  for (const Case& c : cases) {
    // The link case leaves this name behind, and link fails on a name that exists, so each round
    // starts without it. Failure when there is nothing to remove is expected.
    unlink((dir / "beside").c_str());
    WriteFile(path, "mail\r\n");
    // Long ago, so that a change made now cannot fall within one step of the clock.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), past, 0), 0) << c.name;
    TextFile file;
    ASSERT_EQ(file.OpenRead("C:\\TARMAIL.REP"), kOk) << c.name;
    FileIdentity opened, named;
    ASSERT_EQ(file.Identity(&opened), kOk) << c.name;
    ASSERT_EQ(IdentifyFile("C:\\TARMAIL.REP", &named), kOk) << c.name;
    // Asked through the open descriptor and through the name, the same unchanged file must give
    // equal identities in all fields.
    EXPECT_EQ(opened, named) << c.name;
    EXPECT_EQ(opened.size, 6u) << c.name;
    EXPECT_EQ(opened.modifiedSeconds, 1000000000) << c.name;

    c.change(path, dir / "beside");
    // After the change the two ways of asking may lead to different files: `nameNow` follows the
    // name, `openNow` the descriptor.
    FileIdentity nameNow, openNow;
    ASSERT_EQ(IdentifyFile("C:\\TARMAIL.REP", &nameNow), kOk) << c.name;
    ASSERT_EQ(file.Identity(&openNow), kOk) << c.name;
    EXPECT_EQ(nameNow == opened, c.same) << c.name;
    // What is held open is still the file that was opened, whatever the name now leads to.
    EXPECT_EQ(openNow.inode, opened.inode) << c.name;
  }
  FileIdentity none;
  EXPECT_EQ(IdentifyFile("C:\\MISSING", &none), kFileNotFound);
  EXPECT_EQ(IdentifyFile("C:\\NODIR\\X", &none), kPathNotFound);
  TextFile closed;
  EXPECT_EQ(closed.Identity(&none), kFileNotOpen);
}

TEST_F(FileOpsTest, TruncateCutsBackAndLeavesAShorterFile) {
  WriteFile(dir / "outbox.txt", "copy one\r\ncopy two\r\n");
  EXPECT_EQ(TruncateFile("C:\\OUTBOX.TXT", 10), kOk);
  EXPECT_EQ(ReadFile(dir / "outbox.txt"), "copy one\r\n");
  // The file is down to 10 bytes here. The system's own truncate would extend it to 50 with zero
  // bytes, so this checks that TruncateFile leaves a shorter file alone.
  EXPECT_EQ(TruncateFile("C:\\OUTBOX.TXT", 50), kOk);
  EXPECT_EQ(ReadFile(dir / "outbox.txt"), "copy one\r\n");
  EXPECT_EQ(TruncateFile("C:\\OUTBOX.TXT", 0), kOk);
  EXPECT_EQ(ReadFile(dir / "outbox.txt"), "");
  EXPECT_EQ(TruncateFile("C:\\MISSING", 0), kFileNotFound);
}

// The rows open to any user give the group no right that everyone else lacks, so their results
// hold whatever the user's primary group is. Rows that depend on who owns the file or who is in
// its group need chown to other ids, which takes root.
TEST_F(FileOpsTest, FileAccessByOthersTellsWhoElseMayChangeOrReadAFile) {
  // Group 0 is root's private group; 65534 (nogroup) is the primary group of nobody.
  const bool root = geteuid() == 0;
  const uid_t self = geteuid();
  const gid_t ownGroup = getegid();
  struct Case {
    const char* name;
    mode_t mode;
    uid_t owner;
    gid_t group;
    bool needsRoot;
    bool change;
    bool read;
  } const cases[] = {
      {"0600", 0600, self, ownGroup, false, false, false},
      {"0644", 0644, self, ownGroup, false, false, true},
      {"0666", 0666, self, ownGroup, false, true, true},
      {"0602", 0602, self, ownGroup, false, true, false},
      {"0664, the user's private group", 0664, self, 0, true, false, true},
      {"0660, the user's private group", 0660, self, 0, true, false, false},
      {"0660, a group with another member", 0660, self, 65534, true, true, true},
      {"0620, a group with another member", 0620, self, 65534, true, true, false},
      {"0640, a group with another member", 0640, self, 65534, true, false, true},
      {"0600, owned by another user", 0600, 65534, 0, true, true, false},
      {"0600, owned by root", 0600, 0, 0, true, false, false},
  };
  const std::string path = dir / "KELVO.CFG";
  WriteFile(path, "PROG=pgp\r\n");
  for (const Case& c : cases) {
    // Without root these rows are passed over silently, so a run as an ordinary user covers just
    // the first four.
    if (c.needsRoot && !root) continue;
    ASSERT_EQ(chown(path.c_str(), c.owner, c.group), 0) << c.name;
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0) << c.name;
    // Both fields start as the opposite of what is expected, so a field that FileAccessByOthers
    // did not set fails the row.
    FileAccess access{.othersCanChange = !c.change, .othersCanRead = !c.read};
    ASSERT_EQ(FileAccessByOthers("C:\\KELVO.CFG", &access), kOk) << c.name;
    EXPECT_EQ(access.othersCanChange, c.change) << c.name;
    EXPECT_EQ(access.othersCanRead, c.read) << c.name;
  }
  FileAccess access;
  EXPECT_EQ(FileAccessByOthers("C:\\MISSING", &access), kFileNotFound);
}

TEST_F(FileOpsTest, ReadWholeFileReadsPastOneBlock) {
  // 204807 bytes, not a round number of blocks, so the last read is a short one. As 7 is odd, i *
  // 7 cut to a byte runs through all 256 values before repeating, zero and Ctrl-Z among them.
  std::string big(200 * 1024 + 7, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  WriteFile(dir / "hosts.db", big);
  // Old content must be replaced, not added to; the empty file below checks the same with a long
  // text left in `bytes`.
  std::string bytes = "stale";
  ASSERT_EQ(ReadWholeFile("C:\\HOSTS.DB", &bytes), kOk);
  EXPECT_EQ(bytes, big);

  WriteFile(dir / "EMPTY", "");
  ASSERT_EQ(ReadWholeFile("C:\\EMPTY", &bytes), kOk);
  EXPECT_EQ(bytes, "");

  EXPECT_EQ(ReadWholeFile("C:\\MISSING", &bytes), kFileNotFound);
  EXPECT_EQ(ReadWholeFile(dir.path(), &bytes), kAccessDenied);
  // The first block succeeds and the second fails, so an error midway must be reported and not
  // taken for the end of the file.
  InjectFault(FaultOp::kRead, 2, kDiskRead);
  EXPECT_EQ(ReadWholeFile("C:\\HOSTS.DB", &bytes), kDiskRead);
}

TEST_F(FileOpsTest, ATemporaryFileStandsBesideItsPathWithTheModeAsked) {
  const std::string target = dir / "HOSTS.DB";
  BinaryFile first, second;
  std::string firstPath, secondPath;
  // Once in DOS form and once in host form: both must hand back a host path that starts with the
  // target's name and a dot. Both files are open for the same target at once, so their names have
  // to differ.
  ASSERT_EQ(first.CreateTemporaryBeside("C:\\HOSTS.DB", 0666, &firstPath), kOk);
  ASSERT_EQ(second.CreateTemporaryBeside(target, 0600, &secondPath), kOk);
  EXPECT_NE(firstPath, secondPath);
  EXPECT_EQ(firstPath.substr(0, target.size() + 1), target + ".");
  EXPECT_EQ(secondPath.substr(0, target.size() + 1), target + ".");
  ASSERT_EQ(first.Write("abc", 3), kOk);
  ASSERT_EQ(first.Close(), kOk);
  ASSERT_EQ(second.Close(), kOk);
  EXPECT_EQ(ReadFile(firstPath), "abc");
  struct stat status;
  ASSERT_EQ(stat(firstPath.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0666u);  // not narrowed by the umask
  // Making and writing the temporary file must not bring the target itself into being.
  EXPECT_FALSE(ReadFile(target).has_value());

  BinaryFile none;
  // Filled beforehand to show that a failed call leaves the caller's path as it was.
  std::string untouched = "untouched";
  EXPECT_EQ(none.CreateTemporaryBeside("C:\\NODIR\\HOSTS.DB", 0644, &untouched), kPathNotFound);
  EXPECT_EQ(none.CreateTemporaryBeside("E:\\HOSTS.DB", 0644, &untouched), kPathNotFound);
  EXPECT_EQ(untouched, "untouched");
  EXPECT_FALSE(none.IsOpen());
}

TEST(DosErrorFromErrno, Table) {
  TempDir dir;
  WriteFile(dir / "file", "x");
  struct Case {
    int err;
    IoDirection direction;
    std::string path;
    int dos;
  };
  // ENOENT alone does not say whether the file or a directory on the way is missing, so the path
  // decides: "missing" has a parent directory and is a file not found, while "nodir/missing" and
  // "file/missing" have none. With no path to look at, it counts as a file not found. EIO is split
  // by direction into a read or a write error.
  const Case cases[] = {
      {ENOENT, IoDirection::kOther, dir / "missing", kFileNotFound},
      {ENOENT, IoDirection::kOther, dir / "nodir/missing", kPathNotFound},
      {ENOENT, IoDirection::kOther, dir / "file/missing", kPathNotFound},
      {ENOENT, IoDirection::kOther, "", kFileNotFound},
      {ENOTDIR, IoDirection::kOther, "", kPathNotFound},
      {ENAMETOOLONG, IoDirection::kOther, "", kPathNotFound},
      {EMFILE, IoDirection::kOther, "", kTooManyOpenFiles},
      {ENFILE, IoDirection::kOther, "", kTooManyOpenFiles},
      {EACCES, IoDirection::kOther, "", kAccessDenied},
      {EPERM, IoDirection::kOther, "", kAccessDenied},
      {EISDIR, IoDirection::kOther, "", kAccessDenied},
      {EEXIST, IoDirection::kOther, "", kAccessDenied},
      {ELOOP, IoDirection::kOther, "", kAccessDenied},
      {EBADF, IoDirection::kOther, "", kInvalidHandle},
      {ENOMEM, IoDirection::kOther, "", kNotEnoughMemory},
      {EXDEV, IoDirection::kOther, "", kNotSameDevice},
      {EROFS, IoDirection::kWrite, "", kWriteProtected},
      {EIO, IoDirection::kRead, "", kDiskRead},
      {EIO, IoDirection::kWrite, "", kDiskWrite},
      {ENOSPC, IoDirection::kWrite, "", kDiskWrite},
      {EFBIG, IoDirection::kWrite, "", kDiskWrite},
      {EDQUOT, IoDirection::kWrite, "", kDiskWrite},
      {EBUSY, IoDirection::kOther, "", kAccessDenied},
      {ETXTBSY, IoDirection::kWrite, "", kAccessDenied},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DosErrorFromErrno(c.err, c.direction, c.path), c.dos)
        << strerror(c.err) << " " << c.path;
  }
}

TEST(BinaryFile, WriteSeekReadSize) {
  TempDir dir;
  BinaryFile file;
  ASSERT_EQ(file.Create(dir / "b.bin"), kOk);
  ASSERT_EQ(file.Write("0123456789", 10), kOk);
  ASSERT_EQ(file.Close(), kOk);
  ASSERT_EQ(file.OpenRead(dir / "b.bin"), kOk);
  uint64_t size = 0;
  ASSERT_EQ(file.Size(&size), kOk);
  EXPECT_EQ(size, 10u);
  ASSERT_EQ(file.Seek(6), kOk);
  // From offset 6 of 10 bytes there are 4 left for a buffer of 8: a short read at the end is a
  // success, and `got` tells how much of the buffer counts.
  char data[8];
  size_t got = 0;
  ASSERT_EQ(file.Read(data, sizeof data, &got), kOk);
  EXPECT_EQ(std::string(data, got), "6789");
  ASSERT_EQ(file.Close(), kOk);
  EXPECT_EQ(file.Read(data, sizeof data, &got), kFileNotOpen);

  // Linux's /dev/full opens normally but fails every write with ENOSPC, which gives a real
  // disk-full error without a fault. The failed write must not make the Close after it fail.
  ASSERT_EQ(file.Create("/dev/full"), kOk);
  EXPECT_EQ(file.Write("x", 1), kDiskWrite);
  EXPECT_EQ(file.Close(), kOk);
}

TEST(RecordFile, WholeRecordsThenTheEnd) {
  struct Case {
    const char* name;
    size_t bytes;
    int records;
    int lastResult;
  };
  // The file may end only between records. After 1536 bytes the third read reports the end with
  // kOk; with 1541 bytes it finds 5 left over, which is a read error and not an end.
  const Case cases[] = {
      {"empty", 0, 0, kOk},
      {"two whole records", 2 * 768, 2, kOk},
      {"short last record", 2 * 768 + 5, 2, kDiskRead},
      {"shorter than one record", 767, 0, kDiskRead},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string bytes(c.bytes, '\0');
    // Each record is filled with its own letter, 'a' for the first 768 bytes and 'b' for the next,
    // so a read that starts at the wrong offset shows up as mixed letters.
    for (size_t i = 0; i < c.bytes; ++i) bytes[i] = static_cast<char>('a' + i / 768);
    WriteFile(dir / "HOSTS.DB", bytes);
    RecordFile file;
    ASSERT_EQ(file.OpenRead(dir / "HOSTS.DB", 768), kOk) << c.name;
    std::string record;
    bool end = false;
    for (int i = 0; i < c.records; ++i) {
      ASSERT_EQ(file.ReadNext(&record, &end), kOk) << c.name;
      EXPECT_FALSE(end) << c.name;
      EXPECT_EQ(record, std::string(768, static_cast<char>('a' + i))) << c.name;
    }
    EXPECT_EQ(file.ReadNext(&record, &end), c.lastResult) << c.name;
    // `end` must be set on a proper end and stay false on a short record, so that a caller can
    // tell a damaged file from a finished one.
    EXPECT_EQ(end, c.lastResult == kOk) << c.name;
    EXPECT_EQ(file.Close(), kOk) << c.name;
  }
}

}  // namespace
}  // namespace platform
