// Files and folders: TZeltaFile on real files, TZeltaFileInfo from file status, the owning list
// and the folder listing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "LogCapture.h"
#include "TZeltaFile.h"
#include "TZeltaFileDirPlatform.h"
#include "TZeltaRotPadroes.h"

namespace fs = std::filesystem;

namespace {

// Creates missing parent folders first, so nested names such as sub/deeper/f.Crt can be written
// directly.
void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class TZeltaFileTest : public ::testing::Test {
 protected:
  // mkdtemp replaces the XXXXXX in place, so it writes into the string's own buffer before root
  // takes its value.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zelta_file_XXXXXX").string();
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    root = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  std::string Path(const char* name) const { return (root / name).string(); }
  fs::path root;
};

}  // namespace

// ---- TZeltaFile ----

TEST(TZeltaFileTestClosed, EveryOperationReportsNoStream) {
  // With no stream open each call fails in its own way: Read gives -1, Size gives UINT64_MAX, Eof
  // reports true, and Close succeeds with nothing to do.
  TZeltaFile file;
  char buffer[4];
  EXPECT_EQ(file.Stream, nullptr);
  EXPECT_EQ(file.Read(buffer, sizeof(buffer)), -1);
  EXPECT_FALSE(file.Write("x", 1));
  EXPECT_FALSE(file.Flush());
  EXPECT_TRUE(file.Eof());
  EXPECT_FALSE(file.First());
  EXPECT_FALSE(file.Seek(0, 0));
  EXPECT_EQ(file.Size(), UINT64_MAX);
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(file.Info.Size, 0u);
  EXPECT_EQ(file.Info.Path.Count(), 0u);
}

// Bytes still buffered when the file is closed are written by the close: a full disk shows there.
TEST(TZeltaFileClose, AFailedCloseIsReported) {
  // Opening /dev/full succeeds and the write only fills the stream's buffer, so the failure
  // surfaces at Close; the stream is released even then, and a second Close finds nothing to do.
  TZeltaFile file;
  ASSERT_TRUE(file.Open("/dev/full", "wb"));
  EXPECT_TRUE(file.Write("buffered", 8));  // stays in the stream's buffer
  LogCapture log;
  EXPECT_FALSE(file.Close());
  EXPECT_TRUE(log.Has("Falha no fclose, FileName=[/dev/full]")) << log.Text();
  EXPECT_EQ(file.Stream, nullptr);
  EXPECT_TRUE(file.Close()) << "nothing left to close";
}

TEST_F(TZeltaFileTest, CreatedFilesAreOwnerOnlyWhateverTheUmask) {
  // umask(0) removes the usual masking, so the 0600 result must come from Open itself; the old
  // mask is put back after the loop.
  mode_t saved = umask(0);
  for (const char* mode : {"wb", "ab", "w+b", "a+b"}) {
    SCOPED_TRACE(mode);
    // The mode string doubles as the file name, one file per mode.
    std::string path = Path(mode);
    TZeltaFile file;
    ASSERT_TRUE(file.Open(path.c_str(), mode));
    EXPECT_TRUE(file.Write("data", 4));
    file.Close();
    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadText(path), "data");
  }
  umask(saved);
}

// wb truncates the old content, a zero-length write still succeeds, and Flush makes the bytes
// visible to ReadText while the stream stays open.
TEST_F(TZeltaFileTest, WriteTruncatesAppendKeeps) {
  std::string path = Path("f.bin");
  WriteText(path, "old content");
  TZeltaFile file;
  ASSERT_TRUE(file.Open(path.c_str(), "wb"));
  EXPECT_TRUE(file.Write("abc", 3));
  EXPECT_TRUE(file.Write("", 0));
  EXPECT_TRUE(file.Flush());
  EXPECT_EQ(ReadText(path), "abc");

  ASSERT_TRUE(file.Open(path.c_str(), "ab"));  // reopening closes the first stream
  EXPECT_TRUE(file.Write("def", 3));
  file.Close();
  EXPECT_EQ(ReadText(path), "abcdef");

  // "a+b": writes go to the end even after a seek, reads see everything.
  ASSERT_TRUE(file.Open(path.c_str(), "a+b"));
  EXPECT_TRUE(file.Seek(0, 0));
  EXPECT_TRUE(file.Write("gh", 2));
  EXPECT_TRUE(file.First());
  char buffer[16] = {0};
  // The buffer was zeroed and only 8 of its 16 bytes arrive, so it stays a terminated string.
  EXPECT_EQ(file.Read(buffer, sizeof(buffer)), 8);
  EXPECT_STREQ(buffer, "abcdefgh");
  EXPECT_TRUE(file.Eof());
}

// Info.Size is filled by Open, and Size() must leave the read position where it was.
TEST_F(TZeltaFileTest, ReadSeekAndSizeKeepPosition) {
  std::string path = Path("data.bin");
  WriteText(path, "0123456789");
  TZeltaFile file;
  ASSERT_TRUE(file.Open(path.c_str(), "rb"));
  EXPECT_EQ(file.Info.Size, 10u);
  char buffer[8] = {0};
  EXPECT_EQ(file.Read(buffer, 3), 3);
  EXPECT_EQ(std::string(buffer, 3), "012");
  EXPECT_EQ(file.Size(), 10u);
  EXPECT_EQ(file.Read(buffer, 2), 2);  // the size query did not move the position
  EXPECT_EQ(std::string(buffer, 2), "34");

  struct SeekCase {
    int64_t offset;
    int origin;
    const char* next;  // the two bytes read afterwards
  } cases[] = {{2, 0, "23"}, {1, 1, "56"}, {-3, 2, "78"}, {-2, 1, "78"}};
  // Origins 0, 1 and 2 count from the start, the current position and the end; traced from
  // position 5: 2 from the start reads 23 and ends at 4, +1 from current goes to 5 and reads 56,
  // -3 from the end of 10 goes to 7 and reads 78, and -2 from 9 goes back to 7.
  for (const SeekCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + "/" + std::to_string(c.origin));
    ASSERT_TRUE(file.Seek(c.offset, c.origin));
    EXPECT_EQ(file.Read(buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), c.next);
  }
  // A position before the start and an unknown origin both fail, and neither sets end of file.
  EXPECT_FALSE(file.Seek(-100, 0));
  EXPECT_FALSE(file.Seek(0, 7));
  EXPECT_FALSE(file.Eof());
  // Reading at the end returns 0 and sets Eof; First rewinds and clears it.
  EXPECT_TRUE(file.Seek(0, 2));
  EXPECT_EQ(file.Read(buffer, 1), 0);
  EXPECT_TRUE(file.Eof());
  EXPECT_TRUE(file.First());
  EXPECT_FALSE(file.Eof());
  EXPECT_FALSE(file.Write("x", 1));  // read-only stream
}

TEST_F(TZeltaFileTest, SizeBeyondFourGiBIsReportedInFull) {
  // A sparse file: no disk blocks are used for the hole.
  std::string path = Path("sparse.bin");
  // 5 << 30 is 5368709120 bytes, past what 32 bits hold, so both Info.Size and Size() must carry
  // 64 bits.
  const uint64_t length = 5ull << 30;
  int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(length)), 0);
  ::close(fd);
  TZeltaFile file;
  ASSERT_TRUE(file.Open(path.c_str(), "rb"));
  EXPECT_EQ(file.Info.Size, length);
  ASSERT_TRUE(file.Seek(7, 0));
  EXPECT_EQ(file.Size(), length);
  char byte = 1;
  EXPECT_EQ(file.Read(&byte, 1), 1);  // position kept at 7, inside the hole
  EXPECT_EQ(byte, 0);
  EXPECT_TRUE(file.Close());
}

// A failed Open still closes the stream opened before it, as the null Stream check shows.
TEST_F(TZeltaFileTest, OpenFailures) {
  TZeltaFile file;
  std::string existing = Path("exists.txt");
  WriteText(existing, "x");
  ASSERT_TRUE(file.Open(existing.c_str(), "rb"));
  EXPECT_FALSE(file.Open(Path("missing.txt").c_str(), "rb"));
  EXPECT_EQ(file.Stream, nullptr);  // the earlier stream was closed
  EXPECT_FALSE(file.Open(Path("no/such/folder.txt").c_str(), "wb"));
  EXPECT_FALSE(file.Open(existing.c_str(), "wxb"));  // exclusive create of an existing file
  EXPECT_FALSE(file.Open(nullptr, "rb"));
  EXPECT_FALSE(file.Open(existing.c_str(), nullptr));
}

// Open fills Info from the created file: full path, bare name, and a zero size.
TEST_F(TZeltaFileTest, OpenFillsDescription) {
  std::string path = Path("report.log");
  TZeltaFile file;
  ASSERT_TRUE(file.Open(path.c_str(), "wb"));
  EXPECT_STREQ(file.Info.Path.Text(), path.c_str());
  EXPECT_STREQ(file.Info.Name.Text(), "report.log");
  EXPECT_EQ(file.Info.Attributes, ZFILE_ATTR_NORMAL);
  EXPECT_EQ(file.Info.Size, 0u);
}

// ---- TZeltaFileInfo ----

TEST_F(TZeltaFileTest, InfoAttributesByKind) {
  // One entry of each kind, writable and read-only; each read-only entry is expected to differ
  // from its writable counterpart only in the lowest attribute bit.
  WriteText(root / "plain.txt", "12345");
  WriteText(root / "readonly.txt", "1");
  chmod(Path("readonly.txt").c_str(), 0400);
  WriteText(root / "tool.sh", "#!/bin/sh\n");
  chmod(Path("tool.sh").c_str(), 0700);
  fs::create_directories(root / "folder");
  fs::create_directories(root / "rofolder");
  chmod(Path("rofolder").c_str(), 0500);
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(Path("ropipe").c_str(), 0400), 0);

  struct Case {
    std::string path;
    uint32_t attributes;
    uint8_t executable;
    uint64_t size;  // checked for regular files
  } cases[] = {
      {Path("plain.txt"), 0x80, 0, 5},      {Path("readonly.txt"), 0x81, 0, 1}, {Path("tool.sh"), 0x80, 1, 10},
      {Path("folder"), 0x10, 1, 0},         {Path("rofolder"), 0x11, 1, 0},     {"/dev/null", 0x40, 0, 0},
      {Path("pipe"), 0x00, 0, 0},           {Path("ropipe"), 0x01, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TZeltaFileInfo info;
    ASSERT_TRUE(info.LoadInfo(c.path.c_str()));
    EXPECT_EQ(info.Attributes, c.attributes);
    EXPECT_EQ(info.Executable, c.executable);
    // Sizes are compared only for entries expected to carry 0x80.
    if (c.attributes & 0x80) {
      EXPECT_EQ(info.Size, c.size);
    }
    EXPECT_STREQ(info.Path.Text(), c.path.c_str());
    // Name is the last path component, as filesystem::path::filename gives it.
    EXPECT_STREQ(info.Name.Text(), fs::path(c.path).filename().c_str());
    EXPECT_EQ(info.TextReserved1.Count(), 0u);
    EXPECT_EQ(info.TextReserved2.Count(), 0u);
    EXPECT_EQ(info.FlagReserved, 0);
    EXPECT_EQ(info.ModeReserved, 0x4000);
  }
}

TEST_F(TZeltaFileTest, InfoTimesFromStatus) {
  std::string path = Path("dated.txt");
  WriteText(path, "x");
  // 2021-03-04 05:06:07 and 2020-01-02 03:04:05 UTC.
  const time_t modified = 1614834367;
  const time_t accessed = 1577934245;
  struct timespec times[2] = {{accessed, 0}, {modified, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  struct stat status;
  ASSERT_EQ(stat(path.c_str(), &status), 0);

  TZeltaFileInfo info;
  ASSERT_TRUE(info.LoadInfo(path.c_str()));
  // LoadInfo adds QVRP.TimeZoneUTC_Sec to each status time, so the expected seconds add the same
  // offset; calendar fields are checked only when that offset is zero.
  const uint32_t offset = static_cast<uint32_t>(QVRP.TimeZoneUTC_Sec);
  EXPECT_EQ(info.TimeModified.TimeStamp.Seconds, static_cast<uint32_t>(modified) + offset);
  EXPECT_EQ(info.TimeAccess.TimeStamp.Seconds, static_cast<uint32_t>(accessed) + offset);
  EXPECT_EQ(info.TimeStatusChange.TimeStamp.Seconds, static_cast<uint32_t>(status.st_ctime) + offset);
  if (offset == 0) {
    EXPECT_EQ(info.TimeModified.Year, 2021);
    EXPECT_EQ(info.TimeModified.Month, 3);
    EXPECT_EQ(info.TimeModified.Day, 4);
    EXPECT_EQ(info.TimeModified.Hour, 5);
  }
}

// A failed LoadInfo leaves what an earlier load stored, so path and size still name first.txt; a
// fresh object stays at its empty values after the same failure.
TEST_F(TZeltaFileTest, InfoFailureKeepsPreviousContent) {
  std::string path = Path("first.txt");
  WriteText(path, "abc");
  TZeltaFileInfo info;
  ASSERT_TRUE(info.LoadInfo(path.c_str()));
  EXPECT_FALSE(info.LoadInfo(Path("gone.txt").c_str()));
  EXPECT_STREQ(info.Path.Text(), path.c_str());
  EXPECT_EQ(info.Size, 3u);
  EXPECT_FALSE(info.LoadInfo(nullptr));
  // UpdateInfoFile refuses a null destination.
  EXPECT_FALSE(QVRP.UpdateInfoFile(path.c_str(), nullptr));

  TZeltaFileInfo empty;
  EXPECT_FALSE(empty.LoadInfo(Path("gone.txt").c_str()));
  EXPECT_EQ(empty.Path.Count(), 0u);
  EXPECT_EQ(empty.Attributes, 0u);
  EXPECT_EQ(empty.ModeReserved, 0);
}

// ---- TZeltaFileInfoList ----

TEST_F(TZeltaFileTest, InfoListOwnsRecords) {
  // Add copies a path into a new record even when the file is missing, leaving that record's
  // description empty; Delete shifts later records down, so after deleting index 1, b.txt moves
  // from 2 to 1, and Clear on an empty list still succeeds.
  WriteText(root / "a.txt", "a");
  WriteText(root / "b.txt", "bb");
  TZeltaFileInfoList list;
  EXPECT_FALSE(list.Add(nullptr));
  EXPECT_TRUE(list.Add(Path("a.txt").c_str()));
  EXPECT_TRUE(list.Add(Path("missing.txt").c_str()));  // listed with an empty description
  EXPECT_TRUE(list.Add(Path("b.txt").c_str()));
  ASSERT_EQ(list.Count(), 3u);
  EXPECT_EQ(list.GetItem(1)->Path.Count(), 0u);
  EXPECT_EQ(list.GetItem(3), nullptr);

  EXPECT_FALSE(list.Delete(3));
  EXPECT_TRUE(list.Delete(1));
  ASSERT_EQ(list.Count(), 2u);
  EXPECT_STREQ(list.GetItem(0)->Name.Text(), "a.txt");
  EXPECT_STREQ(list.GetItem(1)->Name.Text(), "b.txt");
  EXPECT_EQ(list.GetItem(1)->Size, 2u);
  EXPECT_TRUE(list.Clear());
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_TRUE(list.Clear());
  EXPECT_TRUE(list.Add(Path("a.txt").c_str()));  // records left for the destructor
}

// ---- folder listing ----

class TZeltaFileDirTest : public TZeltaFileTest {
 protected:
  // Builds a tree with mixed-case extensions, a file without one, nested folders, an empty folder
  // and a folder link; each file holds its own relative name.
  void SetUp() override {
    TZeltaFileTest::SetUp();
    for (const char* name : {"a.crt", "b.CRT", "c.pem", "noext", "sub/d.crt", "sub/e.txt", "sub/deeper/f.Crt"})
      WriteText(root / name, name);
    fs::create_directories(root / "emptydir");
    // A link to a folder is an entry like a file: listed, never entered.
    fs::create_directory_symlink(root / "sub", root / "link.crt");
  }

  // const_cast because Count and GetItem are called on the non-const list; every path must start
  // with root plus a slash, and the stripped names go into a set, so a duplicate shows as a size
  // mismatch.
  std::set<std::string> Listed(const TZeltaFileInfoList& constList) {
    auto& list = const_cast<TZeltaFileInfoList&>(constList);
    std::set<std::string> names;
    for (uint64_t i = 0; i < list.Count(); ++i) {
      std::string path = list.GetItem(i)->Path.Text();
      EXPECT_EQ(path.compare(0, root.string().size() + 1, root.string() + "/"), 0) << path;
      names.insert(path.substr(root.string().size() + 1));
    }
    EXPECT_EQ(names.size(), list.Count()) << "an entry was listed twice";
    return names;
  }
};

TEST_F(TZeltaFileDirTest, FilterAndRecursion) {
  struct Case {
    const char* name;
    const char* filter;
    bool recursive;
    std::set<std::string> expected;
  };
  const std::set<std::string> top = {"a.crt", "b.CRT", "c.pem", "noext", "link.crt"};
  std::set<std::string> all = top;
  all.insert({"sub/d.crt", "sub/e.txt", "sub/deeper/f.Crt"});
  // Derived from the tree: extension matching ignores case, so *.crt also takes b.CRT and f.Crt;
  // *, *.* and no filter give the same top set, noext included; folders such as sub and emptydir
  // are never listed themselves, while link.crt is listed but not entered.
  const Case cases[] = {
      {"crt_any_case", "*.crt", false, {"a.crt", "b.CRT", "link.crt"}},
      {"crt_recursive", "*.crt", true, {"a.crt", "b.CRT", "link.crt", "sub/d.crt", "sub/deeper/f.Crt"}},
      {"upper_case_filter", "*.CRT", false, {"a.crt", "b.CRT", "link.crt"}},
      {"pem", "*.pem", false, {"c.pem"}},
      {"star_dot_star", "*.*", false, top},
      {"star", "*", false, top},
      {"no_filter", nullptr, false, top},
      {"star_recursive", "*", true, all},
      {"nothing_matches", "*.der", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TZeltaFileInfoList list;
    ASSERT_TRUE(list.Add(Path("a.crt").c_str()));  // the listing clears the list first
    ASSERT_TRUE(TZeltaFileDirPlatform::Dir(&list, root.c_str(), c.filter, c.recursive));
    EXPECT_EQ(Listed(list), c.expected);
  }
}

TEST_F(TZeltaFileDirTest, RecordsAreFilled) {
  TZeltaFileInfoList list;
  ASSERT_TRUE(TZeltaFileDirPlatform::Dir(&list, (root / "sub").c_str(), "*.txt", false));
  ASSERT_EQ(list.Count(), 1u);
  TZeltaFileInfo* info = list.GetItem(0);
  EXPECT_STREQ(info->Name.Text(), "e.txt");
  // WriteText stored each file's relative name as its content, so e.txt is strlen("sub/e.txt") = 9
  // bytes.
  EXPECT_EQ(info->Size, strlen("sub/e.txt"));
  EXPECT_EQ(info->Attributes, ZFILE_ATTR_NORMAL);
}

TEST_F(TZeltaFileDirTest, Failures) {
  TZeltaFileInfoList list;
  ASSERT_TRUE(list.Add(Path("a.crt").c_str()));
  EXPECT_FALSE(TZeltaFileDirPlatform::Dir(&list, Path("missing").c_str(), "*", false));
  EXPECT_EQ(list.Count(), 1u);  // a folder that cannot be opened leaves the list alone
  // A path to a regular file is not a folder and also fails.
  EXPECT_FALSE(TZeltaFileDirPlatform::Dir(&list, Path("a.crt").c_str(), "*", false));
  EXPECT_FALSE(TZeltaFileDirPlatform::Dir(&list, nullptr, "*", false));
  EXPECT_FALSE(TZeltaFileDirPlatform::Dir(nullptr, root.c_str(), "*", false));
  // An empty folder is a success that leaves the list empty, clearing the a.crt record added at
  // the start.
  EXPECT_TRUE(TZeltaFileDirPlatform::Dir(&list, Path("emptydir").c_str(), "*", true));
  EXPECT_EQ(list.Count(), 0u);
}
