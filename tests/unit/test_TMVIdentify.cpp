// The computer's identity: the digest checked against OpenSSL over the documented joining of the
// sources, its stability within and across processes, the user name changing it (a child
// process with another USER), the failures that empty it, the disk left out when unreadable,
// the QR text's members and escapes, the QR picture decoded back, and the masked log line.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FileTestSupport.h"
#include "TMVIdentify.h"
#include "TZeltaDebug.h"
#include "TZeltaJSON.h"
#include "TZeltaRotPadroes.h"
#include "LogCapture.h"

// Tests TMVIdentify by rebuilding its expected digest independently: the helpers join host, user,
// the optional disk texts and the CPU texts, hash them with OpenSSL's SHA256, and compare the
// uppercase hex with IdentityHash. The cross-process test runs this same test binary again through
// RunProgram with a changed environment, filtered to the child test; the child writes its user
// name and digest to the file named by the report variable. The QR picture test turns the BMP into
// a bordered PGM and decodes it with zbarimg when that program is present. LogCapture collects the
// log so tests can check failure messages and the masked QR line.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Shared by the parent test and the child test: the child test skips unless this variable is set,
// and its value is the path of the report file.
const char* const kReportVariable = "TOKORA_IDENTIFY_REPORT";

// The reference digest, from OpenSSL rather than the system's own engine.
std::string Sha256Hex(const std::string& data) {
  // SHA256 fills 32 bytes, and each byte becomes two uppercase digits, giving 64 characters; for
  // example, byte 0x3C becomes "3C".
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char byte : digest) {
    hex += digits[byte >> 4];
    hex += digits[byte & 0x0F];
  }
  return hex;
}

// Accepts exactly 64 characters from 0-9 and A-F, so lowercase hex also fails and the digest's
// case is checked too.
bool IsUpperHex64(const std::string& text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

std::string Dna(TMVIdentify& identity) { return identity.IdentityHash.GetResultHexAscii(); }
std::string QRText(const TMVIdentify& identity) {
  // Uses Text and Count together, so the string is exactly Count bytes long and is not cut at an
  // early NUL.
  return std::string(identity.QRCode_JSON.DataJSON.Text(), identity.QRCode_JSON.DataJSON.Count());
}

TZeltaDiskInfo Disk(const char* product, const char* vendor, const char* serial) {
  TZeltaDiskInfo disk{};
  // snprintf cuts each text to its field size and always ends it with a NUL, so long test inputs
  // are truncated instead of overflowing.
  snprintf(disk.DiskProductId, sizeof(disk.DiskProductId), "%s", product);
  snprintf(disk.DiskVendorId, sizeof(disk.DiskVendorId), "%s", vendor);
  snprintf(disk.DiskSerialNumber, sizeof(disk.DiskSerialNumber), "%s", serial);
  return disk;
}

TZeltaCPUInfo Cpu(const char* name, const char* identifier) {
  TZeltaCPUInfo cpu{};
  snprintf(cpu.CPU_Name, sizeof(cpu.CPU_Name), "%s", name);
  snprintf(cpu.CPU_Identifier, sizeof(cpu.CPU_Identifier), "%s", identifier);
  return cpu;
}

// What the identity hashes: the texts joined in this order, nothing between them.
std::string Joined(const char* host, const char* user, const TZeltaDiskInfo* disk, const TZeltaCPUInfo& cpu) {
  std::string text = std::string(host) + user;
  // A null disk drops all three disk texts; for example, host "mac", user "ana", no disk and
  // Cpu("e","f") give "macanaef".
  if (disk) text += std::string(disk->DiskProductId) + disk->DiskVendorId + disk->DiskSerialNumber;
  return text + cpu.CPU_Name + cpu.CPU_Identifier;
}

using filetest::ReadFile;
using filetest::WriteFile;

// Looks in each PATH folder for an executable file with that name, skipping empty entries; if PATH
// is unset it falls back to /usr/bin:/bin.
bool HaveProgram(const char* name) {
  const char* path = getenv("PATH");
  std::stringstream list(path ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(list, folder, ':'))
    if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0) return true;
  return false;
}

// Runs a program (no shell) with the given environment; returns its standard output.
std::string RunProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                       int* status) {
  *status = -1;
  int fds[2];
  if (pipe(fds) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output becomes the pipe's write end, the child closes its copy of the
  // read end, and standard error goes to /dev/null, so only the program's output is captured.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv, envp;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must close its own write end before reading; otherwise the pipe would stay open and
  // read would never return end of file.
  close(fds[1]);
  std::string output;
  char buffer[4096];
  ssize_t got;
  // Reads until end of file or a real error, and retries a read that a signal interrupted (EINTR).
  while ((got = read(fds[0], buffer, sizeof(buffer))) > 0 || (got < 0 && errno == EINTR))
    if (got > 0) output.append(buffer, static_cast<size_t>(got));
  close(fds[0]);
  // If the spawn failed, no child exists to wait for, so the result is empty and the status stays
  // -1.
  if (spawned != 0) return "";
  int raw = 0;
  // The status is set only for a normal exit; a child killed by a signal leaves it at -1, which
  // the callers' status checks reject.
  if (waitpid(pid, &raw, 0) == pid && WIFEXITED(raw)) *status = WEXITSTATUS(raw);
  return output;
}

std::vector<std::string> CurrentEnvironment() {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) environment.push_back(*entry);
  return environment;
}

// This process's environment with USER replaced (or added).
std::vector<std::string> EnvironmentWithUser(const std::string& user) {
  std::vector<std::string> environment;
  for (const std::string& entry : CurrentEnvironment())
    if (entry.compare(0, 5, "USER=") != 0) environment.push_back(entry);
  environment.push_back("USER=" + user);
  return environment;
}

class TMVIdentifyTest : public filetest::ScratchFolderTest {
 protected:
  // The QR picture as the desktop shows it (the BMP), framed by a white quiet zone, as PGM.
  std::string PictureAsPgm(const TZeltaMemory& bmp, const char* name) {
    // A BMP needs at least 54 bytes (the file header plus the info header) and must start with
    // "BM"; anything else yields an empty path.
    const uint8_t* b = bmp.FileData;
    if (bmp.Count() < 54 || b[0] != 'B' || b[1] != 'M') return "";
    auto u32 = [b](size_t at) {
      return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
             (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
    };
    // Little-endian header fields: the pixel data offset is at byte 10, the width at 18 and the
    // signed height at 22; a negative height means the rows are stored top-down.
    uint32_t offset = u32(10), width = u32(18);
    int32_t height = static_cast<int32_t>(u32(22));
    uint32_t rows = static_cast<uint32_t>(height < 0 ? -height : height);
    // Rows of 24-bit pixels are padded to a multiple of 4 bytes; for example, width 25 gives 75
    // bytes, padded to 76.
    uint32_t rowBytes = (3 * width + 3) & ~3u;
    // The size check is done in 64 bits, so a large row count cannot wrap around and let the reads
    // below run past the buffer.
    if (offset + static_cast<uint64_t>(rowBytes) * rows > bmp.Count()) return "";
    // A 16-pixel white frame gives the decoder the quiet zone it needs around the symbol.
    const uint32_t border = 16;
    uint32_t side = width + 2 * border, tall = rows + 2 * border;
    std::string path = (root / name).string();
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << side << " " << tall << "\n255\n";
    for (uint32_t y = 0; y < tall; ++y) {
      for (uint32_t x = 0; x < side; ++x) {
        bool inside = y >= border && y < rows + border && x >= border && x < width + border;
        uint8_t gray = 255;
        if (inside) {
          // A bottom-up BMP stores its last row first, so the output row is flipped unless the
          // height was negative.
          uint32_t row = height < 0 ? y - border : rows - 1 - (y - border);
          const uint8_t* pixel = b + offset + static_cast<size_t>(rowBytes) * row + 3 * (x - border);
          // The average of the three colour bytes is cut at 128 to pure black or pure white.
          gray = (pixel[0] + pixel[1] + pixel[2]) / 3 < 128 ? 0 : 255;
        }
        out.put(static_cast<char>(gray));
      }
    }
    return path;
  }
};

// ---- this computer ------------------------------------------------------------------------------

TEST_F(TMVIdentifyTest, BuildsFromThisComputerAsTheDocumentedDigest) {
  TMVIdentify first;
  ASSERT_TRUE(first.Update());
  std::string dna = Dna(first);
  EXPECT_TRUE(IsUpperHex64(dna)) << dna;

  // The same sources read independently of the class.
  TZeltaDiskInfo disk{};
  // The disk may be unreadable on some machines; then Joined leaves the disk out, and the class is
  // expected to do the same.
  bool diskRead = QVRP.myPC_GetDiskInfo(0, &disk);
  TZeltaCPUInfo cpu{};
  ASSERT_TRUE(QVRP.myPC_GetCPUInfo(0, &cpu));
  std::string joined = Joined(QVRP.myPC_HostName(), QVRP.myPC_UserName(), diskRead ? &disk : nullptr, cpu);
  EXPECT_EQ(dna, Sha256Hex(joined));
  EXPECT_STREQ(first.HostName.Text(), QVRP.myPC_HostName());
  EXPECT_STREQ(first.UserName.Text(), QVRP.myPC_UserName());
  EXPECT_STREQ(first.CPUInfo.CPU_Identifier, cpu.CPU_Identifier);

  // Stable: built again on the same object and on another one.
  ASSERT_TRUE(first.Update());
  EXPECT_EQ(Dna(first), dna);
  TMVIdentify second;
  ASSERT_TRUE(second.Update());
  EXPECT_EQ(Dna(second), dna);
  EXPECT_EQ(QRText(second), QRText(first));

  TZeltaJSON read;
  // Parsing the QR text back checks that the three members carry the digest and this computer's
  // names.
  ASSERT_TRUE(read.LoadFromMemory(QRText(first).c_str()));
  EXPECT_STREQ(read.GetValue("dna"), dna.c_str());
  EXPECT_STREQ(read.GetValue("hostname"), QVRP.myPC_HostName());
  EXPECT_STREQ(read.GetValue("user"), QVRP.myPC_UserName());
}

// Runs only inside the child started by the next test: reports what that process builds.
TEST(TMVIdentifyChild, ReportsTheIdentity) {
  const char* report = getenv(kReportVariable);
  // Skipping when the variable is absent keeps an ordinary test run from building and writing a
  // report here.
  if (!report) GTEST_SKIP() << "runs in a child process only";
  TMVIdentify identity;
  ASSERT_TRUE(identity.Update());
  // The report holds the user name and then the digest, each on its own line, which is the form
  // the parent compares against.
  WriteFile(report, identity.UserName.Text() + std::string("\n") + Dna(identity) + "\n");
}

TEST_F(TMVIdentifyTest, AnotherUserNameGivesAnotherIdentityAcrossProcesses) {
  TMVIdentify here;
  ASSERT_TRUE(here.Update());
  TZeltaDiskInfo disk{};
  bool diskRead = QVRP.myPC_GetDiskInfo(0, &disk);
  TZeltaCPUInfo cpu{};
  ASSERT_TRUE(QVRP.myPC_GetCPUInfo(0, &cpu));

  const struct {
    const char* name;
    std::string user;
    bool sameAsHere;
  } cases[] = {
      {"same user", here.UserName.Text(), true},
      {"renamed user", std::string(here.UserName.Text()) + "-renamed", false},
      {"unrelated user", "tokora-identity-probe", false},
  };
  // /proc/self/exe points to the running test binary, so the child is this same program.
  std::string program = fs::read_symlink("/proc/self/exe").string();
  for (const auto& c : cases) {
    std::string report = (root / "report.txt").string();
    // Removing the report before each case stops a file from an earlier case from satisfying this
    // one.
    fs::remove(report);
    std::vector<std::string> environment = EnvironmentWithUser(c.user);
    environment.push_back(std::string(kReportVariable) + "=" + report);
    int status = -1;
    // The filter makes the child run only the reporting test, with USER and the report path from
    // the built environment.
    RunProgram({program, "--gtest_filter=TMVIdentifyChild.ReportsTheIdentity"}, environment, &status);
    ASSERT_EQ(status, 0) << c.name;
    // The expected digest joins c.user with this process's host, disk and CPU, so the child must
    // read the same hardware sources as the parent.
    std::string expected = c.user + "\n" +
                           Sha256Hex(Joined(QVRP.myPC_HostName(), c.user.c_str(), diskRead ? &disk : nullptr, cpu)) +
                           "\n";
    EXPECT_EQ(ReadFile(report), expected) << c.name;
    // The child's report matches this process's own identity only in the case that keeps the same
    // user name.
    EXPECT_EQ(ReadFile(report) == c.user + "\n" + Dna(here) + "\n", c.sameAsHere) << c.name;
  }
}

// ---- given sources ------------------------------------------------------------------------------

struct SourceCase {
  const char* name;
  const char* host;
  const char* user;
  // When false, the test passes a null disk pointer even though the disk field holds texts, and
  // the class must ignore those texts.
  bool diskRead;
  TZeltaDiskInfo disk;
  TZeltaCPUInfo cpu;
  const char* knownDna;  // a fixed expectation where one is worth writing down, else null
  std::string joined;    // what is hashed, when it is not simply the texts joined
};

TEST_F(TMVIdentifyTest, DigestIsOfTheSourcesJoinedInOrder) {
  TZeltaDiskInfo unterminated;
  // Fills every field with 'x' and no NUL, so the class has to stop at each field's limit.
  memset(&unterminated, 'x', sizeof(unterminated));
  TZeltaCPUInfo longName = Cpu("", "000906EA");
  // Only CPU_Name loses its NUL; CPU_Identifier keeps "000906EA", which the expected text ends
  // with.
  memset(longName.CPU_Name, 'n', sizeof(longName.CPU_Name));
  const SourceCase cases[] = {
      {"six one-letter texts", "a", "b", true, Disk("c", "", "d"), Cpu("e", "f"),
       "BEF57EC7F53A6D40BEB640A780A639C83BC29AC8A9816F1FC6C5C6DCD93C4721", ""},
      {"vendor between model and serial", "host", "ana", true, Disk("Model", "Vendor", "SN-1"),
       Cpu("Intel(R) Xeon(R)", "EA060900"), nullptr, ""},
      {"blanks kept as they stand", " host ", "ana ", true, Disk("  WDC WD10  ", "", " 123 "), Cpu(" cpu ", "A1"),
       nullptr, ""},
      {"unreadable disk left out", "mac", "ana", false, Disk("not", "passed", "in"), Cpu("e", "f"), nullptr,
       "macanaef"},
      // Each field of the caller is read up to 99 characters.
      {"fields without their NUL cut to 99", "h", "u", true, unterminated, longName, nullptr,
       "hu" + std::string(99 * 3, 'x') + std::string(99, 'n') + "000906EA"},
  };
  // One object for every case: nothing of an earlier build may leak into the next.
  TMVIdentify identity;
  for (const SourceCase& c : cases) {
    LogCapture log;
    ASSERT_TRUE(identity.Update(c.host, c.user, c.diskRead ? &c.disk : nullptr, &c.cpu)) << c.name;
    std::string dna = Dna(identity);
    EXPECT_TRUE(IsUpperHex64(dna)) << c.name;
    // An empty joined field means the plain concatenation applies; the two cases with unusual
    // input give their hashed text explicitly.
    std::string expected = c.joined.empty() ? Joined(c.host, c.user, &c.disk, c.cpu) : c.joined;
    EXPECT_EQ(dna, Sha256Hex(expected)) << c.name;
    if (c.knownDna) {
      EXPECT_EQ(dna, c.knownDna) << c.name;
    }
    // The disk failure message must be logged when, and only when, no disk was passed.
    bool diskMessage = log.Text().find("Falha no myPC_GetDiskInfo") != std::string::npos;
    EXPECT_EQ(diskMessage, !c.diskRead) << c.name;
    if (!c.diskRead) {
      // Leaving out an unreadable disk is not a failure, so the QR text is still built.
      EXPECT_NE(QRText(identity), "") << c.name;
    }
  }
}

TEST_F(TMVIdentifyTest, EachSourceChangesTheIdentity) {
  TZeltaDiskInfo disk = Disk("Model", "", "SN-1");
  TZeltaCPUInfo cpu = Cpu("cpu", "A1");
  TMVIdentify base;
  ASSERT_TRUE(base.Update("host", "ana", &disk, &cpu));
  std::string dna = Dna(base);

  TZeltaDiskInfo otherSerial = Disk("Model", "", "SN-2");
  TZeltaCPUInfo otherCpu = Cpu("cpu", "A2");
  // Each case changes exactly one input compared with the base build, so each one alone must
  // change the digest.
  const struct {
    const char* name;
    const char* host;
    const char* user;
    const TZeltaDiskInfo* disk;
    const TZeltaCPUInfo* cpu;
  } cases[] = {
      {"user", "host", "bia", &disk, &cpu},
      {"user case", "host", "Ana", &disk, &cpu},
      {"host", "host2", "ana", &disk, &cpu},
      {"serial", "host", "ana", &otherSerial, &cpu},
      {"processor signature", "host", "ana", &disk, &otherCpu},
      {"disk unreadable", "host", "ana", nullptr, &cpu},
  };
  for (const auto& c : cases) {
    TMVIdentify changed;
    ASSERT_TRUE(changed.Update(c.host, c.user, c.disk, c.cpu)) << c.name;
    EXPECT_NE(Dna(changed), dna) << c.name;
  }
}

TEST_F(TMVIdentifyTest, AFailedReadLeavesEverythingEmpty) {
  TZeltaDiskInfo disk = Disk("Model", "", "SN-1");
  TZeltaCPUInfo cpu = Cpu("cpu", "A1");
  const struct {
    const char* name;
    const char* host;
    const char* user;
    const TZeltaCPUInfo* cpu;
    const char* message;
  } cases[] = {
      {"no host name", nullptr, "ana", &cpu, "Falha no myPC_HostName\n"},
      {"empty host name", "", "ana", &cpu, "Falha no myPC_HostName\n"},
      {"no user name", "host", nullptr, &cpu, "Falha no myPC_UserName\n"},
      {"empty user name", "host", "", &cpu, "Falha no myPC_UserName\n"},
      {"no processor", "host", "ana", nullptr, "Falha no myPC_GetCPUInfo\n"},
  };
  for (const auto& c : cases) {
    TMVIdentify identity;
    // Built once first: a failed build must not leave the earlier identity behind.
    ASSERT_TRUE(identity.Update("before", "before", &disk, &cpu)) << c.name;
    // Capture starts after the first build, so the expected message must come from the failing
    // build.
    LogCapture log;
    EXPECT_FALSE(identity.Update(c.host, c.user, &disk, c.cpu)) << c.name;
    // Every part must be emptied: the digest, the JSON, the QR value and picture, the names, and
    // the disk and CPU copies.
    EXPECT_EQ(Dna(identity), "") << c.name;
    EXPECT_EQ(identity.QRCode_JSON.DataJSON.Count(), 0u) << c.name;
    EXPECT_EQ(identity.QRCode_JSON.GetQtdArray(), 0u) << c.name;
    EXPECT_EQ(identity.QRCode.Value.Count(), 0u) << c.name;
    EXPECT_EQ(identity.QRCode.QRData, nullptr) << c.name;
    EXPECT_EQ(identity.HostName.Count(), 0u) << c.name;
    EXPECT_EQ(identity.UserName.Count(), 0u) << c.name;
    EXPECT_EQ(identity.DiskInfo.DiskSerialNumber[0], '\0') << c.name;
    EXPECT_EQ(identity.CPUInfo.CPU_Identifier[0], '\0') << c.name;
    EXPECT_NE(log.Text().find(c.message), std::string::npos) << c.name << "\n" << log.Text();
  }
}

TEST_F(TMVIdentifyTest, ClearEmptiesABuiltIdentity) {
  TZeltaDiskInfo disk = Disk("Model", "", "SN-1");
  TZeltaCPUInfo cpu = Cpu("cpu", "A1");
  TMVIdentify identity;
  // A fresh object must already be empty before any build.
  EXPECT_EQ(Dna(identity), "");
  EXPECT_EQ(QRText(identity), "");
  ASSERT_TRUE(identity.Update("host", "ana", &disk, &cpu));
  EXPECT_TRUE(identity.Clear());
  EXPECT_EQ(Dna(identity), "");
  EXPECT_EQ(QRText(identity), "");
  EXPECT_EQ(identity.QRCode.ValueBMP.Count(), 0u);
  EXPECT_EQ(identity.HostName.Count(), 0u);
  EXPECT_EQ(identity.DiskInfo.DiskProductId[0], '\0');
}

// ---- the QR text and picture --------------------------------------------------------------------

TEST_F(TMVIdentifyTest, QRTextHoldsTheThreeMembersInOrderAndStaysValidJSON) {
  TZeltaDiskInfo disk = Disk("Model", "", "SN-1");
  TZeltaCPUInfo cpu = Cpu("cpu", "A1");
  const struct {
    const char* name;
    const char* host;
    const char* user;
    const char* hostWritten;  // as the JSON text must carry it
    const char* userWritten;
  } cases[] = {
      {"plain names", "mac", "ana", "mac", "ana"},
      {"quotes", "ws\"01", "o\"brien", "ws\\\"01", "o\\\"brien"},
      {"backslashes", "dom\\host", "DOMAIN\\ana\\", "dom\\\\host", "DOMAIN\\\\ana\\\\"},
      {"a closing quote and brace", "x\",\"user\":\"evil", "y\"}", "x\\\",\\\"user\\\":\\\"evil", "y\\\"}"},
      {"control characters", "tab\there", "nl\nx\x01", "tab\\there", "nl\\nx\\u0001"},
      {"UTF-8 kept", "estação", "joão", "estação", "joão"},
  };
  for (const auto& c : cases) {
    TMVIdentify identity;
    ASSERT_TRUE(identity.Update(c.host, c.user, &disk, &cpu)) << c.name;
    std::string dna = Dna(identity);
    // The members appear in the fixed order dna, hostname, user, with the escapes each case
    // expects.
    std::string expected =
        "{\"dna\":\"" + dna + "\",\"hostname\":\"" + c.hostWritten + "\",\"user\":\"" + c.userWritten + "\"}";
    EXPECT_EQ(QRText(identity), expected) << c.name;
    // Read back, every member has its original text and no extra member appeared.
    TZeltaJSON read;
    ASSERT_TRUE(read.LoadFromMemory(QRText(identity).c_str())) << c.name;
    // Exactly one object holding three members shows that quotes inside the host name did not
    // inject a member such as a second "user".
    ASSERT_EQ(read.GetQtdArray(), 1u) << c.name;
    EXPECT_EQ(read.GetListValue(0)->Count(), 3u) << c.name;
    EXPECT_STREQ(read.GetValue("dna"), dna.c_str()) << c.name;
    EXPECT_STREQ(read.GetValue("hostname"), c.host) << c.name;
    EXPECT_STREQ(read.GetValue("user"), c.user) << c.name;
    // The symbol carries exactly that text.
    EXPECT_EQ(std::string(identity.QRCode.Value.Text()), expected) << c.name;
  }
}

TEST_F(TMVIdentifyTest, QRPictureDecodesToTheQRText) {
  TZeltaDiskInfo disk = Disk("Model", "", "SN-1");
  TZeltaCPUInfo cpu = Cpu("cpu", "A1");
  const struct {
    const char* name;
    const char* host;
    const char* user;
  } cases[] = {
      {"plain", "mac", "ana"},
      {"quotes and backslashes", "ws\"01\\x", "DOMAIN\\o\"brien"},
  };
  // zbarimg is optional: without it, only the symbol's stored text is checked.
  bool haveZbar = HaveProgram("zbarimg");
  for (const auto& c : cases) {
    TMVIdentify identity;
    ASSERT_TRUE(identity.Update(c.host, c.user, &disk, &cpu)) << c.name;
    ASSERT_NE(identity.QRCode.QRData, nullptr) << c.name;
    // More than the 54 header bytes means the BMP holds pixel data to convert.
    ASSERT_GT(identity.QRCode.ValueBMP.Count(), 54u) << c.name;
    EXPECT_STREQ(identity.QRCode.Value.Text(), QRText(identity).c_str()) << c.name;
    if (!haveZbar) continue;
    std::string path = PictureAsPgm(identity.QRCode.ValueBMP, "qr.pgm");
    ASSERT_NE(path, "") << c.name;
    int status = -1;
    // --raw prints only the decoded data and -q suppresses the extra messages, so the output can
    // be compared directly.
    std::string decoded = RunProgram({"zbarimg", "--raw", "-q", path}, CurrentEnvironment(), &status);
    EXPECT_EQ(status, 0) << c.name;
    // zbarimg ends its output with a newline, which the QR text does not contain.
    if (!decoded.empty() && decoded.back() == '\n') decoded.pop_back();
    EXPECT_EQ(decoded, QRText(identity)) << c.name;
  }
  // Skipping only after the loop means the checks that need no decoding still run and count.
  if (!haveZbar) GTEST_SKIP() << "zbarimg not installed: the symbol's text was checked, decoding skipped";
}

// ---- the log ------------------------------------------------------------------------------------

TEST_F(TMVIdentifyTest, LogShowsTheQRTextWithTheIdentityMasked) {
  TZeltaDiskInfo disk = Disk("Model", "", "SECRET-SERIAL-42");
  TZeltaCPUInfo cpu = Cpu("cpu", "A1");
  LogCapture log;
  TMVIdentify identity;
  ASSERT_TRUE(identity.Update("mac", "ana", &disk, &cpu));
  std::string dna = Dna(identity);
  std::string text = log.Text();
  // The logged digest shows only its last 4 characters; the first 60 are replaced by asterisks.
  std::string shown = "{\"dna\":\"" + std::string(60, '*') + dna.substr(60) + "\",\"hostname\":\"mac\",\"user\":\"ana\"}";
  EXPECT_NE(text.find("QrdCode value=[" + shown + "]"), std::string::npos) << text;
  // Neither the full digest nor the disk serial may appear anywhere in the log.
  EXPECT_EQ(text.find(dna), std::string::npos);
  EXPECT_EQ(text.find("SECRET-SERIAL-42"), std::string::npos);
}

}  // namespace
