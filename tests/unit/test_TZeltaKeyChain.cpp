// The keychain: the file-backed item store (status numbers, item files named by print, damaged
// index and item files, message texts), root and CA certificates installed and deleted by DER,
// token items published for an instance (object ids, capabilities, replacement, damaged
// configuration files), the update from the store "MY", and the real token container program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "CZeltaSHA1.h"
#include "LogCapture.h"
#include "StoreTestSupport.h"
#include "TZeltaCertificateStore.h"
#include "TZeltaJSON.h"
#include "TZeltaKeyChain.h"
#include "TZeltaKeyChainPlatform.h"
#include "TZeltaPluginKit.h"
#include "TZeltaTokenConfigPlatform.h"
#include "TZeltaTypes.h"

namespace {

using namespace storetest;

// Reads a fixture certificate's DER bytes from the fixture folder. The tests compare stored bytes
// against these and derive the expected item file names from them.
std::string DerOf(const std::string& fixture) {
  return certtest::ReadFile(certtest::FixtureFolder() + "/" + fixture + ".der");
}

// Hashes the bytes with SHA-1 and returns the digest as hex text. Expected names are built from
// this value: "<print>.der" for store items and "<hash of instance id>.tokenconfig" for token
// configurations.
std::string Sha1Hex(const std::string& bytes) {
  CZeltaSHA1 context;
  uint8_t digest[ZELTA_SHA1_DIGEST_SIZE];
  CZeltaSHA1_Init(&context);
  CZeltaSHA1_Update(&context, bytes.data(), static_cast<uint32_t>(bytes.size()));
  CZeltaSHA1_Final(&context, digest);
  return certtest::ToHex(digest, sizeof(digest));
}

// A certificate whose serial number is 0x0A1B, made once per program in the fixture folder.
const std::string& SerialFixture() {
  // The lambda runs once per program because the local is static. If openssl exits with a nonzero
  // status, the name is empty, so the test that needs it asserts it is non-empty and stops there.
  static const std::string name = [] {
    std::string base = certtest::FixtureFolder() + "/serial0a1b";
    int status = -1;
    certtest::Run("openssl req -x509 -newkey rsa:2048 -nodes -keyout '" + base + ".key' -out '" + base +
                      ".pem' -subj /CN=Serial0A1B -set_serial 0x0A1B -days 30",
                  &status);
    return status == 0 ? std::string("serial0a1b") : std::string();
  }();
  return name;
}

// Fixture built on StoreTest. Its helpers reach the item store only through the platform calls, so
// each case sees the store as a caller does.
class KeyChainTest : public StoreTest {
 protected:
  // Holds a certificate reference made from DER and releases it when the scope ends. An assertion
  // that leaves a case early still frees it.
  struct Ref {
    explicit Ref(const std::string& der)
        : ref(TZeltaKeyChainPlatform::CertificateCreateFromData(der.data(), der.size())) {}
    ~Ref() { TZeltaKeyChainPlatform::Release(ref); }
    TZeltaSecCertificate* ref;
  };
  // Adds the fixture as a certificate item under the given label, with no token id. It returns the
  // raw status so callers can assert either success or the failure they expect.
  static int32_t Add(const std::string& fixture, const char* label) {
    Ref certificate(DerOf(fixture));
    TZeltaKeyChainQuery query{ZSEC_CLASS_CERTIFICATE, label, nullptr, certificate.ref, false};
    return TZeltaKeyChainPlatform::ItemAdd(&query, nullptr);
  }
  // A query that gives only the certificate class matches every certificate item. The status is
  // optional; on an empty store it is ZSEC_ITEM_NOT_FOUND, as the end of the status test checks.
  static std::vector<TZeltaKeyChainItem> All(int32_t* status = nullptr) {
    TZeltaKeyChainQuery all{ZSEC_CLASS_CERTIFICATE, nullptr, nullptr, nullptr, false};
    std::vector<TZeltaKeyChainItem> items;
    int32_t result = TZeltaKeyChainPlatform::ItemCopyMatching(&all, &items);
    if (status) *status = result;
    return items;
  }
  // Removing this folder is how the cases return the store to empty.
  std::string KeychainFolder() const { return work + "/Keychain"; }
  // Registers the token extension (a program must be in its bundle).
  void RegisterExtension() {
    ScriptContainer(0);
    // An ASSERT inside a void helper returns only from the helper, so a failed registration is
    // reported but the calling test goes on.
    ASSERT_EQ(TZeltaPluginKit::AddExtension((bundles + "/Tokora_PIV.app").c_str(), kPIV), 0);
  }
};

// ---- the item store ---------------------------------------------------------------------------

TEST_F(KeyChainTest, CertificateReferencesOnlyFromWholeDERCertificates) {
  // A reference is made only from a complete DER certificate with nothing after it. Trailing
  // bytes, truncation, PEM text, empty input and the two hand-made encodings are all refused.
  const std::string der = DerOf("ca");
  struct Case {
    const char* name;
    std::string bytes;
    bool made;
  };
  const Case cases[] = {
      {"DER", der, true},
      {"TrailingByte", der + std::string(1, '\0'), false},
      {"Truncated", DerOf("truncated"), false},
      {"Garbage", certtest::ReadFile(Path("garbage.bin")), false},
      {"PEMText", certtest::ReadFile(Path("ca.pem")), false},
      {"Empty", "", false},
      {"OuterOnly", std::string("\x30\x00", 2), false},
      {"IndefiniteLength", std::string("\x30\x80\x30\x00\x00\x00", 6), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TZeltaSecCertificate* ref = TZeltaKeyChainPlatform::CertificateCreateFromData(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(ref != nullptr, c.made);
    // A made reference keeps exactly the bytes it was given, never a re-encoding. This is why
    // stored DER can be compared byte for byte.
    if (ref) {
      EXPECT_EQ(ref->DER, c.bytes);
    }
    // Each case's reference is released inside the loop, whether or not one was made.
    TZeltaKeyChainPlatform::Release(ref);
  }
}

// Every case starts from an empty store, adds its fixtures under the label "Same", runs one call,
// and then checks both the status and how many items remain.
TEST_F(KeyChainTest, StatusNumbersOfTheItemCalls) {
  struct Case {
    const char* name;
    std::vector<std::string> stored;  // fixtures added first, each labelled "Same"
    std::function<int32_t()> call;
    int32_t status;
    size_t itemsAfter;
  };
  // These references are shared by reference with every case lambda below. They live in the same
  // scope as the case table, so they outlive all the calls.
  Ref ca(DerOf("ca")), sub(DerOf("sub"));
  // The query is taken by value, so each braced query written in a case has an address to pass for
  // the length of the call.
  auto add = [](TZeltaKeyChainQuery query) { return TZeltaKeyChainPlatform::ItemAdd(&query, nullptr); };
  auto remove = [](TZeltaKeyChainQuery query) { return TZeltaKeyChainPlatform::ItemDelete(&query); };
  // The token id is the class id followed by ":Tokora"; no extension is registered in this test.
  const std::string tokenId = std::string(kPIV) + ":Tokora";
  const Case cases[] = {
      {"AddNew",
       {},
       [&] {
         return add({ZSEC_CLASS_CERTIFICATE, "L", nullptr, ca.ref, false});
       },
       ZSEC_SUCCESS,
       1},
      {"AddWithoutLabel",
       {},
       [&] {
         return add({ZSEC_CLASS_CERTIFICATE, nullptr, nullptr, ca.ref, false});
       },
       ZSEC_SUCCESS,
       1},
      {"AddSameDERAgain",
       {"ca"},
       [&] {
         // A duplicate is decided by DER alone. Adding the same certificate again is refused and
         // the count stays at one.
         return add({ZSEC_CLASS_CERTIFICATE, "Same", nullptr, ca.ref, false});
       },
       ZSEC_DUPLICATE_ITEM,
       1},
      {"AddSameDEROtherLabel",
       {"ca"},
       [&] {
         // A different label does not make the same DER a new item.
         return add({ZSEC_CLASS_CERTIFICATE, "Other", nullptr, ca.ref, false});
       },
       ZSEC_DUPLICATE_ITEM,
       1},
      {"AddOtherDERSameLabel",
       {"ca"},
       [&] {
         // Labels are not unique: a different certificate under a label already in use is added
         // beside the first.
         return add({ZSEC_CLASS_CERTIFICATE, "Same", nullptr, sub.ref, false});
       },
       ZSEC_SUCCESS,
       2},
      {"AddWithoutClass",
       {},
       [&] {
         // A query without a class is a parameter error, and nothing is stored.
         return add({ZSEC_CLASS_NONE, "L", nullptr, ca.ref, false});
       },
       ZSEC_PARAM,
       0},
      {"AddOtherClass",
       {},
       [&] {
         // A class value that is neither none nor certificate is reported as unimplemented rather
         // than as a parameter error.
         return add({7, "L", nullptr, ca.ref, false});
       },
       ZSEC_UNIMPLEMENTED,
       0},
      {"AddWithoutReference",
       {},
       [&] {
         return add({ZSEC_CLASS_CERTIFICATE, "L", nullptr, nullptr, false});
       },
       ZSEC_PARAM,
       0},
      {"AddForUnregisteredToken",
       {},
       [&] {
         // Adding for a token id that has no registered extension finds nothing to add into.
         return add({ZSEC_CLASS_CERTIFICATE, nullptr, tokenId.c_str(), nullptr, true});
       },
       ZSEC_ITEM_NOT_FOUND,
       0},
      {"AddWithoutQuery", {}, [] { return TZeltaKeyChainPlatform::ItemAdd(nullptr, nullptr); }, ZSEC_PARAM, 0},
      {"DeleteFromEmptyStore",
       {},
       [&] {
         // Deleting from a store that has no index yet is "not found", not an error of decoding.
         return remove({ZSEC_CLASS_CERTIFICATE, "Same", nullptr, nullptr, false});
       },
       ZSEC_ITEM_NOT_FOUND,
       0},
      {"DeleteByLabelTakesEveryItem",
       {"ca", "sub"},
       [&] {
         // A delete by label alone takes every item carrying that label, here both certificates.
         return remove({ZSEC_CLASS_CERTIFICATE, "Same", nullptr, nullptr, false});
       },
       ZSEC_SUCCESS,
       0},
      {"DeleteByLabelAndDER",
       {"ca", "sub"},
       [&] {
         // Giving the DER as well narrows the delete to the one matching item, so sub remains.
         return remove({ZSEC_CLASS_CERTIFICATE, "Same", nullptr, ca.ref, false});
       },
       ZSEC_SUCCESS,
       1},
      {"DeleteOtherLabelSameDER",
       {"ca"},
       [&] {
         // Label and DER must both match. A matching DER under another label deletes nothing.
         return remove({ZSEC_CLASS_CERTIFICATE, "Other", nullptr, ca.ref, false});
       },
       ZSEC_ITEM_NOT_FOUND,
       1},
      {"DeleteDERNotStored",
       {"ca"},
       [&] {
         return remove({ZSEC_CLASS_CERTIFICATE, nullptr, nullptr, sub.ref, false});
       },
       ZSEC_ITEM_NOT_FOUND,
       1},
      {"DeleteTokenItem",
       {"ca"},
       [&] {
         // Deleting by token id is refused as unimplemented, and the stored item is left in place.
         return remove({ZSEC_CLASS_CERTIFICATE, nullptr, tokenId.c_str(), nullptr, false});
       },
       ZSEC_UNIMPLEMENTED,
       1},
      {"DeleteWithoutClass",
       {"ca"},
       [&] {
         return remove({ZSEC_CLASS_NONE, "Same", nullptr, nullptr, false});
       },
       ZSEC_PARAM,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ignored;
    // Errors go into the error_code, so a missing folder on the first case is not a failure.
    fs::remove_all(KeychainFolder(), ignored);
    // ASSERT here ends the whole test, because a case whose setup failed would check nothing
    // meaningful.
    for (const std::string& fixture : c.stored) ASSERT_EQ(Add(fixture, "Same"), ZSEC_SUCCESS);
    EXPECT_EQ(c.call(), c.status);
    EXPECT_EQ(All().size(), c.itemsAfter);
  }
  int32_t status = 0;
  std::error_code ignored;
  fs::remove_all(KeychainFolder(), ignored);
  // An empty store lists no items and reports ZSEC_ITEM_NOT_FOUND rather than success.
  EXPECT_TRUE(All(&status).empty());
  EXPECT_EQ(status, ZSEC_ITEM_NOT_FOUND);
}

// The labels carry path steps, spaces, a percent sign, a slash, a tab, a newline, a lone dash and
// nothing at all. None of them may shape a file name.
TEST_F(KeyChainTest, ItemFilesAreNamedByPrintNeverByLabel) {
  const std::vector<std::pair<std::string, std::string>> items = {
      {"ca", "../../escaped"}, {"sub", "a b%c/d\te\nf"}, {"ee2048", "-"}, {"utf8", ""}};
  for (const auto& item : items) ASSERT_EQ(Add(item.first, item.second.c_str()), ZSEC_SUCCESS) << item.second;

  // The folder should hold the lock file, the index and one file per item named by its print. The
  // expected list is sorted so it can be compared with Names.
  std::vector<std::string> expected = {".lock", "index"};
  for (const auto& item : items) expected.push_back(Sha1Hex(DerOf(item.first)) + ".der");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(KeychainFolder()), expected);
  // The "../../escaped" label must not create anything outside the store folder.
  EXPECT_FALSE(Exists(work + "/escaped"));
  // LooseModes must find nothing under the work folder after these additions.
  EXPECT_EQ(LooseModes(work), std::vector<std::string>{});

  std::vector<TZeltaKeyChainItem> found = All();
  ASSERT_EQ(found.size(), items.size());
  // The listing is indexed against the order of addition, so items come back in the order they
  // were added. Each one carries its label unchanged, its DER, and a print that is the SHA-1 of
  // that DER.
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(items[i].first);
    EXPECT_EQ(found[i].Label, items[i].second);
    EXPECT_EQ(found[i].DER, DerOf(items[i].first));
    EXPECT_EQ(found[i].PrintSHA1, Sha1Hex(found[i].DER));
    // Items added without a token id report an empty TokenID.
    EXPECT_EQ(found[i].TokenID, "");
  }
  // A query by label finds exactly its item.
  TZeltaKeyChainQuery byLabel{ZSEC_CLASS_CERTIFICATE, "-", nullptr, nullptr, false};
  std::vector<TZeltaKeyChainItem> one;
  EXPECT_EQ(TZeltaKeyChainPlatform::ItemCopyMatching(&byLabel, &one), ZSEC_SUCCESS);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].DER, DerOf("ee2048"));
}

TEST_F(KeyChainTest, DamagedIndexGivesADecodeStatusToEveryCall) {
  const std::string print = Sha1Hex(DerOf("ca"));
  struct Case {
    const char* name;
    std::string index;
  };
  // The cases mark out the index format. It starts with the header "TokoraKeychain 1". Each item
  // line reads "certificate", the print, an escaped label and one more field, separated by single
  // spaces and ending in a newline. A percent escape needs two hex digits, and a print of forty
  // lowercase letters is refused.
  const Case cases[] = {
      {"Empty", ""},
      {"NoHeader", "certificate " + print + " L -\n"},
      {"WrongHeader", "TokoraKeychain 9\n"},
      {"LastLineWithoutEnd", "TokoraKeychain 1\ncertificate " + print + " L -"},
      {"UnknownClass", "TokoraKeychain 1\nkey " + print + " L -\n"},
      {"ShortPrint", "TokoraKeychain 1\ncertificate " + print.substr(2) + " L -\n"},
      {"LowerCasePrint", "TokoraKeychain 1\ncertificate " + std::string(40, 'a') + " L -\n"},
      {"BadEscape", "TokoraKeychain 1\ncertificate " + print + " L%G1 -\n"},
      {"CutEscape", "TokoraKeychain 1\ncertificate " + print + " L%4 -\n"},
      {"MissingField", "TokoraKeychain 1\ncertificate " + print + " L\n"},
      {"ExtraField", "TokoraKeychain 1\ncertificate " + print + " L - x\n"},
      {"DoubleSpace", "TokoraKeychain 1\ncertificate  " + print + " L -\n"},
      {"Binary", std::string("TokoraKeychain 1\n\x01\xff\x00zz\n", 23)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The folder is kept between cases and only the index is overwritten, so each case sees its
    // own damage alone.
    fs::create_directories(KeychainFolder());
    certtest::WriteFile(KeychainFolder() + "/index", c.index);
    LogCapture log;
    int32_t status = 0;
    // Listing, adding and deleting all answer ZSEC_DECODE against a damaged index, and the add
    // must not leave sub's item file behind.
    EXPECT_TRUE(All(&status).empty());
    EXPECT_EQ(status, ZSEC_DECODE);
    EXPECT_EQ(Add("sub", "L"), ZSEC_DECODE);
    Ref ca(DerOf("ca"));
    TZeltaKeyChainQuery query{ZSEC_CLASS_CERTIFICATE, "L", nullptr, ca.ref, false};
    EXPECT_EQ(TZeltaKeyChainPlatform::ItemDelete(&query), ZSEC_DECODE);
    EXPECT_TRUE(log.Has("Indice do keychain danificado")) << log.Text();
    // The damaged index is left for inspection, and nothing was added next to it.
    EXPECT_EQ(certtest::ReadFile(KeychainFolder() + "/index"), c.index);
    EXPECT_FALSE(Exists(KeychainFolder() + "/" + Sha1Hex(DerOf("sub")) + ".der"));
  }
}

TEST_F(KeyChainTest, DamagedItemFileGivesADecodeStatus) {
  struct Case {
    const char* name;
    std::function<void(const std::string& file)> damage;
  };
  // Each damage breaks the link between an index entry and its file. The file may hold another
  // certificate, be cut short, be missing, or be a folder. "OtherCertificate" shows the file's
  // content is checked against the print recorded in the index.
  const Case cases[] = {
      {"OtherCertificate", [](const std::string& file) { certtest::WriteFile(file, DerOf("sub")); }},
      {"Truncated", [](const std::string& file) { certtest::WriteFile(file, DerOf("ca").substr(0, 100)); }},
      {"Missing", [](const std::string& file) { unlink(file.c_str()); }},
      {"Folder",
       [](const std::string& file) {
         // The file is unlinked first so mkdir can put a folder at the same path.
         unlink(file.c_str());
         mkdir(file.c_str(), 0700);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ignored;
    fs::remove_all(KeychainFolder(), ignored);
    ASSERT_EQ(Add("ca", "L"), ZSEC_SUCCESS);
    c.damage(KeychainFolder() + "/" + Sha1Hex(DerOf("ca")) + ".der");
    LogCapture log;
    int32_t status = 0;
    EXPECT_TRUE(All(&status).empty());
    EXPECT_EQ(status, ZSEC_DECODE);
    EXPECT_TRUE(log.Has("Item do keychain danificado")) << log.Text();
  }
}

// An item whose file cannot be removed is gone from the index, but the delete says it failed
// (the certificate's bytes are still on the disk); the next delete finds nothing.
TEST_F(KeyChainTest, ItemFileThatCannotBeRemovedFailsTheDelete) {
  ASSERT_EQ(Add("ca", "L"), ZSEC_SUCCESS);
  const std::string file = KeychainFolder() + "/" + Sha1Hex(DerOf("ca")) + ".der";
  // A folder in the file's place: unlink refuses it whoever runs the test.
  fs::remove(file);
  // The child keeps the folder non-empty, so removing it as an empty folder fails as well.
  fs::create_directories(file + "/held");
  Ref ca(DerOf("ca"));
  TZeltaKeyChainQuery query{ZSEC_CLASS_CERTIFICATE, nullptr, nullptr, ca.ref, false};
  LogCapture log;
  // The delete reports ZSEC_IO and logs the failure. The listing that follows is empty, because
  // the index entry was already dropped before the file removal failed.
  EXPECT_EQ(TZeltaKeyChainPlatform::ItemDelete(&query), ZSEC_IO);
  EXPECT_TRUE(log.Has("Falha ao apagar o item do keychain")) << log.Text();
  EXPECT_TRUE(All().empty());
  EXPECT_EQ(TZeltaKeyChainPlatform::ItemDelete(&query), ZSEC_ITEM_NOT_FOUND);
}

// Every status in the table needs its own non-empty text. Any number outside the table gets the
// fixed "Unknown status." text.
TEST(KeyChainMessages, EveryStatusHasItsOwnText) {
  const int32_t statuses[] = {ZSEC_SUCCESS,        ZSEC_UNIMPLEMENTED,    ZSEC_IO,
                              ZSEC_PARAM,          ZSEC_ALLOCATE,         ZSEC_DUPLICATE_ITEM,
                              ZSEC_ITEM_NOT_FOUND, ZSEC_INVALID_ITEM_REF, ZSEC_DECODE};
  std::set<std::string> texts;
  for (int32_t status : statuses) {
    const char* text = TZeltaKeyChainPlatform::CopyErrorMessageString(status);
    ASSERT_NE(text, nullptr);
    EXPECT_GT(strlen(text), 0u) << status;
    texts.insert(text);
  }
  // The set holds one entry per distinct text, so equal sizes prove that no two statuses share a
  // message.
  EXPECT_EQ(texts.size(), sizeof(statuses) / sizeof(statuses[0]));
  EXPECT_STREQ(TZeltaKeyChainPlatform::CopyErrorMessageString(-12345), "Unknown status.");

  LogCapture log;
  // DebugOSStatus writes one line: the caller's message, then the status number, then its text.
  DebugOSStatus(ZSEC_DUPLICATE_ITEM, "Falha na SecItemAdd do Certificado");
  EXPECT_TRUE(
      log.Has("Falha na SecItemAdd do Certificado, osResult=[-25299] osResult=[The specified item already "
              "exists in the keychain.]\n"))
      << log.Text();
}

// ---- root and CA certificates -------------------------------------------------------------------

TEST_F(KeyChainTest, InstallCertReplacesOnlyTheSameCertificate) {
  // InstallCert labels the item with the subject name. It replaces an existing item only when the
  // DER is the same, so a different certificate under the same name is kept.
  TLisTZeltaCertificate list;
  TZeltaCertificate* ca = AddFixture(&list, "ca");
  TZeltaCertificate* samecn = AddFixture(&list, "samecn");
  ASSERT_TRUE(ca && samecn);
  // Two different certificates under one label.
  ASSERT_EQ(std::string(ca->SubjectName.Text()), std::string(samecn->SubjectName.Text()));

  {
    LogCapture log;
    // Deleting a certificate that is not there is no error.
    EXPECT_TRUE(TZeltaKeyChain::DeleteCertificate(ca));
    EXPECT_TRUE(TZeltaKeyChain::InstallCert(ca, kPIV));
    // Installing the same certificate twice leaves one item and logs no failure.
    EXPECT_TRUE(TZeltaKeyChain::InstallCert(ca, kPIV));
    EXPECT_FALSE(log.Has("Falha")) << log.Text();
  }
  std::vector<TZeltaKeyChainItem> items = All();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].Label, ca->SubjectName.Text());
  EXPECT_EQ(items[0].DER, certtest::Text(ca->CertDER));

  // samecn shares ca's label but not its DER, so it is added beside ca. Installing ca once more
  // still leaves two items.
  EXPECT_TRUE(TZeltaKeyChain::InstallCert(samecn, kPIV));
  EXPECT_TRUE(TZeltaKeyChain::InstallCert(ca, kPIV));
  ASSERT_EQ(All().size(), 2u);

  {
    LogCapture log;
    // DeleteCertificate removes by DER, so samecn stays even though it carries the same label.
    EXPECT_TRUE(TZeltaKeyChain::DeleteCertificate(ca));
    EXPECT_TRUE(log.Has("Apagou Certificado com sucesso")) << log.Text();
  }
  items = All();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].DER, certtest::Text(samecn->CertDER));
}

TEST_F(KeyChainTest, InstallCertFailuresAreReported) {
  TLisTZeltaCertificate list;
  TZeltaCertificate* ca = AddFixture(&list, "ca");
  // A certificate added to the list with no DER, used to make reference creation fail.
  TZeltaCertificate* empty = list.AddNewCert();
  ASSERT_TRUE(ca && empty);
  struct Case {
    const char* name;
    std::function<void()> arrange;
    TZeltaCertificate* certificate;
    const char* logged;
  };
  const Case cases[] = {
      {"NoCertificate", [] {}, nullptr, "Parametro invalido, certInstall=[(nil)]"},
      {"NoDER", [] {}, empty, "KeyChain: Falha na SecCertificateCreateFromData, osResult=[-26275]"},
      {"DamagedIndex",
       [&] {
         fs::create_directories(KeychainFolder());
         // A garbage index makes the delete step of InstallCert fail, as the expected log line
         // shows: the delete runs before the add.
         certtest::WriteFile(KeychainFolder() + "/index", "garbage\n");
       },
       ca, "Falha na SecItemDelete do Certificate, osResult=[-26275]"},
  };
  // The cases share one store folder, and the damaged index is written only by the last case, so
  // it cannot affect the earlier ones.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    LogCapture log;
    EXPECT_FALSE(TZeltaKeyChain::InstallCert(c.certificate, kPIV));
    EXPECT_TRUE(log.Has(c.logged)) << log.Text();
  }
  LogCapture log;
  EXPECT_FALSE(TZeltaKeyChain::DeleteCertificate(nullptr));
  EXPECT_TRUE(log.Has("Parametro invalido")) << log.Text();
}

// ---- token items --------------------------------------------------------------------------------

struct ItemView {
  uint8_t kind;
  std::string objectID;
  bool sign, decrypt, login;
  std::string der;
  bool operator==(const ItemView& o) const {
    return kind == o.kind && objectID == o.objectID && sign == o.sign && decrypt == o.decrypt && login == o.login &&
           der == o.der;
  }
};

// Prints the kind, object id, capability flags and DER size, so a gtest failure message shows
// which item differs.
std::ostream& operator<<(std::ostream& out, const ItemView& item) {
  return out << (item.kind == ZTOKEN_ITEM_CERTIFICATE ? "certificate " : "key ") << item.objectID
             << " sign=" << item.sign << " decrypt=" << item.decrypt << " login=" << item.login
             << " der=" << item.der.size() << "B";
}

// Keeps the items in the order they appear in the configuration.
std::vector<ItemView> ViewOf(const TZeltaTokenConfiguration& configuration) {
  std::vector<ItemView> view;
  for (const TZeltaTokenKeychainItem& item : configuration.KeychainItems)
    view.push_back(
        {item.Kind, item.ObjectID, item.CanSign, item.CanDecrypt, item.SuitableForLogin, item.CertificateDER});
  return view;
}

// Describes the expected publication for each pair of DER and serial text. The certificate item
// comes first, with object id "KEY:<serial>" and no capabilities. The key item follows, with
// object id "<serial>": it can sign and is suitable for login, but cannot decrypt.
std::vector<ItemView> ExpectedItems(const std::vector<std::pair<std::string, std::string>>& certificates) {
  std::vector<ItemView> view;
  for (const auto& certificate : certificates) {
    view.push_back({ZTOKEN_ITEM_CERTIFICATE, "KEY:" + certificate.second, false, false, false, certificate.first});
    view.push_back({ZTOKEN_ITEM_KEY, certificate.second, true, false, true, certificate.first});
  }
  return view;
}

TEST_F(KeyChainTest, CreateTokenPublishesACertificateAndAKeyPerCertificate) {
  ASSERT_FALSE(SerialFixture().empty());
  RegisterExtension();
  TLisTZeltaCertificate list;
  TZeltaCertificate* serial = AddFixture(&list, SerialFixture());
  TZeltaCertificate* ee = AddFixture(&list, "ee2048");
  ASSERT_TRUE(serial && ee);
  // The serial text keeps its leading zero: 0x0A1B reads "0A1B".
  ASSERT_STREQ(serial->SerialNumber.Text(), "0A1B");

  ASSERT_TRUE(TZeltaKeyChain::CreateToken(&list, "Tokora"));
  TZeltaTokenConfiguration configuration;
  ASSERT_EQ(TZeltaTokenConfiguration::Load("Tokora", &configuration), ZTOKENCFG_OK);
  EXPECT_EQ(configuration.InstanceID, "Tokora");
  EXPECT_EQ(configuration.ClassID, kPIV);
  EXPECT_EQ(ViewOf(configuration), ExpectedItems({{certtest::Text(serial->CertDER), "0A1B"},
                                                  {certtest::Text(ee->CertDER), ee->SerialNumber.Text()}}));
  // The configuration file is named by the SHA-1 of the instance id. The file must be readable
  // only by its owner and the folder open only to its owner.
  std::string file = TZeltaTokenConfiguration::Folder() + "/" + Sha1Hex("Tokora") + ".tokenconfig";
  EXPECT_EQ(Mode(file), 0600u);
  EXPECT_EQ(Mode(TZeltaTokenConfiguration::Folder()), 0700u);

  // Publishing again replaces the items; another instance is a configuration of its own.
  TLisTZeltaCertificate other;
  TZeltaCertificate* ee4096 = AddFixture(&other, "ee4096");
  ASSERT_NE(ee4096, nullptr);
  // Publishing another list to the same instance replaces all its items. The later expectation
  // takes ee4096's serial text as "7F".
  ASSERT_TRUE(TZeltaKeyChain::CreateToken(&other, "Tokora"));
  // An instance id containing a slash and dots is stored under its hash, never as a path, and
  // InstanceIDs gives back the id as written.
  ASSERT_TRUE(TZeltaKeyChain::CreateToken(&list, "Other/../Instance"));
  ASSERT_EQ(TZeltaTokenConfiguration::Load("Tokora", &configuration), ZTOKENCFG_OK);
  EXPECT_EQ(ViewOf(configuration), ExpectedItems({{certtest::Text(ee4096->CertDER), "7F"}}));
  std::vector<std::string> ids;
  ASSERT_TRUE(TZeltaTokenConfiguration::InstanceIDs(&ids));
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"Other/../Instance", "Tokora"}));

  // RemoveToken deletes only the named instance; the other configuration still loads.
  EXPECT_TRUE(TZeltaKeyChain::RemoveToken("Tokora"));
  EXPECT_EQ(TZeltaTokenConfiguration::Load("Tokora", &configuration), ZTOKENCFG_NOT_FOUND);
  EXPECT_EQ(TZeltaTokenConfiguration::Load("Other/../Instance", &configuration), ZTOKENCFG_OK);
}

TEST_F(KeyChainTest, CreateTokenRefusals) {
  TLisTZeltaCertificate list, emptyList, withHole;
  ASSERT_NE(AddFixture(&list, "ee2048"), nullptr);
  ASSERT_NE(AddFixture(&withHole, "ee2048"), nullptr);
  // withHole holds a valid certificate followed by a null slot.
  withHole.Add(nullptr);
  struct Case {
    const char* name;
    bool registered;
    TLisTZeltaCertificate* list;
    const char* instance;
    const char* logged;
  };
  const Case cases[] = {
      {"NoList", true, nullptr, "Tokora", "Parametro invalido listCert="},
      {"NoName", true, &list, nullptr, "Parametro invalido listCert="},
      {"EmptyName", true, &list, "", "Parametro invalido listCert="},
      {"EmptyList", true, &emptyList, "Tokora", "Nenhum item a ser instalado, listCert->Count()=[0]"},
      {"EmptySlot", true, &withHole, "Tokora", "Falha ao recuperar o Certificado"},
      {"NoRegisteredDriver", false, &list, "Tokora",
       "Falha ao criar tokenDriverConfiguration, verifique se a rotina 'CreateToken' esta sendo chamada dentro do APP "
       "do APPEX."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Registration is set per case, and only the last case removes the extension, so earlier cases
    // all run with a registered driver.
    if (c.registered)
      RegisterExtension();
    else
      ASSERT_EQ(TZeltaPluginKit::RemoveExtension((bundles + "/Tokora_PIV.app").c_str()), 0);
    LogCapture log;
    // Every refusal returns false and writes no configuration. In EmptySlot this holds even though
    // the list's first certificate is valid.
    EXPECT_FALSE(TZeltaKeyChain::CreateToken(c.list, c.instance));
    EXPECT_TRUE(log.Has(c.logged)) << log.Text();
    std::vector<std::string> ids;
    EXPECT_TRUE(TZeltaTokenConfiguration::InstanceIDs(&ids));
    EXPECT_TRUE(ids.empty());
  }
  LogCapture log;
  EXPECT_FALSE(TZeltaKeyChain::RemoveToken(nullptr));
  EXPECT_TRUE(log.Has("Parametro invalido")) << log.Text();
}

TEST_F(KeyChainTest, DamagedTokenConfigurationIsReportedNeverUsed) {
  RegisterExtension();
  TLisTZeltaCertificate list;
  ASSERT_NE(AddFixture(&list, "ee2048"), nullptr);
  ASSERT_TRUE(TZeltaKeyChain::CreateToken(&list, "Tokora"));
  ASSERT_TRUE(TZeltaKeyChain::CreateToken(&list, "Second"));
  const std::string file = TZeltaTokenConfiguration::Folder() + "/" + Sha1Hex("Tokora") + ".tokenconfig";
  const std::string good = certtest::ReadFile(file);
  const std::string second =
      certtest::ReadFile(TZeltaTokenConfiguration::Folder() + "/" + Sha1Hex("Second") + ".tokenconfig");
  // Yields a marker beginning "missing " when the text to replace is absent. The check below then
  // catches a case whose edit found nothing, which would otherwise test the unchanged good file.
  auto replace = [&good](const std::string& from, const std::string& to) {
    std::string text = good;
    size_t at = text.find(from);
    return at == std::string::npos ? std::string("missing ") + from : text.replace(at, from.size(), to);
  };
  // The first certificate's DER written as hex, the form in which it appears in the configuration
  // file.
  const std::string der = certtest::ToHex(list.Get(0)->CertDER);
  struct Case {
    const char* name;
    std::string text;
  };
  // The cases mark out the file format. It has the header "TokoraTokenConfiguration 1" and a
  // "class" line. Item lines carry 0/1 flags and an object id that cannot be "-". The DER must be
  // even-length hex that decodes to a certificate. "OtherInstance" shows the file records its own
  // instance id, so a copy of another instance's file is refused.
  const Case cases[] = {
      {"Empty", ""},
      {"WrongHeader", replace("TokoraTokenConfiguration 1", "TokoraTokenConfiguration 2")},
      {"OtherInstance", second},
      {"NoItemsLineEnd", good.substr(0, good.size() - 1)},
      {"UnknownItem", replace("certificate KEY:", "secret KEY:")},
      {"FlagOutOfRange", replace(" 1 0 1 ", " 2 0 1 ")},
      {"OddHexDER", replace(der, der.substr(1))},
      {"NotADERCertificate", replace(der, "3000")},
      {"NotHex", replace(der, "ZZ" + der.substr(2))},
      {"EmptyObjectID", replace("certificate KEY:80", "certificate -")},
      {"MissingClassLine", replace("class ", "klass ")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Stops at once if a case's edit did not apply.
    ASSERT_NE(c.text.substr(0, 8), "missing ");
    certtest::WriteFile(file, c.text);
    LogCapture log;
    TZeltaTokenConfiguration configuration;
    EXPECT_EQ(TZeltaTokenConfiguration::Load("Tokora", &configuration), ZTOKENCFG_DAMAGED);
    EXPECT_TRUE(log.Has("Configuracao do token")) << log.Text();
    std::vector<std::string> ids;
    // A damaged configuration is left out of InstanceIDs, so only "Second" is listed while
    // Tokora's file is broken.
    EXPECT_TRUE(TZeltaTokenConfiguration::InstanceIDs(&ids));
    EXPECT_EQ(ids, std::vector<std::string>{"Second"});
  }
  // Publishing again puts a sound configuration in place of the damaged one.
  ASSERT_TRUE(TZeltaKeyChain::CreateToken(&list, "Tokora"));
  // Publishing again writes a file identical byte for byte to the first good one.
  EXPECT_EQ(certtest::ReadFile(file), good);
}

TEST_F(KeyChainTest, UpdateTokenFromStoreMirrorsMy) {
  RegisterExtension();
  TLisTZeltaCertificate list;
  TZeltaCertificate* ee2048 = AddFixture(&list, "ee2048");
  TZeltaCertificate* ee4096 = AddFixture(&list, "ee4096");
  ASSERT_TRUE(ee2048 && ee4096);
  // Both certificates go into the store under provider kCSP. The update then publishes what that
  // store holds, with serials 80 and 7F.
  ASSERT_TRUE(TZeltaCertificateStore::InstallCert(ee2048, kCSP, kPIV));
  ASSERT_TRUE(TZeltaCertificateStore::InstallCert(ee4096, kCSP, kPIV));

  ASSERT_TRUE(TZeltaKeyChain::UpdateTokenFromStore(kCSP, "Tokora"));
  TZeltaTokenConfiguration configuration;
  ASSERT_EQ(TZeltaTokenConfiguration::Load("Tokora", &configuration), ZTOKENCFG_OK);
  std::set<std::string> ids;
  for (const TZeltaTokenKeychainItem& item : configuration.KeychainItems) ids.insert(item.ObjectID);
  EXPECT_EQ(ids, (std::set<std::string>{"KEY:80", "80", "KEY:7F", "7F"}));

  // A damaged store publishes nothing and leaves the token as it was.
  certtest::WriteFile(Store("MY") + "/damaged.crt", "garbage");
  {
    LogCapture log;
    EXPECT_FALSE(TZeltaKeyChain::UpdateTokenFromStore(kCSP, "Tokora"));
    EXPECT_TRUE(log.Has("Falha ao carregar o repositorio MY")) << log.Text();
  }
  ASSERT_EQ(TZeltaTokenConfiguration::Load("Tokora", &configuration), ZTOKENCFG_OK);
  EXPECT_EQ(configuration.KeychainItems.size(), 4u);

  // An empty store leaves the token without certificates.
  ASSERT_TRUE(TZeltaCertificateStore::RemoveAllCertProvider("MY", kCSP));
  // After the store is emptied the update still succeeds, but the token's configuration is removed
  // instead of being left with no items.
  EXPECT_TRUE(TZeltaKeyChain::UpdateTokenFromStore(kCSP, "Tokora"));
  EXPECT_EQ(TZeltaTokenConfiguration::Load("Tokora", &configuration), ZTOKENCFG_NOT_FOUND);
}

// ---- the token container program, run for real ----------------------------------------------------

TEST_F(KeyChainTest, ContainerProgramPublishesMyAndRemovesTheToken) {
  // The environment variable tells the launched program where to find the bundles.
  setenv("TOKORA_BUNDLES_DIR", BuildBundles().c_str(), 1);
  const std::string bundle = BuildBundles() + "/Tokora_PIV.app";
  ASSERT_TRUE(Exists(bundle + "/Contents/MacOS/Tokora_PIV"));
  ASSERT_EQ(TZeltaPluginKit::AddExtension(bundle.c_str(), kPIV), 0);

  TLisTZeltaCertificate list;
  for (const char* fixture : {"ee2048", "ee4096"}) {
    TZeltaCertificate* certificate = AddFixture(&list, fixture);
    ASSERT_NE(certificate, nullptr);
    ASSERT_TRUE(TZeltaCertificateStore::InstallCert(certificate, kCSP, kPIV));
  }
  std::set<std::pair<std::string, std::string>> expected;
  // Each certificate should appear twice in the publication, as "KEY:<serial>" and as "<serial>",
  // both paired with its DER.
  for (unsigned long i = 0; i < list.Count(); ++i) {
    std::string der = certtest::Text(list.Get(i)->CertDER);
    expected.insert({std::string("KEY:") + list.Get(i)->SerialNumber.Text(), der});
    expected.insert({list.Get(i)->SerialNumber.Text(), der});
  }
  // Gives an empty set unless exactly one instance exists and loads cleanly, so a stray second
  // instance also fails the comparison.
  auto published = [] {
    std::set<std::pair<std::string, std::string>> items;
    std::vector<std::string> ids;
    TZeltaTokenConfiguration configuration;
    if (!TZeltaTokenConfiguration::InstanceIDs(&ids) || ids.size() != 1 ||
        TZeltaTokenConfiguration::Load(ids[0].c_str(), &configuration) != ZTOKENCFG_OK)
      return items;
    for (const TZeltaTokenKeychainItem& item : configuration.KeychainItems)
      items.insert({item.ObjectID, item.CertificateDER});
    return items;
  };
  // Counts instances; a failing InstanceIDs call simply leaves the count at zero.
  auto instances = [] {
    std::vector<std::string> ids;
    TZeltaTokenConfiguration::InstanceIDs(&ids);
    return ids.size();
  };

  // Any other action keeps the program's plain start.
  const char* other[] = {"ParamAction=PUSH", nullptr};
  // An unrecognised action still exits with 0 and publishes nothing.
  EXPECT_EQ(QVRP.ExecuteApplication(bundle.c_str(), other, true, nullptr), 0);
  EXPECT_EQ(instances(), 0u);

  // The action in the environment, the answer in the result file.
  const char* update[] = {"ParamAction=UPDATE", nullptr};
  const char* remove[] = {"ParamAction=REMOVE", nullptr};
  TZeltaJSON answer;
  // 2 would mean that the product start named no store (MV_CSP_NAME) or token (MV_PIV_NAME).
  ASSERT_EQ(QVRP.ExecuteApplication(bundle.c_str(), update, true, &answer), 0);
  EXPECT_EQ(published(), expected);
  // LooseModes must find nothing under the TokenConfig folder written by the program.
  EXPECT_EQ(LooseModes(work + "/TokenConfig"), std::vector<std::string>{});
  EXPECT_EQ(QVRP.ExecuteApplication(bundle.c_str(), remove, true, &answer), 0);
  // REMOVE deletes the instance that UPDATE created.
  EXPECT_EQ(instances(), 0u);

  // The action as an argument (no result file can be named that way).
  EXPECT_EQ(QVRP.ExecuteApplication(bundle.c_str(), update, false, nullptr), 0);
  EXPECT_EQ(published(), expected);
  EXPECT_EQ(QVRP.ExecuteApplication(bundle.c_str(), remove, false, nullptr), 0);
  EXPECT_EQ(instances(), 0u);

  // Without a registered extension there is nothing to publish into: the answer says so.
  ASSERT_EQ(TZeltaPluginKit::RemoveExtension(bundle.c_str()), 0);
  // Once the extension is removed, UPDATE answers QVERR_FAILURE and no instance appears.
  EXPECT_EQ(QVRP.ExecuteApplication(bundle.c_str(), update, true, &answer), QVERR_FAILURE);
  EXPECT_EQ(instances(), 0u);
}

}  // namespace
