// The computer's identity and the platform's file, process and network routines: the registry
// text parser on recorded texts, the sysfs disk source on scratch trees, CPUID, os-release,
// folder removal, the temporary folder, command output and descriptor waits.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "TZeltaDebug.h"
#include "TZeltaDiskInfoParser.h"
#include "TZeltaMemory.h"
#include "TZeltaRotPadroes.h"
#include "TZeltaSystemInfo.h"
#include "LogCapture.h"

namespace fs = std::filesystem;

namespace {

// Two parent_path calls climb from the folder holding this source to its parent, so
// tests/unit/test_SystemInfo.cpp leads to tests/fixtures/diskinfo/<name>. A relative __FILE__
// resolves against the working directory the tests are run from.
std::string FixturePath(const char* name) {
  return (fs::path(__FILE__).parent_path().parent_path() / "fixtures" / "diskinfo" / name).string();
}

// Missing parent folders are created first, so a nested path such as devices/nvme0n1/device/model
// is written in one call. Binary mode keeps each "\n" as one byte, and an existing file is
// overwritten.
void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A scratch folder removed after each test.
class SysInfoScratchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing run of X in place, so the pattern must end in exactly six X
    // and is passed as the string's own writable buffer.
    std::string pattern = (fs::temp_directory_path() / "zelta_sys_XXXXXX").string();
    // An ASSERT in SetUp stops the test before any body runs with an empty root.
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    root = pattern;
  }
  void TearDown() override {
    // The error_code overload keeps TearDown from throwing, even when a test leaves links or stops
    // halfway.
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  fs::path root;
};

}  // namespace

// ---- registry text parser ----

struct ParserCase {
  // The instantiation below uses this as the test name suffix, so it may hold only letters, digits
  // and underscores.
  const char* name;
  const char* fixture;
  bool result;
  // Serial and model are compared exactly, with blanks kept, even in rows where result is false.
  const char* serial;
  const char* model;
  // With null no log check is made; otherwise the line need only appear somewhere in the captured
  // text.
  const char* logged;  // error line expected on failure
};

// The first row keeps padding blanks on both values. A missing serial leaves both fields empty
// instead of the 'z' fill. A missing model keeps the serial already read. An empty quoted serial
// is still a success.
const ParserCase kParserCases[] = {
    {"found_blanks_kept", "ahci_found.txt", true, "      WD-WCC6Y3KJ2LT1", "WDC WD10EZEX-08WN4A0                    ",
     nullptr},
    {"model_without_serial", "ahci_model_no_serial.txt", false, "", "", "Falha ao recuperar o 'Serial Number'\n"},
    {"compact_dictionary_is_not_the_key", "ahci_compact_serial_only.txt", false, "", "",
     "Falha ao recuperar o 'Serial Number'\n"},
    {"serial_without_model", "ahci_serial_no_model.txt", false, "S0Z4NEAC948162", "",
     "Falha ao recuperar o 'Model'\n"},
    {"empty_serial_as_it_stands", "ahci_empty_serial.txt", true, "", "VBOX HARDDISK", nullptr},
};

// Each table row becomes one instance of the test below.
class DiskInfoParserTest : public ::testing::TestWithParam<ParserCase> {};

TEST_P(DiskInfoParserTest, ReadsQuotedValues) {
  const ParserCase& c = GetParam();
  TZeltaMemory text;
  ASSERT_TRUE(text.LoadFromFile(FixturePath(c.fixture).c_str())) << c.fixture;
  TZeltaDiskInfo info;
  memset(&info, 'z', sizeof(info));  // stale content must not survive
  // The capture is opened before the parse so the parse's error line falls inside what Text()
  // returns.
  LogCapture log;
  EXPECT_EQ(TZeltaDiskInfo_ParseRegistryText(&text, &info), c.result);
  EXPECT_STREQ(info.DiskSerialNumber, c.serial);
  EXPECT_STREQ(info.DiskProductId, c.model);
  // Every row expects an empty vendor: the parser writes it but never fills it from this text.
  EXPECT_STREQ(info.DiskVendorId, "");
  if (c.logged) {
    EXPECT_NE(log.Text().find(c.logged), std::string::npos) << log.Text();
  }
}

// The name lambda makes each row's instance name end in its own name, for example
// Fixtures/DiskInfoParserTest.ReadsQuotedValues/found_blanks_kept.
INSTANTIATE_TEST_SUITE_P(Fixtures, DiskInfoParserTest, ::testing::ValuesIn(kParserCases),
                         [](const ::testing::TestParamInfo<ParserCase>& row) { return row.param.name; });

TEST(DiskInfoParser, LongValuesAreCutTo99Characters) {
  TZeltaMemory text;
  ASSERT_TRUE(text.LoadFromFile(FixturePath("ahci_long_values.txt").c_str()));
  TZeltaDiskInfo info;
  ASSERT_TRUE(TZeltaDiskInfo_ParseRegistryText(&text, &info));
  // 60 X plus 39 Y makes 99 characters, so the cut falls inside the fixture's Y run and anything
  // beyond it is dropped.
  EXPECT_EQ(std::string(info.DiskSerialNumber), std::string(60, 'X') + std::string(39, 'Y'));
  EXPECT_EQ(std::string(info.DiskProductId), std::string(99, 'M'));
}

TEST(DiskInfoParser, NullArgumentsFail) {
  TZeltaMemory text;
  // The text is built in memory in the same key = "value" form the fixtures use.
  text.Add("\"Serial Number\" = \"A\"\n\"Model\" = \"B\"\n");
  TZeltaDiskInfo info;
  EXPECT_FALSE(TZeltaDiskInfo_ParseRegistryText(&text, nullptr));
  EXPECT_FALSE(TZeltaDiskInfo_ParseRegistryText(nullptr, &info));
  // The same text parses once both pointers are given, so the two false results above come from
  // the nulls alone.
  EXPECT_TRUE(TZeltaDiskInfo_ParseRegistryText(&text, &info));
  EXPECT_STREQ(info.DiskSerialNumber, "A");
  EXPECT_STREQ(info.DiskProductId, "B");
}

// ---- sysfs disk source ----

struct SysfsFile {
  // The first component is the disk name and becomes the block link; the rest is the file inside
  // that disk's device folder.
  const char* path;  // relative to the block folder
  const char* text;
};

struct SysfsCase {
  const char* name;
  bool makeBlockDir;
  // Unused slots are zero-initialised, so their path is null and the setup loop skips them.
  SysfsFile files[8];
  // The file is written under the scratch root, never under the real system path.
  const char* machineId;      // null: no file
  const char* dbusMachineId;  // null: no file
  bool result;
  const char* model;
  const char* serial;
};

// The rows show the search order. Loop, ram, zram and dm entries are passed over even when they
// carry a serial. Disks are taken by name, not by creation order, so sda wins over sdb. A serial
// file at the disk's top level wins over device/serial. Trailing blanks and the newline are
// trimmed. With no usable serial, the machine-id text is used, then the dbus one, while a model
// already read is kept. A blank-only serial or an id of just "\n" counts as absent.
const SysfsCase kSysfsCases[] = {
    {"nvme_with_serial",
     true,
     {{"loop0/size", "0\n"},
      {"dm-0/serial", "DMSERIAL\n"},
      {"nvme0n1/serial", "S4EWNX0R123456      \n"},
      {"nvme0n1/device/model", "Samsung SSD 970 EVO Plus 1TB            \n"}},
     "machine0123\n",
     nullptr,
     true,
     "Samsung SSD 970 EVO Plus 1TB",
     "S4EWNX0R123456"},
    {"sda_with_device_serial",
     true,
     {{"loop3/size", "0\n"},
      {"ram0/size", "0\n"},
      {"zram0/serial", "ZRAM\n"},
      {"sda/device/serial", "WD-WCC6Y3KJ2LT1\n"},
      {"sda/device/model", "WDC WD10EZEX-08W\n"}},
     "machine0123\n",
     nullptr,
     true,
     "WDC WD10EZEX-08W",
     "WD-WCC6Y3KJ2LT1"},
    {"first_disk_by_name",
     true,
     {{"sdb/device/serial", "SECOND\n"}, {"sda/device/serial", "FIRST\n"}, {"sda/device/model", "Disk A\n"}},
     nullptr,
     nullptr,
     true,
     "Disk A",
     "FIRST"},
    {"serial_file_preferred_over_device_serial",
     true,
     {{"vda/serial", "TOP\n"}, {"vda/device/serial", "NESTED\n"}},
     nullptr,
     nullptr,
     true,
     "",
     "TOP"},
    {"only_loop_devices_use_machine_id",
     true,
     {{"loop0/size", "0\n"}, {"loop1/size", "0\n"}},
     "3d1219c7c4c5404aaa1f6d2a48adfda4\n",
     nullptr,
     true,
     "",
     "3d1219c7c4c5404aaa1f6d2a48adfda4"},
    {"no_block_folder_uses_machine_id", false, {}, "abc\n", nullptr, true, "", "abc"},
    {"disk_without_serial_keeps_model",
     true,
     {{"sda/device/model", "QEMU HARDDISK   \n"}},
     "abc\n",
     nullptr,
     true,
     "QEMU HARDDISK",
     "abc"},
    {"blank_serial_counts_as_missing", true, {{"sda/device/serial", "    \n"}}, "abc\n", nullptr, true, "", "abc"},
    {"dbus_machine_id_when_etc_missing", true, {}, nullptr, "dbus-id\n", true, "", "dbus-id"},
    {"empty_machine_id_falls_back", true, {}, "\n", "dbus-id\n", true, "", "dbus-id"},
    {"nothing_at_all_fails", true, {{"loop0/size", "0\n"}}, nullptr, nullptr, false, "", ""},
};

// WithParamInterface adds the row parameter while keeping the scratch folder's SetUp and TearDown
// for every row.
class DiskSysfsTest : public SysInfoScratchTest, public ::testing::WithParamInterface<SysfsCase> {};

TEST_P(DiskSysfsTest, ChoosesDiskAndSerial) {
  const SysfsCase& c = GetParam();
  fs::path devices = root / "devices";
  // Block holds only links into devices. When makeBlockDir is false it is never created, and that
  // row has no files that would need it.
  fs::path block = root / "block";
  if (c.makeBlockDir) fs::create_directories(block);
  // As in sysfs, each block entry is a link to its device folder.
  for (const SysfsFile& file : c.files) {
    if (!file.path) continue;
    std::string relative(file.path);
    // For example, "nvme0n1/device/model" gives "nvme0n1".
    std::string disk = relative.substr(0, relative.find('/'));
    WriteText(devices / relative, file.text);
    // symlink_status tests the link itself, so a second file of the same disk does not try to
    // create the link again, which would throw.
    if (!fs::exists(fs::symlink_status(block / disk))) fs::create_directory_symlink(devices / disk, block / disk);
  }
  if (c.machineId) WriteText(root / "machine-id", c.machineId);
  if (c.dbusMachineId) WriteText(root / "dbus" / "machine-id", c.dbusMachineId);

  TZeltaDiskInfo info;
  // Any field the call leaves untouched still holds 'z' bytes and fails the string checks.
  memset(&info, 'z', sizeof(info));
  // Both id paths are always passed, even when no file was written, so a missing file must count
  // as no id rather than an error.
  EXPECT_EQ(TZeltaSystemInfo_DiskFromSysfs(block.c_str(), (root / "machine-id").c_str(),
                                           (root / "dbus" / "machine-id").c_str(), &info),
            c.result);
  EXPECT_STREQ(info.DiskProductId, c.model);
  EXPECT_STREQ(info.DiskSerialNumber, c.serial);
  EXPECT_STREQ(info.DiskVendorId, "");
}

INSTANTIATE_TEST_SUITE_P(Trees, DiskSysfsTest, ::testing::ValuesIn(kSysfsCases),
                         [](const ::testing::TestParamInfo<SysfsCase>& row) { return row.param.name; });

TEST_F(SysInfoScratchTest, SysfsLongSerialIsCutTo99Characters) {
  // Here sda is a plain folder, not a link, and both id paths are null, so the serial must come
  // from the tree alone.
  WriteText(root / "block" / "sda" / "device" / "serial", std::string(150, 'S') + "\n");
  TZeltaDiskInfo info;
  ASSERT_TRUE(TZeltaSystemInfo_DiskFromSysfs((root / "block").c_str(), nullptr, nullptr, &info));
  EXPECT_EQ(std::string(info.DiskSerialNumber), std::string(99, 'S'));
}

// This machine's identity, whatever its disks: containers often show only loop devices.
TEST(SystemIdentity, DiskInfoOfThisMachine) {
  // A readable id file guarantees success, because the id is the last fallback when no disk serial
  // exists.
  bool hasId = access(ZSYS_MACHINE_ID, R_OK) == 0 || access(ZSYS_MACHINE_ID_DBUS, R_OK) == 0;
  TZeltaDiskInfo expected;
  // The source routine is called on the real paths to get the expected values, which are then
  // compared with what the public entry returns.
  bool sourceResult = TZeltaSystemInfo_DiskFromSysfs(ZSYS_SYSFS_BLOCK, ZSYS_MACHINE_ID, ZSYS_MACHINE_ID_DBUS, &expected);
  TZeltaDiskInfo info;
  bool result = QVRP.myPC_GetDiskInfo(0, &info);
  EXPECT_EQ(result, sourceResult);
  if (hasId) {
    EXPECT_TRUE(result);
  }
  if (result) {
    EXPECT_GT(strlen(info.DiskSerialNumber), 0u);
    EXPECT_STREQ(info.DiskSerialNumber, expected.DiskSerialNumber);
    EXPECT_STREQ(info.DiskProductId, expected.DiskProductId);
  }
  // A null output pointer is refused.
  EXPECT_FALSE(QVRP.myPC_GetDiskInfo(0, nullptr));
}

TEST(SystemIdentity, SerialIsMaskedInTheLog) {
  TZeltaDiskInfo info;
  LogCapture log;
  if (!QVRP.myPC_GetDiskInfo(0, &info)) GTEST_SKIP() << "no disk serial nor machine-id here";
  std::string text = log.Text();
  EXPECT_NE(text.find("myPC_GetDiskInfo: DiskProductId=["), std::string::npos) << text;
  // Serials of four characters or fewer are logged as they are (see the next test), so only longer
  // ones are checked for absence.
  if (strlen(info.DiskSerialNumber) > 4) {
    EXPECT_EQ(text.find(info.DiskSerialNumber), std::string::npos) << text;
  }
}

TEST(SystemIdentity, MaskKeepsLastFourCharacters) {
  struct Case {
    const char* text;
    const char* masked;
  } cases[] = {{"", ""}, {"abc", "abc"}, {"abcd", "abcd"}, {"abcdef", "**cdef"}};
  for (const Case& c : cases) {
    char out[16];
    TZeltaSystemInfo_MaskText(c.text, out, sizeof(out));
    EXPECT_STREQ(out, c.masked) << c.text;
  }
  char small[4];
  // The masked form "****efgh" does not fit four bytes, so only three characters plus the
  // terminator are kept, all of them stars.
  TZeltaSystemInfo_MaskText("abcdefgh", small, sizeof(small));
  EXPECT_STREQ(small, "***");
}

// ---- CPU ----

TEST(SystemIdentity, CpuInfoOfThisMachine) {
  TZeltaCPUInfo info;
  // The 'z' fill makes an unterminated or unwritten name show up in the length checks.
  memset(&info, 'z', sizeof(info));
  ASSERT_TRUE(QVRP.myPC_GetCPUInfo(1, &info));
  EXPECT_GT(strlen(info.CPU_Name), 0u);
  EXPECT_LT(strlen(info.CPU_Name), 100u);
  EXPECT_NE(info.CPU_Name[0], ' ');
  // The identifier is always eight hex digits, in upper case.
  ASSERT_EQ(strlen(info.CPU_Identifier), 8u) << info.CPU_Identifier;
  for (const char* p = info.CPU_Identifier; *p; ++p) EXPECT_TRUE(isdigit(*p) || (*p >= 'A' && *p <= 'F')) << *p;
  EXPECT_FALSE(QVRP.myPC_GetCPUInfo(1, nullptr));
}

TEST(SystemIdentity, CpuRecordFormat) {
  struct Case {
    const char* name;
    const char* brand;
    uint32_t signature;
    const char* cpuName;
    const char* identifier;
  } cases[] = {
      {"memory_order", "Intel(R) Core(TM) i7-9750H CPU @ 2.60GHz", 0x000906EAu, "Intel(R) Core(TM) i7-9750H CPU @ 2.60GHz",
       "EA060900"},
      {"leading_blanks_dropped", "        Intel(R) Xeon(R) CPU", 0x00050654u, "Intel(R) Xeon(R) CPU", "54060500"},
      {"full_48_bytes_without_nul", "AMD EPYC 7B13 64-Core Processor                 ", 0x00A00F11u,
       "AMD EPYC 7B13 64-Core Processor                 ", "110FA000"},
      {"upper_case_hex", "X", 0xABCDEF01u, "X", "01EFCDAB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The brand is a zero-filled 48-byte array, so shorter brands end in NUL while the
    // 48-character one fills it with no terminator. That row checks that all 48 bytes are kept,
    // trailing blanks included.
    char brand[48] = {0};
    memcpy(brand, c.brand, std::min<size_t>(strlen(c.brand), sizeof(brand)));
    TZeltaCPUInfo info;
    TZeltaSystemInfo_FillCPUInfo(brand, c.signature, &info);
    EXPECT_STREQ(info.CPU_Name, c.cpuName);
    EXPECT_STREQ(info.CPU_Identifier, c.identifier);
  }
}

// ---- operating-system version ----

TEST_F(SysInfoScratchTest, VersionIdFromOsRelease) {
  struct Case {
    const char* name;
    const char* content;
    bool result;
    const char* value;
  } cases[] = {
      {"double_quoted", "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\n", true, "12"},
      {"unquoted", "ID=ubuntu\nVERSION_ID=22.04\n", true, "22.04"},
      {"single_quoted_last_line_no_newline", "ID=x\nVERSION_ID='3.19.1'", true, "3.19.1"},
      {"similar_key_ignored", "VERSION_IDX=9\nVERSION=\"sid\"\n", false, ""},
      {"missing", "PRETTY_NAME=\"Debian GNU/Linux trixie/sid\"\n", false, ""},
      {"empty_value", "VERSION_ID=\"\"\n", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own file named after the case in the scratch folder.
    fs::path file = root / c.name;
    WriteText(file, c.content);
    TZeltaMemory value;
    EXPECT_EQ(TZeltaSystemInfo_ReadVersionId(file.c_str(), &value), c.result);
    // A fresh buffer is used per case, and failed reads expect it still empty.
    EXPECT_STREQ(value.Text(), c.value);
  }
  TZeltaMemory value;
  EXPECT_FALSE(TZeltaSystemInfo_ReadVersionId((root / "absent").c_str(), &value));
}

TEST(SystemIdentity, VersionTextFormat) {
  TZeltaMemory text;
  TZeltaSystemInfo_FormatVersionOS("12", "Linux 6.1.0-18-amd64 #1 SMP", &text);
  EXPECT_STREQ(text.Text(), "Unknow - 12 / Linux 6.1.0-18-amd64 #1 SMP");
  // No release name is known for any version here.
  TZeltaSystemInfo_FormatVersionOS("10.15.6", nullptr, &text);
  EXPECT_STREQ(text.Text(), "Unknow - 10.15.6");
}

TEST(SystemIdentity, VersionOfThisMachineIsCached) {
  TZeltaMemory version;
  // The expected version follows the same order: the first os-release path, then the second.
  bool known = TZeltaSystemInfo_ReadVersionId(ZSYS_OS_RELEASE, &version) ||
               TZeltaSystemInfo_ReadVersionId(ZSYS_OS_RELEASE_LIB, &version);
  const char* text = QVRP.myPC_Version_OS();
  ASSERT_NE(text, nullptr);
  if (!known) {
    EXPECT_STREQ(text, "");
    return;
  }
  // Only the start is compared, because the rest holds this machine's kernel text.
  std::string expectedStart = std::string("Unknow - ") + version.Text() + " / Linux ";
  EXPECT_EQ(std::string(text).compare(0, expectedStart.size(), expectedStart), 0) << text;
  // Pointer equality shows a second call returns the same cached buffer.
  EXPECT_EQ(QVRP.myPC_Version_OS(), text);
}

// ---- instance file ----

TEST(SystemIdentity, InstanceFileIsThisProgram) {
  // true gives the running program's full path and false its folder. equivalent compares the files
  // themselves, so the /proc/self/exe link is resolved.
  const char* path = QVRP.myAPP_InstanceFileName(true);
  const char* folder = QVRP.myAPP_InstanceFileName(false);
  ASSERT_NE(path, nullptr);
  ASSERT_NE(folder, nullptr);
  EXPECT_TRUE(fs::equivalent(path, "/proc/self/exe")) << path;
  EXPECT_EQ(fs::path(path).parent_path().string(), folder);
  EXPECT_STREQ(QVRP.GetAppVersion_FileName(path), "Unknow");
  EXPECT_STREQ(QVRP.GetAppVersion_FileName(nullptr), "Unknow");
}

// ---- folder removal ----

TEST_F(SysInfoScratchTest, DeleteDirectoryRemovesTreeButNotLinkTargets) {
  fs::path outside = root / "outside";
  WriteText(outside / "keep.txt", "keep");
  fs::path tree = root / "tree";
  WriteText(tree / "a.txt", "a");
  WriteText(tree / "sub" / "b.txt", "b");
  WriteText(tree / "sub" / "deeper" / "c.txt", "c");
  fs::create_directories(tree / "empty");
  // Links to a folder, a nested link, a link to a file and a dangling link test that links are
  // removed themselves and never followed.
  fs::create_directory_symlink(outside, tree / "link_to_folder");
  fs::create_directory_symlink(outside, tree / "sub" / "nested_link");
  fs::create_symlink(outside / "keep.txt", tree / "link_to_file");
  fs::create_symlink(root / "nowhere", tree / "dangling");

  EXPECT_EQ(QVRP.DeleteDirectory(tree.c_str()), 0);
  // symlink_status is used so that even a leftover dangling link would count as not removed.
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
}

TEST_F(SysInfoScratchTest, DeleteDirectoryCases) {
  fs::path outside = root / "outside";
  WriteText(outside / "keep.txt", "keep");
  fs::create_directory_symlink(outside, root / "link");
  fs::create_directories(root / "a" / "b");
  WriteText(root / "file.txt", "x");

  // A link given as the folder is removed itself, its target kept (with or without a final "/").
  EXPECT_EQ(QVRP.DeleteDirectory((root / "link").c_str()), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(root / "link")));
  fs::create_directory_symlink(outside, root / "link");
  EXPECT_EQ(QVRP.DeleteDirectory(((root / "link").string() + "/").c_str()), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(root / "link")));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));

  EXPECT_EQ(QVRP.DeleteDirectory((root / "file.txt").c_str()), 0);  // as "rm -rf" does
  EXPECT_FALSE(fs::exists(root / "file.txt"));
  EXPECT_EQ(QVRP.DeleteDirectory((root / "missing").c_str()), 0);

  EXPECT_NE(QVRP.DeleteDirectory(nullptr), 0);
  EXPECT_NE(QVRP.DeleteDirectory(""), 0);
  // "a/b/.." and "a/." both name "a" and are refused, and the check below shows nothing under them
  // was touched.
  EXPECT_NE(QVRP.DeleteDirectory(((root / "a" / "b").string() + "/..").c_str()), 0);
  EXPECT_NE(QVRP.DeleteDirectory(((root / "a").string() + "/.").c_str()), 0);
  EXPECT_TRUE(fs::exists(root / "a" / "b"));
}

// ---- temporary folder ----

TEST_F(SysInfoScratchTest, PathSystemTempIsModuleTmpOwnerOnly) {
  // myAPP_ModulePath is a shared global pointer, so it is saved and restored for later tests. Only
  // the pointer is stored, so the string it points to must outlive its use.
  const char* saved = QVRP.myAPP_ModulePath;
  std::string module = root.string();
  QVRP.myAPP_ModulePath = module.c_str();
  TZeltaMemory path;
  // The old content must be replaced by the path, not appended to.
  path.Add("old content");
  EXPECT_TRUE(QVRP.GetPathSystemTemp(&path));
  EXPECT_EQ(std::string(path.Text()), module + "/tmp");
  struct stat status;
  ASSERT_EQ(stat(path.Text(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  // Mode 0700 gives owner-only access.
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  EXPECT_TRUE(QVRP.GetPathSystemTemp(&path));  // already there

  // A file in the way is not a folder.
  std::string blocked = (root / "blocked").string();
  // A regular file named tmp stands where the folder would go, so the call fails.
  WriteText(root / "blocked" / "tmp", "file");
  QVRP.myAPP_ModulePath = blocked.c_str();
  EXPECT_FALSE(QVRP.GetPathSystemTemp(&path));
  QVRP.myAPP_ModulePath = saved;
  EXPECT_FALSE(QVRP.GetPathSystemTemp(nullptr));
}

// ---- commands and descriptors ----

TEST(PlatformProcess, SytemExecCommandRunsWordsWithoutShell) {
  // The marker name uses the process id, and any leftover from an earlier run is removed so the
  // absence check later means nothing ran these words through a shell.
  const std::string marker = "/tmp/tokora_exec_marker_" + std::to_string(getpid());
  std::remove(marker.c_str());
  struct ExecCase {
    std::string command;
    std::string expected;
  } cases[] = {
      {"echo a b", "a b\n"},
      {"  echo \t spaced   words ", "spaced words\n"},
      // Shell syntax is passed on literally as arguments.
      {"echo x;touch " + marker, "x;touch " + marker + "\n"},
      {"echo $(touch " + marker + ") `id` 'q' > " + marker, "$(touch " + marker + ") `id` 'q' > " + marker + "\n"},
  };
  for (const ExecCase& c : cases) {
    SCOPED_TRACE(c.command);
    TZeltaMemory command;
    command.Add(c.command.c_str());
    TZeltaMemory output;
    output.Add("stale");
    ASSERT_TRUE(QVRP.SytemExecCommand(&command, &output));
    // Count is used so the comparison covers the exact bytes, and "stale" must be gone.
    EXPECT_EQ(std::string(output.Text(), output.Count()), c.expected);
  }
  EXPECT_FALSE(std::filesystem::exists(marker));

  // Output longer than one read piece is collected whole.
  TZeltaMemory command;
  command.Add("head -c 300 /dev/zero");
  TZeltaMemory output;
  ASSERT_TRUE(QVRP.SytemExecCommand(&command, &output));
  // Text() would stop at the first NUL, so the length-aware constructor is needed to see all 300
  // zero bytes.
  EXPECT_EQ(std::string(output.Text(), output.Count()), std::string(300, '\0'));

  // A program that cannot start or ends with a failure status, an empty command and missing
  // arguments fail.
  for (const char* failing : {"/no/such/program_tokora", "false", "ls /no/such/folder_tokora", "", "   "}) {
    SCOPED_TRACE(failing);
    TZeltaMemory bad;
    bad.Add(failing);
    EXPECT_FALSE(QVRP.SytemExecCommand(&bad, &output));
  }
  EXPECT_FALSE(QVRP.SytemExecCommand(nullptr, &output));
  EXPECT_FALSE(QVRP.SytemExecCommand(&command, nullptr));
}

TEST(PlatformProcess, WaitHandleReportsReadyDescriptor) {
  int first[2], second[2];
  ASSERT_EQ(pipe(first), 0);
  ASSERT_EQ(pipe(second), 0);
  // Nothing to read yet: time-out.
  EXPECT_EQ(QVRP.WaitHandle(first[0], second[0], -1, 0, 20000), 0);
  ASSERT_EQ(write(second[1], "x", 1), 1);
  EXPECT_EQ(QVRP.WaitHandle(first[0], second[0], -1, 1, 0), second[0]);
  ASSERT_EQ(write(first[1], "y", 1), 1);
  // Both read ends now hold data, and the first one wins.
  EXPECT_EQ(QVRP.WaitHandle(first[0], second[0], -1, 1, 0), first[0]);  // order read1, read2, write
  // The write end of a pipe with room to spare is ready at once, so waiting without a limit
  // returns immediately.
  EXPECT_EQ(QVRP.WaitHandle(-1, -1, first[1], -1, -1), first[1]);     // writable, no limit
  // dup then close gives a descriptor number that is no longer open, and the wait reports -1.
  int closed = dup(first[0]);
  close(closed);
  EXPECT_EQ(QVRP.WaitHandle(closed, -1, -1, 0, 0), -1);
  for (int fd : {first[0], first[1], second[0], second[1]}) close(fd);
}

// Only names resolved on this machine: no query leaves it.
TEST(PlatformNetwork, ResolvesLocalNames) {
  TZeltaMemory address;
  ASSERT_TRUE(QVRP.IP_GetHostByname("127.0.0.1", &address));
  // A numeric address comes back unchanged.
  EXPECT_STREQ(address.Text(), "127.0.0.1");
  EXPECT_TRUE(QVRP.IP_GetHostByname("localhost", &address));
  EXPECT_EQ(std::string(address.Text()).rfind("127.", 0), 0u) << address.Text();
  EXPECT_FALSE(QVRP.IP_GetHostByname(nullptr, &address));
}
