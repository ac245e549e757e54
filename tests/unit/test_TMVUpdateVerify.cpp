// The check of a downloaded update: a table of files against the test release key (good, a
// byte changed, cut short, too long, signed with the other key, without or with a broken
// signature, a wrong-length hash, no key, a key that is not one), the strict Base64 the hash and
// the signature are read with, and the key and extension this build carries.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TMVUpdateVerify.h"
#include "TZeltaMemory.h"

namespace {

namespace fs = std::filesystem;

const std::string kReleaseFolder = TOKORA_TEST_SERVERS_DIR "/../fixtures/release/";

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<unsigned char> Pattern(size_t size) {
  std::vector<unsigned char> data(size);
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<unsigned char>((i * 37 + 11) % 256);
  return data;
}

std::string Base64(const std::vector<unsigned char>& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]), bytes.data(), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(length));
  return out;
}

// Base64 of the PKCS#1 v1.5 SHA-256 signature of data with the private key in the PEM file.
std::string Sign(const std::string& keyFile, const std::vector<unsigned char>& data) {
  const std::string pem = ReadText(keyFile);
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  std::vector<unsigned char> signature;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  size_t length = 0;
  if (key && context && EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key) == 1 &&
      EVP_DigestSignUpdate(context, data.data(), data.size()) == 1 &&
      EVP_DigestSignFinal(context, nullptr, &length) == 1) {
    signature.resize(length);
    if (EVP_DigestSignFinal(context, signature.data(), &length) != 1) signature.clear();
    signature.resize(length);
  }
  EVP_MD_CTX_free(context);
  EVP_PKEY_free(key);
  return Base64(signature);
}

std::vector<unsigned char> MD5(const std::vector<unsigned char>& data) {
  std::vector<unsigned char> digest(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_md5(), nullptr);
  digest.resize(length);
  return digest;
}

enum TKeyChoice { KeyTest, KeyNone, KeyNotAKey };

struct VerifyCase {
  const char* name;
  // What is changed from a good release of kSize bytes, signed with the test key.
  long tamperAt;         // index of a byte flipped in the file, or -1
  long fileSizeDelta;    // bytes cut (negative) or added to the file
  bool otherKeySigned;   // signed with the other release key
  const char* signature; // replaces the signature when not null
  size_t hashLength;     // length of the expected MD5 (16 for a real one)
  TKeyChoice key;
  bool fileMissing;
  TMVUpdateCheck expected;
};

void PrintTo(const VerifyCase& c, std::ostream* out) { *out << c.name; }

const size_t kSize = 200 * 1024 + 7;  // several read pieces and a short last one

const VerifyCase kVerifyCases[] = {
    {"Good", -1, 0, false, nullptr, 16, KeyTest, false, UVC_Ok},
    {"TamperedByte", 100000, 0, false, nullptr, 16, KeyTest, false, UVC_HashDiffers},
    {"Truncated", -1, -1000, false, nullptr, 16, KeyTest, false, UVC_WrongSize},
    {"Longer", -1, 1, false, nullptr, 16, KeyTest, false, UVC_WrongSize},
    {"Empty", -1, -static_cast<long>(kSize), false, nullptr, 16, KeyTest, false, UVC_WrongSize},
    {"OtherKey", -1, 0, true, nullptr, 16, KeyTest, false, UVC_SignatureInvalid},
    {"NoSignature", -1, 0, false, "", 16, KeyTest, false, UVC_NoSignature},
    {"BadBase64", -1, 0, false, "not*base64!", 16, KeyTest, false, UVC_BadSignatureText},
    {"SignatureWithBlanks", -1, 0, false, "QUJD REVG", 16, KeyTest, false, UVC_BadSignatureText},
    {"ShortSignature", -1, 0, false, "QUJDREVG", 16, KeyTest, false, UVC_SignatureInvalid},
    {"HashNot16Bytes", -1, 0, false, nullptr, 15, KeyTest, false, UVC_BadHash},
    {"EmptyHash", -1, 0, false, nullptr, 0, KeyTest, false, UVC_BadHash},
    {"NoKeyBuiltIn", -1, 0, false, nullptr, 16, KeyNone, false, UVC_NoKey},
    {"KeyIsNotAKey", -1, 0, false, nullptr, 16, KeyNotAKey, false, UVC_BadKey},
    {"FileMissing", -1, 0, false, nullptr, 16, KeyTest, true, UVC_ReadFailed},
};

class UpdateVerify : public ::testing::TestWithParam<VerifyCase> {
 protected:
  void SetUp() override {
    std::string pattern = "/tmp/tokora_update_verify_XXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  std::string folder;
};

TEST_P(UpdateVerify, OnlyTheSignedFileOfTheAnnouncedSizeAndHashPasses) {
  const VerifyCase& c = GetParam();
  const std::vector<unsigned char> release = Pattern(kSize);
  std::vector<unsigned char> file = release;
  if (c.tamperAt >= 0) file[static_cast<size_t>(c.tamperAt)] ^= 0x5A;
  if (c.fileSizeDelta < 0) file.resize(file.size() - static_cast<size_t>(-c.fileSizeDelta));
  if (c.fileSizeDelta > 0) file.insert(file.end(), static_cast<size_t>(c.fileSizeDelta), 0x41);
  const std::string path = folder + "/Tokora_package.deb";
  if (!c.fileMissing) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }
  const std::string signature =
      c.signature ? c.signature
                  : Sign(kReleaseFolder + (c.otherKeySigned ? "release-other-key.pem" : "release-test-key.pem"), release);
  std::vector<unsigned char> md5 = MD5(release);
  md5.resize(c.hashLength);
  TZeltaMemory hash;
  if (!md5.empty()) {
    ASSERT_TRUE(hash.Add(md5.data(), md5.size()));
  }
  const std::string key = c.key == KeyTest ? ReadText(kReleaseFolder + "release-test-public.pem")
                          : c.key == KeyNone ? std::string()
                                             : std::string("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n");
  EXPECT_EQ(c.expected, TMVUpdateVerify_File(path.c_str(), kSize, &hash, signature.c_str(), key.c_str()));
  // Every refusal has a text of its own for the window.
  EXPECT_EQ(c.expected == UVC_Ok, std::string(TMVUpdateVerify_Text(c.expected)).empty());
}

INSTANTIATE_TEST_SUITE_P(Files, UpdateVerify, ::testing::ValuesIn(kVerifyCases),
                         [](const ::testing::TestParamInfo<VerifyCase>& row) { return row.param.name; });

TEST_F(UpdateVerify, TheBuiltInKeyIsTheConfiguredOne) {
  if (!TMVUpdateVerify_HasKey()) {
    EXPECT_STREQ("", TMVUpdateVerify_BuiltInKey());
    GTEST_SKIP() << "built without TOKORA_UPDATE_PUBLIC_KEY";
  }
  EXPECT_EQ(ReadText(kReleaseFolder + "release-test-public.pem"), TMVUpdateVerify_BuiltInKey());
  const std::vector<unsigned char> release = Pattern(1000);
  const std::string path = folder + "/file";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(release.data()), 1000);
  const std::vector<unsigned char> md5 = MD5(release);
  TZeltaMemory hash;
  ASSERT_TRUE(hash.Add(md5.data(), md5.size()));
  const std::string good = Sign(kReleaseFolder + "release-test-key.pem", release);
  const std::string other = Sign(kReleaseFolder + "release-other-key.pem", release);
  EXPECT_EQ(UVC_Ok, TMVUpdateVerify_File(path.c_str(), 1000, &hash, good.c_str()));
  EXPECT_EQ(UVC_SignatureInvalid, TMVUpdateVerify_File(path.c_str(), 1000, &hash, other.c_str()));
}

TEST(UpdateVerifyBuild, PackageExtensionIsADottedNameAndNeverExe) {
  const std::string extension = TMVUpdateVerify_PackageExtension();
  ASSERT_GE(extension.size(), 2u);
  EXPECT_EQ('.', extension[0]);
  EXPECT_NE(".exe", extension);
}

struct Base64Case {
  const char* name;
  const char* text;
  bool ok;
  std::string bytes;
};

void PrintTo(const Base64Case& c, std::ostream* out) { *out << c.name; }

const Base64Case kBase64Cases[] = {
    {"OnePad2", "QQ==", true, "A"},
    {"OnePad1", "QUI=", true, "AB"},
    {"NoPad", "QUJD", true, "ABC"},
    {"ZeroBytes", "AAA=", true, std::string("\0\0", 2)},
    {"Empty", "", false, ""},
    {"NotAMultipleOf4", "QUJ", false, ""},
    {"Blank", "QU J", false, ""},
    {"PadInside", "QQ=B", false, ""},
    {"PadFirst", "=QUJ", false, ""},
    {"LineEnd", "QUJD\n", false, ""},
    {"Symbol", "QU*D", false, ""},
};

class UpdateVerifyBase64 : public ::testing::TestWithParam<Base64Case> {};

TEST_P(UpdateVerifyBase64, DecodesOnlyStrictBase64) {
  const Base64Case& c = GetParam();
  TZeltaMemory out;
  EXPECT_EQ(c.ok, TMVUpdateVerify_DecodeBase64(c.text, &out));
  if (c.ok) {
    EXPECT_EQ(c.bytes, std::string(reinterpret_cast<const char*>(out.FileData), out.Count()));
  } else {
    EXPECT_EQ(0u, out.Count());
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, UpdateVerifyBase64, ::testing::ValuesIn(kBase64Cases),
                         [](const ::testing::TestParamInfo<Base64Case>& row) { return row.param.name; });

}  // namespace
