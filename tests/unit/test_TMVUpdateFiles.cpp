// The update's files in "tmp", with real files, links and pipes: the folder refused when it is a
// link, not a folder, another user's or not 0700 (and made 0700 when missing, unless only looked
// at); the download opened without following anything, whatever was at its name (links to outside
// files longer, shorter and equal, a hard link, a pipe, another user's file, a part longer than
// announced) removed, never written through or truncated in place; the hand-over copy 0400 in a
// new 0700 folder of its own, locked, made in the open folder whatever its path names meanwhile,
// under other letters when a name is taken; and the removal of earlier copies, which takes only
// copy folders of the user's (whatever their mode) and what they hold, never a link's target or a
// subfolder, and of those only the ones modified before the time given, unlocked, not kept.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "TMVUpdateFiles.h"
#include "TZeltaMemory.h"
#include "UpdateTestSupport.h"

namespace {

using updatetest::LockHeld;
using updatetest::ModeOf;
using updatetest::ReadText;
using updatetest::SetModifiedFromNow;
using updatetest::WriteText;

const uint64_t kSize = 1000;
const char kName[] = "Tokora_00112233445566778899AABBCCDDEEFF.deb";

class UpdateFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch.Path().empty());
    temp = scratch.Path() + "/tmp";
    outsideFolder = scratch.Path() + "/outside";
    ASSERT_EQ(0, mkdir(outsideFolder.c_str(), 0700));
  }
  updatetest::ScratchFolder scratch{"tokora_update_files"};
  std::string temp, outsideFolder;
};

// ---- the folder ----

enum TFolderSetUp { FolderMissing, FolderOwn, FolderMode0777, FolderMode0755, FolderLink, FolderIsFile,
                    FolderOtherOwner, FolderParentMissing };

struct FolderCase {
  const char* name;
  TFolderSetUp setUp;
  TMVUpdateFolderCheck expected;
};

void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.name; }

const FolderCase kFolderCases[] = {
    {"MissingIsMade0700", FolderMissing, UFC_Ok},
    {"Own0700", FolderOwn, UFC_Ok},
    {"WorldWritable", FolderMode0777, UFC_OpenMode},
    {"ReadableByOthers", FolderMode0755, UFC_OpenMode},
    {"LinkToAnOwn0700Folder", FolderLink, UFC_Link},
    {"AFile", FolderIsFile, UFC_NotFolder},
    {"AnotherUsers", FolderOtherOwner, UFC_OtherOwner},
    {"ParentMissing", FolderParentMissing, UFC_CannotCreate},
};

class UpdateFolder : public UpdateFilesTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(UpdateFolder, OnlyAnOwn0700FolderThatIsNoLinkIsUsed) {
  const FolderCase& c = GetParam();
  std::string path = temp;
  switch (c.setUp) {
    case FolderMissing: break;
    case FolderOwn: ASSERT_EQ(0, mkdir(temp.c_str(), 0700)); break;
    case FolderMode0777:
      ASSERT_EQ(0, mkdir(temp.c_str(), 0700));
      ASSERT_EQ(0, chmod(temp.c_str(), 0777));
      break;
    case FolderMode0755:
      ASSERT_EQ(0, mkdir(temp.c_str(), 0700));
      ASSERT_EQ(0, chmod(temp.c_str(), 0755));
      break;
    case FolderLink: ASSERT_EQ(0, symlink(outsideFolder.c_str(), temp.c_str())); break;
    case FolderIsFile: ASSERT_TRUE(WriteText(temp, "file")); break;
    case FolderOtherOwner:
      if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
      ASSERT_EQ(0, mkdir(temp.c_str(), 0700));
      ASSERT_EQ(0, chown(temp.c_str(), 65534, 65534));
      break;
    case FolderParentMissing: path = scratch.Path() + "/missing/tmp"; break;
  }
  const mode_t before = ModeOf(path);
  TMVUpdateFolderCheck why = UFC_OpenFailed;
  const int fd = TMVUpdateFiles_OpenFolder(path.c_str(), &why);
  EXPECT_EQ(c.expected, why) << TMVUpdateFiles_FolderReason(why);
  EXPECT_EQ(c.expected == UFC_Ok, fd >= 0);
  if (fd >= 0) close(fd);
  if (c.expected == UFC_Ok) {
    EXPECT_EQ(0700u, ModeOf(path));
  }
  // A refused folder is left as it was.
  if (c.expected != UFC_Ok) {
    EXPECT_EQ(before, ModeOf(path));
  }
  if (c.setUp == FolderLink) {
    EXPECT_EQ(0700u, ModeOf(outsideFolder));
  }
}

INSTANTIATE_TEST_SUITE_P(Folders, UpdateFolder, ::testing::ValuesIn(kFolderCases),
                         [](const ::testing::TestParamInfo<FolderCase>& row) { return row.param.name; });

TEST_F(UpdateFilesTest, AMissingFolderOnlyLookedAtIsNotMade) {
  TMVUpdateFolderCheck why = UFC_Ok;
  EXPECT_EQ(-1, TMVUpdateFiles_OpenFolder(temp.c_str(), &why, false));
  EXPECT_EQ(UFC_Missing, why);
  EXPECT_NE(0, access(temp.c_str(), F_OK));
  ASSERT_EQ(0, mkdir(temp.c_str(), 0700));
  const int fd = TMVUpdateFiles_OpenFolder(temp.c_str(), &why, false);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(UFC_Ok, why);
  if (fd >= 0) close(fd);
}

// ---- the download ----

enum TAtName { NothingThere, PartShorter, PartComplete, PartLonger, LinkToLongerFile, LinkToShorterFile,
               LinkToEqualFile, LinkToMissingFile, HardLinkToOutsideFile, NamedPipe, OtherUsersPart, AFolder };

struct DownloadCase {
  const char* name;
  TAtName atName;
  bool opens;         // a descriptor is given
  uint64_t held;      // what it holds for the download
};

void PrintTo(const DownloadCase& c, std::ostream* out) { *out << c.name; }

const DownloadCase kDownloadCases[] = {
    {"NothingThere", NothingThere, true, 0},
    {"PartShorterIsContinued", PartShorter, true, 400},
    {"CompleteFileIsKept", PartComplete, true, kSize},
    {"PartLongerStartsAgain", PartLonger, true, 0},
    {"LinkToALongerOutsideFile", LinkToLongerFile, true, 0},
    {"LinkToAShorterOutsideFile", LinkToShorterFile, true, 0},
    {"LinkToAnOutsideFileOfTheSameSize", LinkToEqualFile, true, 0},
    {"DanglingLink", LinkToMissingFile, true, 0},
    {"HardLinkToAnOutsideFile", HardLinkToOutsideFile, true, 0},
    {"NamedPipe", NamedPipe, true, 0},
    {"AnotherUsersPart", OtherUsersPart, true, 0},
    {"AFolderIsNotRemoved", AFolder, false, 0},
};

class UpdateDownloadFile : public UpdateFilesTest, public ::testing::WithParamInterface<DownloadCase> {};

TEST_P(UpdateDownloadFile, NothingAtTheNameIsFollowedWrittenThroughOrTruncated) {
  const DownloadCase& c = GetParam();
  if (c.atName == OtherUsersPart && geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  TMVUpdateFolderCheck why;
  const int folder = TMVUpdateFiles_OpenFolder(temp.c_str(), &why);
  ASSERT_GE(folder, 0);
  const std::string path = temp + "/" + kName;
  const std::string outside = outsideFolder + "/important";
  std::string outsideBefore;
  int oldFile = -1;  // the part that was at the name, still open: it must not be truncated
  switch (c.atName) {
    case NothingThere: break;
    case PartShorter: ASSERT_TRUE(WriteText(path, std::string(400, 'p'))); break;
    case PartComplete: ASSERT_TRUE(WriteText(path, std::string(kSize, 'p'))); break;
    case PartLonger:
      ASSERT_TRUE(WriteText(path, std::string(kSize + 1, 'p')));
      oldFile = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      break;
    case LinkToLongerFile: outsideBefore = std::string(kSize + 500, 'o'); break;
    case LinkToShorterFile: outsideBefore = std::string(kSize / 2, 'o'); break;
    case LinkToEqualFile: outsideBefore = std::string(kSize, 'o'); break;
    case LinkToMissingFile: ASSERT_EQ(0, symlink(outside.c_str(), path.c_str())); break;
    case HardLinkToOutsideFile:
      outsideBefore = std::string(300, 'h');
      ASSERT_TRUE(WriteText(outside, outsideBefore));
      ASSERT_EQ(0, link(outside.c_str(), path.c_str()));
      break;
    case NamedPipe: ASSERT_EQ(0, mkfifo(path.c_str(), 0600)); break;
    case OtherUsersPart:
      ASSERT_TRUE(WriteText(path, std::string(400, 'x')));
      ASSERT_EQ(0, chown(path.c_str(), 65534, 65534));
      break;
    case AFolder: ASSERT_EQ(0, mkdir(path.c_str(), 0700)); break;
  }
  if (c.atName == LinkToLongerFile || c.atName == LinkToShorterFile || c.atName == LinkToEqualFile) {
    ASSERT_TRUE(WriteText(outside, outsideBefore));
    ASSERT_EQ(0, symlink(outside.c_str(), path.c_str()));
  }

  uint64_t held = 12345;
  const int fd = TMVUpdateFiles_OpenDownload(folder, kName, kSize, &held);
  ASSERT_EQ(c.opens, fd >= 0);
  if (fd >= 0) {
    EXPECT_EQ(c.held, held);
    ASSERT_EQ(5, write(fd, "added", 5));
    close(fd);
    // The name is now a regular file of this user, one link, 0600, holding the part and the write.
    struct stat status;
    ASSERT_EQ(0, lstat(path.c_str(), &status));
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(1u, status.st_nlink);
    EXPECT_EQ(geteuid(), status.st_uid);
    EXPECT_EQ(0600u, status.st_mode & 07777);
    EXPECT_EQ(held + 5, static_cast<uint64_t>(status.st_size));
  } else {
    struct stat status;
    EXPECT_TRUE(lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) << "the folder stays";
  }
  // Nothing outside the folder changed.
  if (!outsideBefore.empty()) {
    EXPECT_TRUE(ReadText(outside) == outsideBefore) << "the outside file changed";
  }
  if (c.atName == LinkToMissingFile) {
    EXPECT_NE(0, access(outside.c_str(), F_OK)) << "a file was made through the link";
  }
  if (oldFile >= 0) {
    struct stat old;
    ASSERT_EQ(0, fstat(oldFile, &old));
    EXPECT_EQ(static_cast<off_t>(kSize + 1), old.st_size) << "the longer part was truncated in place";
    close(oldFile);
  }
  close(folder);
}

INSTANTIATE_TEST_SUITE_P(AtTheName, UpdateDownloadFile, ::testing::ValuesIn(kDownloadCases),
                         [](const ::testing::TestParamInfo<DownloadCase>& row) { return row.param.name; });

TEST_F(UpdateFilesTest, HeldBytesCountOnlyAPartThatCanBeContinued) {
  TMVUpdateFolderCheck why;
  const int folder = TMVUpdateFiles_OpenFolder(temp.c_str(), &why);
  ASSERT_GE(folder, 0);
  const std::string path = temp + "/" + kName;
  EXPECT_EQ(0u, TMVUpdateFiles_HeldBytes(folder, kName, kSize));
  ASSERT_TRUE(WriteText(path, std::string(700, 'p')));
  EXPECT_EQ(700u, TMVUpdateFiles_HeldBytes(folder, kName, kSize));
  EXPECT_EQ(0u, TMVUpdateFiles_HeldBytes(folder, kName, 699));  // longer than announced
  ASSERT_EQ(0, unlink(path.c_str()));
  ASSERT_TRUE(WriteText(outsideFolder + "/big", std::string(800, 'o')));
  ASSERT_EQ(0, symlink((outsideFolder + "/big").c_str(), path.c_str()));
  EXPECT_EQ(0u, TMVUpdateFiles_HeldBytes(folder, kName, kSize));
  close(folder);
}

TEST_F(UpdateFilesTest, TheCheckOpensNoLinkAndIsNotHeldByAPipe) {
  TMVUpdateFolderCheck why;
  const int folder = TMVUpdateFiles_OpenFolder(temp.c_str(), &why);
  ASSERT_GE(folder, 0);
  const std::string path = temp + "/" + kName;
  ASSERT_TRUE(WriteText(outsideFolder + "/release", "release"));
  ASSERT_EQ(0, symlink((outsideFolder + "/release").c_str(), path.c_str()));
  EXPECT_EQ(-1, TMVUpdateFiles_OpenForCheck(folder, kName));
  ASSERT_EQ(0, unlink(path.c_str()));
  // A pipe without a writer would hold a plain open for ever.
  ASSERT_EQ(0, mkfifo(path.c_str(), 0600));
  const int pipe = TMVUpdateFiles_OpenForCheck(folder, kName);
  EXPECT_GE(pipe, 0);
  if (pipe >= 0) close(pipe);
  close(folder);
}

TEST_F(UpdateFilesTest, OnlyTheFileStillAtTheNameIsRemoved) {
  TMVUpdateFolderCheck why;
  const int folder = TMVUpdateFiles_OpenFolder(temp.c_str(), &why);
  ASSERT_GE(folder, 0);
  const std::string path = temp + "/" + kName;
  ASSERT_TRUE(WriteText(path, "checked"));
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Another file renamed over the name after the open stays.
  ASSERT_TRUE(WriteText(temp + "/other", "substitute"));
  ASSERT_EQ(0, rename((temp + "/other").c_str(), path.c_str()));
  EXPECT_FALSE(TMVUpdateFiles_RemoveIfSame(folder, kName, fd));
  EXPECT_EQ("substitute", ReadText(path));
  close(fd);
  const int same = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_TRUE(TMVUpdateFiles_RemoveIfSame(folder, kName, same));
  EXPECT_NE(0, access(path.c_str(), F_OK));
  close(same);
  close(folder);
}

TEST_F(UpdateFilesTest, TheHandOverCopyIs0400InANew0700FolderOfItsOwn) {
  const mode_t savedMask = umask(0);  // a lax umask changes nothing
  TMVUpdateFolderCheck why;
  const int folder = TMVUpdateFiles_OpenFolder(temp.c_str(), &why);
  ASSERT_GE(folder, 0);
  TZeltaMemory first, firstFile, second, secondFile;
  int firstLock = -1, secondLock = -1;
  const int fd = TMVUpdateFiles_MakeHandOver(folder, temp.c_str(), "Tokora_instalacao_", kName, &first, &firstFile,
                                             &firstLock);
  const int other = TMVUpdateFiles_MakeHandOver(folder, temp.c_str(), "Tokora_instalacao_", kName, &second, &secondFile,
                                                &secondLock);
  umask(savedMask);
  ASSERT_GE(fd, 0);
  ASSERT_GE(other, 0);
  EXPECT_NE(std::string(first.Text()), std::string(second.Text()));
  EXPECT_EQ(0u, std::string(first.Text()).rfind(temp + "/Tokora_instalacao_", 0)) << first.Text();
  EXPECT_EQ(std::string(first.Text()) + "/" + kName, firstFile.Text());
  EXPECT_EQ(0700u, ModeOf(first.Text()));
  EXPECT_EQ(0400u, ModeOf(firstFile.Text()));
  // Each folder is locked on the descriptor given back, and only on it.
  EXPECT_TRUE(LockHeld(first.Text()));
  EXPECT_TRUE(LockHeld(second.Text()));
  ASSERT_EQ(4, write(fd, "copy", 4));
  close(fd);
  close(other);
  EXPECT_EQ("copy", ReadText(firstFile.Text()));
  close(firstLock);
  close(secondLock);
  EXPECT_FALSE(LockHeld(first.Text()));
  EXPECT_TRUE(TMVUpdateFiles_RemoveHandOver(folder, strrchr(first.Text(), '/') + 1));
  EXPECT_TRUE(TMVUpdateFiles_RemoveHandOver(folder, strrchr(second.Text(), '/') + 1));
  EXPECT_NE(0, access(first.Text(), F_OK));
  EXPECT_NE(0, access(second.Text(), F_OK));
  uint64_t free = 0;
  EXPECT_TRUE(TMVUpdateFiles_FreeBytes(folder, &free));
  EXPECT_GT(free, 0u);
  close(folder);
}

// ---- earlier copies ----

const char kPrefix[] = "Tokora_instalacao_";

enum TCopySetUp { CopyWithItsFile, EmptyCopy, CopyMadeReadOnly, CopyWithNoRights, CopyHoldingALinkOut, CopyHoldingAPipe,
                  CopyHoldingASubfolder, LinkAtACopyName, FileAtACopyName, OtherNameShape, OtherProductsCopy,
                  OtherUsersCopy };

struct CopyCase {
  const char* name;
  TCopySetUp setUp;
  const char* entry;  // the name in "tmp"
  bool removed;       // nothing is at the name afterwards
};

void PrintTo(const CopyCase& c, std::ostream* out) { *out << c.name; }

const CopyCase kCopyCases[] = {
    {"ACopyFolderWithItsCopy", CopyWithItsFile, "Tokora_instalacao_a1B2c3", true},
    {"AnEmptyCopyFolder", EmptyCopy, "Tokora_instalacao_EMPTY0", true},
    {"ACopyFolderMadeReadOnly", CopyMadeReadOnly, "Tokora_instalacao_r0nly5", true},
    {"ACopyFolderWithNoRightsLeft", CopyWithNoRights, "Tokora_instalacao_n0n0n0", true},
    {"ALinkInsideIsRemovedNotItsTarget", CopyHoldingALinkOut, "Tokora_instalacao_l1nk00", true},
    {"APipeInsideIsRemovedWithoutOpeningIt", CopyHoldingAPipe, "Tokora_instalacao_p1pe00", true},
    {"ASubfolderInsideKeepsItAsItIs", CopyHoldingASubfolder, "Tokora_instalacao_sub000", false},
    {"ALinkAtACopyNameIsNotFollowed", LinkAtACopyName, "Tokora_instalacao_AAAAAA", false},
    {"AFileAtACopyName", FileAtACopyName, "Tokora_instalacao_F1LE00", false},
    {"AFolderNamedOtherwise", OtherNameShape, "Tokora_instalacao_notes", false},
    {"AnotherProductsCopy", OtherProductsCopy, "Other_instalacao_a1B2c3", false},
    {"AnotherUsersCopyFolder", OtherUsersCopy, "Tokora_instalacao_0ther0", false},
};

class UpdateEarlierCopies : public UpdateFilesTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(UpdateEarlierCopies, OnlyTheUsersCopyFoldersGoAndNothingIsFollowed) {
  const CopyCase& c = GetParam();
  if (c.setUp == OtherUsersCopy && geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  TMVUpdateFolderCheck why;
  const int folder = TMVUpdateFiles_OpenFolder(temp.c_str(), &why);
  ASSERT_GE(folder, 0);
  // Outside "tmp": a file worth keeping, and a folder holding another.
  const std::string important = outsideFolder + "/important";
  ASSERT_TRUE(WriteText(important, "keep me"));
  ASSERT_EQ(0, mkdir((outsideFolder + "/inner").c_str(), 0700));
  ASSERT_TRUE(WriteText(outsideFolder + "/inner/kept", "kept"));
  const std::string path = temp + "/" + c.entry;
  const std::string copy = path + "/" + kName;
  switch (c.setUp) {
    case LinkAtACopyName: ASSERT_EQ(0, symlink(outsideFolder.c_str(), path.c_str())); break;
    case FileAtACopyName: ASSERT_TRUE(WriteText(path, "a file")); break;
    default: ASSERT_EQ(0, mkdir(path.c_str(), 0700)); break;
  }
  if (c.setUp != LinkAtACopyName && c.setUp != FileAtACopyName && c.setUp != EmptyCopy) {
    ASSERT_TRUE(WriteText(copy, "copy"));
    ASSERT_EQ(0, chmod(copy.c_str(), 0400));
  }
  switch (c.setUp) {
    case CopyMadeReadOnly: ASSERT_EQ(0, chmod(path.c_str(), 0500)); break;
    case CopyWithNoRights: ASSERT_EQ(0, chmod(path.c_str(), 0)); break;
    case CopyHoldingALinkOut: ASSERT_EQ(0, symlink(important.c_str(), (path + "/link").c_str())); break;
    case CopyHoldingAPipe: ASSERT_EQ(0, mkfifo((path + "/pipe").c_str(), 0600)); break;
    case CopyHoldingASubfolder:
      ASSERT_EQ(0, mkdir((path + "/deeper").c_str(), 0700));
      ASSERT_TRUE(WriteText(path + "/deeper/file", "deeper"));
      break;
    case OtherUsersCopy: ASSERT_EQ(0, chown(path.c_str(), 65534, 65534)); break;
    default: break;
  }
  // The check's copy of another run, made beside them and no longer locked, is an earlier copy too.
  TZeltaMemory made, madeFile;
  int lock = -1;
  const int fd = TMVUpdateFiles_MakeHandOver(folder, temp.c_str(), kPrefix, kName, &made, &madeFile, &lock);
  ASSERT_GE(fd, 0);
  close(fd);
  close(lock);

  TMVUpdateFiles_RemoveHandOvers(folder, kPrefix, INT64_MAX);
  struct stat status;
  EXPECT_NE(0, lstat(made.Text(), &status)) << "the copy made by a hand-over stayed";
  EXPECT_EQ(!c.removed, lstat(path.c_str(), &status) == 0) << path;
  // What stays is as it was; nothing outside changed.
  switch (c.setUp) {
    case LinkAtACopyName: EXPECT_TRUE(S_ISLNK(status.st_mode)); break;
    case FileAtACopyName: EXPECT_EQ("a file", ReadText(path)); break;
    case CopyHoldingASubfolder:
      EXPECT_EQ("deeper", ReadText(path + "/deeper/file"));
      EXPECT_NE(0, access(copy.c_str(), F_OK)) << "the copy beside the subfolder stayed";
      break;
    case OtherNameShape:
    case OtherProductsCopy:
    case OtherUsersCopy: EXPECT_EQ("copy", ReadText(copy)); break;
    default: break;
  }
  EXPECT_EQ("keep me", ReadText(important));
  EXPECT_EQ("kept", ReadText(outsideFolder + "/inner/kept"));
  EXPECT_EQ(0700u, ModeOf(outsideFolder));
  close(folder);
}

INSTANTIATE_TEST_SUITE_P(InTmp, UpdateEarlierCopies, ::testing::ValuesIn(kCopyCases),
                         [](const ::testing::TestParamInfo<CopyCase>& row) { return row.param.name; });

// ---- which copies a removal takes: time, lock, the one kept ----

const int64_t kAnyTime = INT64_MAX;
const int64_t kDay = 24 * 3600;

enum TCopyHold { Unlocked, LockedByItsHandOver, KeptByName };

struct RemovalCase {
  const char* name;
  int64_t modifiedFromNow;  // the copy folder's modification time, from now
  int64_t cutFromNow;       // the removal takes copies modified before now plus this (kAnyTime: all)
  TCopyHold hold;
  bool removed;
};

void PrintTo(const RemovalCase& c, std::ostream* out) { *out << c.name; }

const RemovalCase kRemovalCases[] = {
    {"ModifiedBeforeTheCutGoes", -kDay - 60, -kDay, Unlocked, true},
    {"ModifiedAfterTheCutStays", -kDay + 60, -kDay, Unlocked, false},
    {"ModifiedInTheFutureStays", kDay, -kDay, Unlocked, false},
    {"AnyTimeTakesAYoungCopy", -60, kAnyTime, Unlocked, true},
    {"AnyTimeTakesACopyModifiedInTheFuture", kDay, kAnyTime, Unlocked, true},
    {"ALockedCopyStaysWhateverItsAge", -7 * kDay, -kDay, LockedByItsHandOver, false},
    {"ALockedCopyStaysAtAnyTime", -60, kAnyTime, LockedByItsHandOver, false},
    {"TheKeptCopyStays", -7 * kDay, kAnyTime, KeptByName, false},
};

class UpdateCopyRemoval : public UpdateFilesTest, public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(UpdateCopyRemoval, OnlyUnlockedCopiesModifiedBeforeTheCutGo) {
  const RemovalCase& c = GetParam();
  TMVUpdateFolderCheck why;
  const int folder = TMVUpdateFiles_OpenFolder(temp.c_str(), &why);
  ASSERT_GE(folder, 0);
  TZeltaMemory made, madeFile;
  int lock = -1;
  const int fd = TMVUpdateFiles_MakeHandOver(folder, temp.c_str(), kPrefix, kName, &made, &madeFile, &lock);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(4, write(fd, "copy", 4));
  close(fd);
  if (c.hold != LockedByItsHandOver) close(lock);
  ASSERT_TRUE(SetModifiedFromNow(made.Text(), c.modifiedFromNow));
  const char* name = strrchr(made.Text(), '/') + 1;
  const int64_t cut = c.cutFromNow == kAnyTime ? kAnyTime : static_cast<int64_t>(time(nullptr)) + c.cutFromNow;

  TMVUpdateFiles_RemoveHandOvers(folder, kPrefix, cut, c.hold == KeptByName ? name : nullptr);
  EXPECT_EQ(c.removed, access(made.Text(), F_OK) != 0);
  if (!c.removed) {
    EXPECT_EQ("copy", ReadText(madeFile.Text()));
  }
  if (c.hold == LockedByItsHandOver) {
    // The lock was all that kept it.
    EXPECT_TRUE(LockHeld(made.Text()));
    EXPECT_FALSE(TMVUpdateFiles_RemoveHandOver(folder, name));
    close(lock);
    EXPECT_TRUE(TMVUpdateFiles_RemoveHandOver(folder, name));
  }
  close(folder);
}

INSTANTIATE_TEST_SUITE_P(Copies, UpdateCopyRemoval, ::testing::ValuesIn(kRemovalCases),
                         [](const ::testing::TestParamInfo<RemovalCase>& row) { return row.param.name; });

// ---- where and under which name a copy folder is made ----

// The letters of each name tried, in turn (the last one again once they run out).
std::vector<std::string> gLetters;
size_t gLettersUsed = 0;
void ScriptedLetters(char* letters) {
  const std::string& next = gLetters[std::min(gLettersUsed++, gLetters.size() - 1)];
  memcpy(letters, next.data(), 6);
}

TEST_F(UpdateFilesTest, ATakenCopyNameIsTriedAgainWithOtherLetters) {
  TMVUpdateFolderCheck why;
  const int folder = TMVUpdateFiles_OpenFolder(temp.c_str(), &why);
  ASSERT_GE(folder, 0);
  // A folder, a link to an outside folder and a file at the first three names.
  ASSERT_EQ(0, mkdir((temp + "/Tokora_instalacao_AAAAAA").c_str(), 0700));
  ASSERT_TRUE(WriteText(temp + "/Tokora_instalacao_AAAAAA/kept", "kept"));
  ASSERT_EQ(0, symlink(outsideFolder.c_str(), (temp + "/Tokora_instalacao_BBBBBB").c_str()));
  ASSERT_TRUE(WriteText(temp + "/Tokora_instalacao_CCCCCC", "a file"));
  gLetters = {"AAAAAA", "BBBBBB", "CCCCCC", "DDDDDD"};
  gLettersUsed = 0;
  TZeltaMemory made, madeFile;
  int lock = -1;
  const int fd = TMVUpdateFiles_MakeHandOver(folder, temp.c_str(), kPrefix, kName, &made, &madeFile, &lock,
                                             ScriptedLetters);
  ASSERT_GE(fd, 0);
  close(fd);
  close(lock);
  EXPECT_EQ(4u, gLettersUsed);
  EXPECT_EQ(temp + "/Tokora_instalacao_DDDDDD", made.Text());
  EXPECT_EQ(0400u, ModeOf(madeFile.Text()));
  // What was at the taken names is as it was; nothing went through the link.
  EXPECT_EQ("kept", ReadText(temp + "/Tokora_instalacao_AAAAAA/kept"));
  EXPECT_EQ("a file", ReadText(temp + "/Tokora_instalacao_CCCCCC"));
  EXPECT_TRUE(std::filesystem::is_empty(outsideFolder));
  close(folder);
}

TEST_F(UpdateFilesTest, WhenEveryNameTriedIsTakenNothingIsMade) {
  TMVUpdateFolderCheck why;
  const int folder = TMVUpdateFiles_OpenFolder(temp.c_str(), &why);
  ASSERT_GE(folder, 0);
  ASSERT_EQ(0, mkdir((temp + "/Tokora_instalacao_AAAAAA").c_str(), 0700));
  gLetters = {"AAAAAA"};
  gLettersUsed = 0;
  TZeltaMemory made, madeFile;
  int lock = 12345;
  EXPECT_EQ(-1, TMVUpdateFiles_MakeHandOver(folder, temp.c_str(), kPrefix, kName, &made, &madeFile, &lock,
                                            ScriptedLetters));
  EXPECT_EQ(-1, lock);
  EXPECT_STREQ("", made.Text());
  EXPECT_STREQ("", madeFile.Text());
  // A bounded number of tries, and only the folder that was there.
  EXPECT_GT(gLettersUsed, 1u);
  EXPECT_LE(gLettersUsed, 100u);
  std::vector<std::string> entries;
  for (auto& entry : std::filesystem::directory_iterator(temp)) entries.push_back(entry.path().filename().string());
  EXPECT_EQ(std::vector<std::string>{"Tokora_instalacao_AAAAAA"}, entries);
  close(folder);
}

TEST_F(UpdateFilesTest, TheCopyFolderIsMadeInTheOpenFolderWhateverItsPathNamesNow) {
  TMVUpdateFolderCheck why;
  const int folder = TMVUpdateFiles_OpenFolder(temp.c_str(), &why);
  ASSERT_GE(folder, 0);
  // After the check, the folder is moved away and a link to an outside folder takes its path.
  const std::string moved = temp + ".moved";
  ASSERT_EQ(0, rename(temp.c_str(), moved.c_str()));
  ASSERT_EQ(0, symlink(outsideFolder.c_str(), temp.c_str()));
  TZeltaMemory made, madeFile;
  int lock = -1;
  const int fd = TMVUpdateFiles_MakeHandOver(folder, temp.c_str(), kPrefix, kName, &made, &madeFile, &lock);
  ASSERT_GE(fd, 0);
  close(fd);
  close(lock);
  EXPECT_TRUE(std::filesystem::is_empty(outsideFolder)) << "made in the link's target";
  // The paths are still told from the path given; the folder is in the one that was opened.
  const std::string name = std::filesystem::path(made.Text()).filename().string();
  EXPECT_EQ(temp + "/" + name, made.Text());
  EXPECT_EQ(0400u, ModeOf(moved + "/" + name + "/" + kName));
  EXPECT_EQ(0700u, ModeOf(moved + "/" + name));
  close(folder);
}

TEST_F(UpdateFilesTest, AHandOverCopyIsRemovedOnlyAtItsNameInTheOpenFolder) {
  TMVUpdateFolderCheck why;
  const int folder = TMVUpdateFiles_OpenFolder(temp.c_str(), &why);
  ASSERT_GE(folder, 0);
  // Nothing at the name: already gone. A name with a slash never leaves the folder.
  EXPECT_TRUE(TMVUpdateFiles_RemoveHandOver(folder, "Tokora_instalacao_gone00"));
  ASSERT_EQ(0, mkdir((outsideFolder + "/Tokora_instalacao_x").c_str(), 0700));
  EXPECT_FALSE(TMVUpdateFiles_RemoveHandOver(folder, "../outside/Tokora_instalacao_x"));
  EXPECT_EQ(0, access((outsideFolder + "/Tokora_instalacao_x").c_str(), F_OK));
  // A link at the name stays, and so does its target.
  ASSERT_EQ(0, symlink(outsideFolder.c_str(), (temp + "/Tokora_instalacao_link00").c_str()));
  EXPECT_FALSE(TMVUpdateFiles_RemoveHandOver(folder, "Tokora_instalacao_link00"));
  EXPECT_EQ(0, access((outsideFolder + "/Tokora_instalacao_x").c_str(), F_OK));
  close(folder);
}

}  // namespace
