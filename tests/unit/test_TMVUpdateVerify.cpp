// The check of a downloaded update on its descriptor: a table of files against the test release
// key (good, a byte changed, cut short, too long, signed with the other key, signed for another
// version or for the file alone, without or with a broken signature, a wrong-length hash, no key,
// a key that is not one, a descriptor that is not a regular file of this user with one link); the
// copy made while it is read; the strict Base64 the hash and the signature are read with, against
// Python's base64.b64decode(validate=True) on the same texts; the dotted version numbers; and
// what this build fixed (key, extension, size limit).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "TMVUpdateVerify.h"
#include "TMVUpdateVersion.h"
#include "TZeltaMemory.h"
#include "UpdateTestSupport.h"

namespace {

using updatetest::MD5;
using updatetest::Pattern;
using updatetest::SignRelease;

// The version every row signs for and checks against unless its signedAs or version field says
// otherwise; "CheckedAsAnotherVersion" changes only the checked side, so a signature must bind
// this exact version text.
const char kVersion[] = "2.1.0";

// Which key text is passed: the test release key, an empty string, or a PEM frame whose body is
// not a key; the last two give UVC_NoKey and UVC_BadKey in the table.
enum TKeyChoice { KeyTest, KeyNone, KeyNotAKey };
// How the descriptor is made: a plain file, a file with a second hard link, a file given to
// another user and group, a named pipe, or the scratch folder itself; every kind but the plain
// file must end in UVC_NotOwnFile whatever its contents.
enum TFileKind { FileRegular, FileHardLinked, FileOtherOwner, FileFifo, FileFolder };

// One row of the table: what departs from a good release and the single result the check must
// return for it.
struct VerifyCase {
  const char* name;
  // What is changed from a good release of kSize bytes, signed with the test key for kVersion.
  long tamperAt;            // index of a byte flipped in the file, or -1
  long fileSizeDelta;       // bytes cut (negative) or added to the file
  const char* signingKey;   // "test" or "other"
  const char* signedAs;     // the version the signature was made for; null: kVersion; "": the file alone
  const char* signature;    // replaces the signature when not null
  size_t hashLength;        // length of the expected MD5 (16 for a real one)
  const char* version;      // the version the check binds; null: kVersion
  TKeyChoice key;
  TFileKind kind;
  // For UVC_Ok the test also requires the copy to equal the release and the result text to be
  // empty.
  TMVUpdateCheck expected;
};

// Lets gtest print a row by its name in failure messages instead of its raw bytes.
void PrintTo(const VerifyCase& c, std::ostream* out) { *out << c.name; }

// 2097159 bytes; the "Truncated" row leaves 2096159 and "Longer" 2097160, both refused as
// UVC_WrongSize against the announced kSize.
const size_t kSize = 2 * 1024 * 1024 + 7;  // several read pieces and a short last one

// Each row departs from "Good" in a single field, so its expected result ties that one change to
// one refusal; the row names become the test names through the generator below.
const VerifyCase kVerifyCases[] = {
    {"Good", -1, 0, "test", nullptr, nullptr, 16, nullptr, KeyTest, FileRegular, UVC_Ok},
    {"TamperedByte", 100000, 0, "test", nullptr, nullptr, 16, nullptr, KeyTest, FileRegular, UVC_HashDiffers},
    {"Truncated", -1, -1000, "test", nullptr, nullptr, 16, nullptr, KeyTest, FileRegular, UVC_WrongSize},
    {"Longer", -1, 1, "test", nullptr, nullptr, 16, nullptr, KeyTest, FileRegular, UVC_WrongSize},
    {"Empty", -1, -static_cast<long>(kSize), "test", nullptr, nullptr, 16, nullptr, KeyTest, FileRegular,
     UVC_WrongSize},
    {"OtherKey", -1, 0, "other", nullptr, nullptr, 16, nullptr, KeyTest, FileRegular, UVC_SignatureInvalid},
    {"SignedForAnOlderVersion", -1, 0, "test", "2.0.3", nullptr, 16, nullptr, KeyTest, FileRegular,
     UVC_SignatureInvalid},
    {"SignedForTheFileAlone", -1, 0, "test", "", nullptr, 16, nullptr, KeyTest, FileRegular, UVC_SignatureInvalid},
    {"CheckedAsAnotherVersion", -1, 0, "test", nullptr, nullptr, 16, "2.1.1", KeyTest, FileRegular,
     UVC_SignatureInvalid},
    {"NoVersion", -1, 0, "test", nullptr, nullptr, 16, "", KeyTest, FileRegular, UVC_NoVersion},
    {"NoSignature", -1, 0, "test", nullptr, "", 16, nullptr, KeyTest, FileRegular, UVC_NoSignature},
    {"BadBase64", -1, 0, "test", nullptr, "not*base64!", 16, nullptr, KeyTest, FileRegular, UVC_BadSignatureText},
    {"SignatureWithBlanks", -1, 0, "test", nullptr, "QUJD REVG", 16, nullptr, KeyTest, FileRegular,
     UVC_BadSignatureText},
    {"ShortSignature", -1, 0, "test", nullptr, "QUJDREVG", 16, nullptr, KeyTest, FileRegular, UVC_SignatureInvalid},
    {"HashNot16Bytes", -1, 0, "test", nullptr, nullptr, 15, nullptr, KeyTest, FileRegular, UVC_BadHash},
    {"EmptyHash", -1, 0, "test", nullptr, nullptr, 0, nullptr, KeyTest, FileRegular, UVC_BadHash},
    {"NoKeyBuiltIn", -1, 0, "test", nullptr, nullptr, 16, nullptr, KeyNone, FileRegular, UVC_NoKey},
    {"KeyIsNotAKey", -1, 0, "test", nullptr, nullptr, 16, nullptr, KeyNotAKey, FileRegular, UVC_BadKey},
    {"HardLinkedFile", -1, 0, "test", nullptr, nullptr, 16, nullptr, KeyTest, FileHardLinked, UVC_NotOwnFile},
    {"AnotherUsersFile", -1, 0, "test", nullptr, nullptr, 16, nullptr, KeyTest, FileOtherOwner, UVC_NotOwnFile},
    {"NamedPipe", -1, 0, "test", nullptr, nullptr, 16, nullptr, KeyTest, FileFifo, UVC_NotOwnFile},
    {"Folder", -1, 0, "test", nullptr, nullptr, 16, nullptr, KeyTest, FileFolder, UVC_NotOwnFile},
};

class UpdateVerify : public ::testing::TestWithParam<VerifyCase> {
 protected:
  // gtest builds the fixture anew for each row; the fixed names used below are created with
  // mkfifo, link and O_EXCL, which fail if such a name is already there.
  updatetest::ScratchFolder folder{"tokora_update_verify"};
};

TEST_P(UpdateVerify, OnlyTheSignedFileOfTheAnnouncedSizeHashAndVersionPasses) {
  const VerifyCase& c = GetParam();
  ASSERT_FALSE(folder.Path().empty());
  // Changing a file's owner needs privilege, so for ordinary users this row is skipped rather than
  // failed.
  if (c.kind == FileOtherOwner && geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  const std::string release = Pattern(kSize);
  std::string file = release;
  // XOR with a nonzero value always changes the byte, so byte 100000 differs while the length
  // stays kSize and only the hash can catch it.
  if (c.tamperAt >= 0) file[static_cast<size_t>(c.tamperAt)] ^= 0x5A;
  // The size change applies to the file only; the hash and the signature stay those of the full
  // kSize-byte release, and "Empty" cuts all kSize bytes.
  if (c.fileSizeDelta < 0) file.resize(file.size() - static_cast<size_t>(-c.fileSizeDelta));
  if (c.fileSizeDelta > 0) file.append(static_cast<size_t>(c.fileSizeDelta), 'A');
  const std::string path = folder.Path() + "/Tokora_package.deb";
  int fd = -1;
  if (c.kind == FileFifo) {
    ASSERT_EQ(0, mkfifo(path.c_str(), 0600));
    // O_NONBLOCK lets open on a pipe with no writer return at once instead of waiting for one.
    fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } else if (c.kind == FileFolder) {
    // This descriptor is for the scratch folder; path is never created in this row.
    fd = open(folder.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } else {
    ASSERT_TRUE(updatetest::WriteText(path, file));
    if (c.kind == FileHardLinked) {
      // The second name raises the link count to 2 while the file stays a regular file owned by
      // this user.
      ASSERT_EQ(0, link(path.c_str(), (folder.Path() + "/outside").c_str()));
    }
    if (c.kind == FileOtherOwner) {
      ASSERT_EQ(0, chown(path.c_str(), 65534, 65534));
    }
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  ASSERT_GE(fd, 0);
  std::string signature;
  if (c.signature) {
    signature = c.signature;
  } else if (c.signedAs && *c.signedAs == '\0') {
    // Signs the bare release bytes with the test key's PEM file, with no version bound in, which
    // must not pass as a version-bound signature.
    signature = updatetest::SignBytes(updatetest::kReleaseFolder + "release-test-key.pem", release);
  } else {
    // Otherwise the signature covers the release bound to signedAs, or to kVersion when null, made
    // with the "test" or "other" key.
    signature = SignRelease(c.signingKey, c.signedAs ? c.signedAs : kVersion, release);
  }
  std::string md5 = MD5(release);
  // Cuts the 16-byte digest to 15 or 0 bytes for the hash rows; the other rows keep all 16.
  md5.resize(c.hashLength);
  TZeltaMemory hash;
  // At length 0 nothing is added, so the check gets a hash buffer holding no bytes ("EmptyHash").
  if (!md5.empty()) {
    ASSERT_TRUE(hash.Add(md5.data(), md5.size()));
  }
  const std::string key = c.key == KeyTest ? updatetest::TestPublicKey()
                          : c.key == KeyNone ? std::string()
                                             : std::string("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n");
  // The copy receives what was read; the descriptor's own offset is not where reading starts.
  const std::string copyPath = folder.Path() + "/copy";
  // O_EXCL makes the copy a new empty file, so after UVC_Ok its contents can only be what the
  // check wrote.
  const int copy = open(copyPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(copy, 0);
  // Only plain files are moved to offset 1000; had reading begun there, the first 1000 bytes would
  // be missing and "Good" could neither pass nor leave a copy equal to the release.
  if (c.kind == FileRegular) lseek(fd, 1000, SEEK_SET);
  // The size passed is always kSize, the announced size, never the size of the file actually
  // written.
  EXPECT_EQ(c.expected, TMVUpdateVerify_Descriptor(fd, kSize, &hash, c.version ? c.version : kVersion,
                                                   signature.c_str(), copy, key.c_str()));
  close(copy);
  close(fd);
  if (c.expected == UVC_Ok) {
    EXPECT_TRUE(updatetest::ReadText(copyPath) == release) << "the copy is not the file read";
  }
  // Every refusal has a text of its own for the window.
  EXPECT_EQ(c.expected == UVC_Ok, std::string(TMVUpdateVerify_Text(c.expected)).empty());
}

// The third argument names each instance after its row; gtest accepts only letters, digits and
// underscores there, which every row name keeps to.
INSTANTIATE_TEST_SUITE_P(Files, UpdateVerify, ::testing::ValuesIn(kVerifyCases),
                         [](const ::testing::TestParamInfo<VerifyCase>& row) { return row.param.name; });

TEST_F(UpdateVerify, ACopyThatCannotBeWrittenFailsTheCheck) {
  const std::string release = Pattern(300000);
  const std::string path = folder.Path() + "/file";
  ASSERT_TRUE(updatetest::WriteText(path, release));
  const std::string md5 = MD5(release);
  TZeltaMemory hash;
  ASSERT_TRUE(hash.Add(md5.data(), md5.size()));
  const std::string signature = SignRelease("test", kVersion, release);
  const std::string key = updatetest::TestPublicKey();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // A second descriptor on the same file opened read-only; writing through it fails, which must
  // give UVC_CopyFailed although file, hash, signature and key are all good.
  const int readOnly = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // The second call reuses fd after this one has read from it, so its UVC_Ok also shows the result
  // does not depend on where this read left the offset.
  EXPECT_EQ(UVC_CopyFailed, TMVUpdateVerify_Descriptor(fd, release.size(), &hash, kVersion, signature.c_str(),
                                                       readOnly, key.c_str()));
  // Without a copy the same file passes.
  EXPECT_EQ(UVC_Ok, TMVUpdateVerify_Descriptor(fd, release.size(), &hash, kVersion, signature.c_str(), -1,
                                               key.c_str()));
  close(readOnly);
  close(fd);
}

TEST_F(UpdateVerify, TheBuiltInKeyIsTheConfiguredOne) {
  // When no key was compiled in, the built-in key text must be empty and the rest of the test
  // cannot run.
  if (!TMVUpdateVerify_HasKey()) {
    EXPECT_STREQ("", TMVUpdateVerify_BuiltInKey());
    GTEST_SKIP() << "built without TOKORA_UPDATE_PUBLIC_KEY";
  }
  EXPECT_EQ(updatetest::TestPublicKey(), TMVUpdateVerify_BuiltInKey());
  const std::string release = Pattern(1000);
  const std::string path = folder.Path() + "/file";
  ASSERT_TRUE(updatetest::WriteText(path, release));
  const std::string md5 = MD5(release);
  TZeltaMemory hash;
  ASSERT_TRUE(hash.Add(md5.data(), md5.size()));
  const std::string good = SignRelease("test", kVersion, release);
  const std::string other = SignRelease("other", kVersion, release);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // The six-argument form takes no key, so both calls check against the built-in key: the test
  // key's signature passes and the other key's is refused.
  EXPECT_EQ(UVC_Ok, TMVUpdateVerify_Descriptor(fd, 1000, &hash, kVersion, good.c_str(), -1));
  EXPECT_EQ(UVC_SignatureInvalid, TMVUpdateVerify_Descriptor(fd, 1000, &hash, kVersion, other.c_str(), -1));
  close(fd);
}

TEST(UpdateVerifyBuild, PackageExtensionAndSizeLimitAreTheConfiguredOnes) {
  const std::string extension = TMVUpdateVerify_PackageExtension();
  ASSERT_GE(extension.size(), 2u);
  EXPECT_EQ('.', extension[0]);
  EXPECT_NE(".exe", extension);
  // The limit reported at run time must be exactly the value the build defined, compared as
  // uint64_t.
  EXPECT_EQ(static_cast<uint64_t>(TOKORA_UPDATE_MAX_SIZE), TMVUpdateVerify_MaxSize());
}

// ---- strict Base64, against Python ----

struct Base64Case {
  const char* name;
  std::string text;
  bool ok;
  std::string bytes;
  // Python accepts the text and this decoder refuses it on purpose (never the other way round).
  bool stricterThanPython;
};

void PrintTo(const Base64Case& c, std::ostream* out) { *out << c.name; }

// "QR==": Q and R are 16 and 17, so the byte is 010000 01, 0x41 "A", and the leftover bits 0001
// are dropped; "+/+/" is 62,63,62,63, the 24 bits 111110 111111 111110 111111 giving FB FF BF.
const Base64Case kBase64Cases[] = {
    {"TwoPads", "QQ==", true, "A", false},
    {"OnePad", "QUI=", true, "AB", false},
    {"NoPad", "QUJD", true, "ABC", false},
    {"ZeroBytes", "AAA=", true, std::string("\0\0", 2), false},
    {"PlusAndSlash", "+/+/", true, "\xFB\xFF\xBF", false},
    {"LowBitsSetBeforePad", "QR==", true, "A", false},
    {"Md5Length", "AAECAwQFBgcICQoLDA0ODw==", true, std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F", 16), false},
    // An empty text decodes to nothing in Python; a hash or a signature must have bytes.
    {"Empty", "", false, "", true},
    {"PadOnly", "====", false, "", false},
    {"OnePadChar", "=", false, "", false},
    {"ThreePads", "Q===", false, "", false},
    // Padding past the last two characters.
    {"ExtraPadGroup", "QUJD====", false, "", true},
    {"NotAMultipleOf4", "QUJ", false, "", false},
    {"MissingPad", "QQ=", false, "", false},
    {"Blank", "QU J", false, "", false},
    {"FourBlanks", "    ", false, "", false},
    {"LeadingBlank", " QUJD", false, "", false},
    {"TrailingBlank", "QUJD ", false, "", false},
    {"Tab", "QUJ\tD", false, "", false},
    {"LineEnd", "QUJD\n", false, "", false},
    {"CarriageReturnLineEnd", "QU\r\nJD", false, "", false},
    {"UrlSafeMinus", "QU-D", false, "", false},
    {"UrlSafeUnderscore", "QU_D", false, "", false},
    {"PadInside", "QQ=B", false, "", false},
    {"PadFirst", "=QUJ", false, "", false},
    {"TwoGroupsPaddedInside", "QQ==QUJD", false, "", false},
    {"Symbol", "QU*D", false, "", false},
    {"Latin1Letter", "QU\xC3\xA7", false, "", false},
};

class UpdateVerifyBase64 : public ::testing::TestWithParam<Base64Case> {};

TEST_P(UpdateVerifyBase64, DecodesOnlyStrictBase64) {
  const Base64Case& c = GetParam();
  TZeltaMemory out;
  // The decoder must accept exactly the ok rows; on refusal out must hold no bytes, so a caller
  // never sees a partial result.
  EXPECT_EQ(c.ok, TMVUpdateVerify_DecodeBase64(c.text.c_str(), &out));
  if (c.ok) {
    EXPECT_EQ(c.bytes, std::string(reinterpret_cast<const char*>(out.FileData), out.Count()));
  } else {
    EXPECT_EQ(0u, out.Count());
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, UpdateVerifyBase64, ::testing::ValuesIn(kBase64Cases),
                         [](const ::testing::TestParamInfo<Base64Case>& row) { return row.param.name; });

// Lowercase hex, high nibble first, the same form Python's bytes.hex() prints, so verdicts compare
// as plain strings; "\xFB" gives "fb".
std::string HexOf(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char c : bytes) {
    text += digits[c >> 4];
    text += digits[c & 15];
  }
  return text;
}

// Python's verdict on each text: "ok <hex of the bytes>" or "error", one line each.
std::vector<std::string> PythonVerdicts(const std::vector<std::string>& texts) {
  updatetest::ScratchFolder folder("tokora_base64");
  const std::string input = folder.Path() + "/texts";
  std::string lines;
  // Each text travels as hex on its own line, so blanks, tabs, line ends and non-ASCII bytes in it
  // survive the line-based file, and line.strip() in Python removes only the line end.
  for (const std::string& text : texts) lines += HexOf(text) + "\n";
  std::vector<std::string> verdicts;
  // Any setup failure returns an empty list, which the caller's size check reports as python3 not
  // answering.
  if (folder.Path().empty() || !updatetest::WriteText(input, lines)) return verdicts;
  // The script goes to the shell in single quotes with the file redirected to its stdin;
  // bytes.fromhex restores each text exactly and validate=True makes b64decode refuse characters
  // outside the alphabet.
  const std::string command =
      "/usr/bin/python3 -c 'import base64, binascii, sys\n"
      "for line in sys.stdin:\n"
      "    try:\n"
      "        print(\"ok \" + base64.b64decode(bytes.fromhex(line.strip()), validate=True).hex())\n"
      "    except (binascii.Error, ValueError):\n"
      "        print(\"error\")' < " + input;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return verdicts;
  char line[512];
  // A verdict is at most "ok " plus 32 hex digits (the 16-byte case), so the 512-byte buffer holds
  // each line whole.
  while (fgets(line, sizeof(line), pipe)) {
    std::string verdict(line);
    while (!verdict.empty() && verdict.back() == '\n') verdict.pop_back();
    verdicts.push_back(verdict);
  }
  pclose(pipe);
  return verdicts;
}

TEST(UpdateVerifyBase64Python, AgreesWithPythonsValidatingDecoderExceptWhereItIsStricter) {
  std::vector<std::string> texts;
  for (const Base64Case& c : kBase64Cases) texts.push_back(c.text);
  const std::vector<std::string> python = PythonVerdicts(texts);
  // Verdicts line up with texts by index, so a missing python3 or short output stops the test here
  // instead of comparing mismatched rows.
  ASSERT_EQ(texts.size(), python.size()) << "python3 did not answer for every text";
  for (size_t i = 0; i < texts.size(); ++i) {
    const Base64Case& c = kBase64Cases[i];
    SCOPED_TRACE(c.name);
    TZeltaMemory out;
    const bool ours = TMVUpdateVerify_DecodeBase64(c.text.c_str(), &out);
    if (c.stricterThanPython) {
      EXPECT_FALSE(ours);
      // rfind from position 0 returns 0 only when the verdict starts with "ok", i.e. Python
      // accepts a text this decoder refuses.
      EXPECT_EQ(0u, python[i].rfind("ok", 0)) << python[i];
    } else if (ours) {
      EXPECT_EQ("ok " + HexOf(std::string(reinterpret_cast<const char*>(out.FileData), out.Count())), python[i]);
    } else {
      EXPECT_EQ("error", python[i]);
    }
  }
}

// ---- version numbers ----

struct VersionCase {
  const char* name;
  const char* offered;
  const char* running;
  bool newer;
};

void PrintTo(const VersionCase& c, std::ostream* out) { *out << c.name; }

// "LeadingZeros": 002.010 is fields 2,10 against 2,9, so newer; "MissingFieldIsZero": the absent
// third field of 2.0 counts as 0, equal to 2.0.0, so not newer. A text on either side that fails
// to parse gives false, as "Letters" and "RunningNotAVersion" show.
const VersionCase kVersionCases[] = {
    {"TenAfterNine", "2.10.0", "2.9.1", true},
    {"NineBeforeTen", "2.9.1", "2.10.0", false},
    {"Equal", "2.0.4", "2.0.4", false},
    {"MissingFieldIsZero", "2.0", "2.0.0", false},
    {"ExtraFieldAfterEqual", "2.0.4.1", "2.0.4", true},
    {"Older", "2.0.3", "2.0.4", false},
    {"LeadingZeros", "002.010", "2.9", true},
    {"Major", "10.0.0", "9.99.99", true},
    {"OneField", "3", "2.99", true},
    {"EmptyOffered", "", "2.0.4", false},
    {"Letters", "2.1.0a", "2.0.4", false},
    {"Blank", "2. 1.0", "2.0.4", false},
    {"Sign", "+2.1.0", "2.0.4", false},
    {"LeadingDot", ".2.1", "2.0.4", false},
    {"TrailingDot", "2.1.", "2.0.4", false},
    {"DoubleDot", "2..1", "2.0.4", false},
    {"FieldTooLong", "2.1234567890", "2.0.4", false},
    {"TooManyFields", "2.0.4.0.0.0.0.0.1", "2.0.4", false},
    {"RunningNotAVersion", "2.1.0", "dev", false},
};

class UpdateVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(UpdateVersion, OnlyAGreaterDottedNumberIsNewer) {
  const VersionCase& c = GetParam();
  // Equal versions are not newer; only a strictly greater offered version returns true.
  EXPECT_EQ(c.newer, TMVUpdateVersion_IsNewer(c.offered, c.running));
}

INSTANTIATE_TEST_SUITE_P(Versions, UpdateVersion, ::testing::ValuesIn(kVersionCases),
                         [](const ::testing::TestParamInfo<VersionCase>& row) { return row.param.name; });

TEST(UpdateVersionParse, FieldsAreTheNumbers) {
  TMVUpdateVersion version;
  // Nine digits fit in a field while "FieldTooLong" shows ten are refused; four fields fit while
  // "TooManyFields" shows nine are refused.
  ASSERT_TRUE(TMVUpdateVersion_Parse("2.10.0.999999999", &version));
  ASSERT_EQ(4u, version.Count);
  EXPECT_EQ(2u, version.Fields[0]);
  EXPECT_EQ(10u, version.Fields[1]);
  EXPECT_EQ(0u, version.Fields[2]);
  EXPECT_EQ(999999999u, version.Fields[3]);
  // A null text or a null output pointer is refused with false.
  EXPECT_FALSE(TMVUpdateVersion_Parse(nullptr, &version));
  EXPECT_FALSE(TMVUpdateVersion_Parse("1", nullptr));
}

}  // namespace
