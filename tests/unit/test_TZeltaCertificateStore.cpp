// The file certificate store: store paths and their names, loading a store (good, damaged and
// foreign files), installing a list into the three stores and the keychain, "MY" replaced whole
// (and kept when an installation fails), emptying a store in-process, and readers loading "MY"
// while it is replaced again and again.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "StoreTestSupport.h"
#include "TZeltaCertificateStore.h"
#include "TZeltaFileAtomic.h"
#include "TZeltaKeyChainPlatform.h"
#include "TZeltaPluginKit.h"

namespace {

using namespace storetest;

// A set, so order does not matter and duplicates collapse. Comparing two sets checks both which
// certificates were loaded and that no unexpected one appeared.
std::set<std::string> PrintsOf(TLisTZeltaCertificate& list) {
  std::set<std::string> prints;
  for (unsigned long i = 0; i < list.Count(); ++i) prints.insert(list.Get(i)->PrintSHA1.Text());
  return prints;
}

class CertificateStore : public StoreTest {
 protected:
  // The store's file names for fixtures, sorted.
  static std::vector<std::string> FilesFor(const std::vector<std::string>& fixtures) {
    // Each certificate's file is named after its SHA-1 print plus ".crt". Sorting keeps the
    // comparison independent of fixture order.
    std::vector<std::string> names;
    for (const std::string& fixture : fixtures) names.push_back(Print(fixture) + ".crt");
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<TZeltaKeyChainItem> KeychainItems() {
    // A certificate-class query with no other filter, so every certificate item in the keychain is
    // returned.
    TZeltaKeyChainQuery all{ZSEC_CLASS_CERTIFICATE, nullptr, nullptr, nullptr, false};
    std::vector<TZeltaKeyChainItem> items;
    TZeltaKeyChainPlatform::ItemCopyMatching(&all, &items);
    return items;
  }
  // "MY" holding exactly the fixtures, through a successful installation.
  void InstallMy(const std::vector<std::string>& fixtures) {
    // ASSERTs inside a void helper only leave the helper, so callers still run after a failed
    // install. The final check on "MY" is what exposes it.
    TLisTZeltaCertificate list;
    for (const std::string& fixture : fixtures) ASSERT_NE(AddFixture(&list, fixture), nullptr) << fixture;
    ASSERT_TRUE(TZeltaCertificateStore::InstallListCert(&list, kCSP, kPIV));
    // "MY" must hold exactly the given fixtures' files after the install, whatever it held before.
    ASSERT_EQ(Names(Store("MY")), FilesFor(fixtures));
  }
};

// ---- paths ------------------------------------------------------------------------------------

TEST_F(CertificateStore, GetPathStoreNeedsEveryArgumentAndPlainNames) {
  struct Case {
    const char* name;
    const char* store;
    const char* provider;
    bool withPath;
    bool ok;
  };
  // Store and provider must both be given, non-empty, and plain folder names: no slash, not "."
  // and not "..". A null output path is refused as well.
  const Case cases[] = {
      {"AllGiven", "MY", kCSP, true, true},
      {"NullStore", nullptr, kCSP, true, false},
      {"NullProvider", "MY", nullptr, true, false},
      {"NullPath", "MY", kCSP, false, false},
      {"EmptyStore", "", kCSP, true, false},
      {"ProviderLeavingTheWorkFolder", "MY", "../../outside", true, false},
      {"StoreWithSlash", "MY/../../x", kCSP, true, false},
      {"StoreDotDot", "..", kCSP, true, false},
      {"ProviderDot", "MY", ".", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TZeltaMemory path;
    LogCapture log;
    // On success the path is the "MY" folder under the provider folder. Both folders are created
    // with mode 0700.
    EXPECT_EQ(TZeltaCertificateStore::GetPathStore(c.store, c.provider, c.withPath ? &path : nullptr), c.ok);
    if (c.ok) {
      EXPECT_EQ(std::string(path.Text()), Store("MY"));
      EXPECT_EQ(Mode(Store("MY")), 0700u);
      EXPECT_EQ(Mode(work + "/" + kCSP), 0700u);
    } else {
      // A refusal logs either the missing-argument line or the bad-name line, depending on which
      // check failed.
      EXPECT_TRUE(log.Has("Parametro invalido") || log.Has("Nome invalido")) << log.Text();
    }
  }
  // None of the refused names may have created a folder outside the work folder.
  EXPECT_FALSE(Exists(home + "/outside"));
  EXPECT_FALSE(Exists(home + "/Downloads/outside"));
  EXPECT_FALSE(Exists(work + "/x"));
}

// ---- loading ----------------------------------------------------------------------------------

struct StoreEntry {
  std::string name;
  // The kind comes before the colon and the fixture or literal text after it. "dir" and other
  // kinds without a colon are taken whole.
  std::string source;  // "pem:FIXTURE", "der:FIXTURE", "half:FIXTURE", "text:...", "dir", "link:FIXTURE"
};

struct LoadCase {
  const char* name;
  // When false, the store folder does not exist at all before the load.
  bool createFolder;
  std::vector<StoreEntry> entries;
  bool ok;
  // The fixtures whose prints the list must hold afterwards.
  std::vector<std::string> loaded;  // fixtures
};

class LoadStore : public CertificateStore, public ::testing::WithParamInterface<LoadCase> {
 protected:
  // Writes each entry into the "MY" folder according to its kind.
  void Fill(const std::vector<StoreEntry>& entries) {
    std::string folder = Store("MY");
    for (const StoreEntry& entry : entries) {
      std::string path = folder + "/" + entry.name;
      // For "pem:ee2048" the kind is "pem" and the value "ee2048", so ee2048.pem is copied. For
      // "dir", find returns npos and the whole string is the kind.
      std::string kind = entry.source.substr(0, entry.source.find(':'));
      std::string value = entry.source.substr(entry.source.find(':') + 1);
      if (kind == "pem") certtest::WriteFile(path, certtest::ReadFile(Path(value + ".pem")));
      if (kind == "der") certtest::WriteFile(path, certtest::ReadFile(Path(value + ".der")));
      if (kind == "half") {
        std::string pem = certtest::ReadFile(Path(value + ".pem"));
        // Keeps only the first half of a valid PEM file, giving a truncated certificate.
        certtest::WriteFile(path, pem.substr(0, pem.size() / 2));
      }
      if (kind == "text") certtest::WriteFile(path, value);
      if (kind == "dir") {
        // A folder whose name ends in ".crt" and that holds a valid certificate. The load must
        // neither read it as a file nor descend into it.
        fs::create_directories(path);
        certtest::WriteFile(path + "/inner.crt", certtest::ReadFile(Path("ee1024.pem")));
      }
      if (kind == "link") fs::create_symlink(Path(value + ".pem"), path);
    }
  }
};

// The load is all-or-nothing. Any bad ".crt" file makes it return false with an empty list. It
// also starts from an empty list, and it leaves the store folder in place even when the folder was
// missing.
TEST_P(LoadStore, LoadsEveryCertificateOrNothing) {
  const LoadCase& c = GetParam();
  if (c.createFolder) {
    fs::create_directories(Store("MY"));
    Fill(c.entries);
  }
  TLisTZeltaCertificate list;
  // A list with something in it shows that the load starts from an empty list.
  ASSERT_NE(AddFixture(&list, "ee4096"), nullptr);
  LogCapture log;
  // The certificate added beforehand must be gone afterwards, whether the load succeeds or fails.
  EXPECT_EQ(TZeltaCertificateStore::LoadCert(&list, "MY", kCSP), c.ok) << log.Text();
  std::set<std::string> expected;
  for (const std::string& fixture : c.loaded) expected.insert(Print(fixture));
  EXPECT_EQ(PrintsOf(list), expected);
  EXPECT_EQ(list.Count(), c.loaded.size());
  // Even a failed load leaves the store folder behind.
  EXPECT_TRUE(QVRP.DirectoryExists(Store("MY").c_str()));
  if (!c.ok) {
    EXPECT_TRUE(log.Has("Falha ao carregar certificado")) << log.Text();
  }
}

// The name must end in ".crt" in any letter case. "crt" alone, a temporary ".crt.tmp…" name, other
// extensions and folders are skipped. Only PEM content is accepted, so DER under a ".crt" name
// fails the whole load.
INSTANTIATE_TEST_SUITE_P(
    Folders, LoadStore,
    ::testing::Values(
        LoadCase{"MissingFolderIsCreatedEmpty", false, {}, true, {}}, LoadCase{"EmptyFolder", true, {}, true, {}},
        LoadCase{"TwoGoodFiles", true, {{"a.crt", "pem:ee2048"}, {"b.crt", "pem:ee4096"}}, true, {"ee2048", "ee4096"}},
        LoadCase{
            "TwoGoodAndOneDamaged",
            true,
            {{"a.crt", "pem:ee2048"}, {"b.crt", "pem:ee4096"}, {"c.crt", "text:-----BEGIN CERTIFICATE-----\nAAAA\n"}},
            false,
            {}},
        LoadCase{"HalfAFile", true, {{"a.crt", "pem:ee2048"}, {"b.crt", "half:ee4096"}}, false, {}},
        LoadCase{"EmptyFile", true, {{"a.crt", "pem:ee2048"}, {"b.crt", "text:"}}, false, {}},
        LoadCase{"DERUnderThePEMName", true, {{"a.crt", "der:ee2048"}}, false, {}},
        LoadCase{"OtherExtensionsIgnored",
                 true,
                 {{"a.crt", "pem:ee2048"},
                  {"b.pem", "text:garbage"},
                  {"c.txt", "text:garbage"},
                  {"d.crt.tmpAbC123", "text:garbage"},
                  {"crt", "text:garbage"},
                  {"folder.crt", "dir"}},
                 true,
                 {"ee2048"}},
        LoadCase{"UpperCaseExtension", true, {{"A.CRT", "pem:ee2048"}}, true, {"ee2048"}},
        LoadCase{"LinkedFile", true, {{"a.crt", "link:ee2048"}}, true, {"ee2048"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(CertificateStore, RefusesMissingArgumentsOfEveryOperation) {
  TLisTZeltaCertificate list;
  // A real certificate, so each refusal can only come from the missing argument.
  TZeltaCertificate* certificate = AddFixture(&list, "ee2048");
  ASSERT_NE(certificate, nullptr);
  struct Case {
    const char* name;
    std::function<bool()> call;
  };
  const Case cases[] = {
      {"LoadWithoutList", [] { return TZeltaCertificateStore::LoadCert(nullptr, "MY", kCSP); }},
      {"LoadWithoutStore", [&] { return TZeltaCertificateStore::LoadCert(&list, nullptr, kCSP); }},
      {"LoadWithoutProvider", [&] { return TZeltaCertificateStore::LoadCert(&list, "MY", nullptr); }},
      {"InstallWithoutCertificate", [] { return TZeltaCertificateStore::InstallCert(nullptr, kCSP, kPIV); }},
      {"InstallWithoutProvider", [&] { return TZeltaCertificateStore::InstallCert(certificate, nullptr, kPIV); }},
      {"InstallListWithoutList", [] { return TZeltaCertificateStore::InstallListCert(nullptr, kCSP, kPIV); }},
      {"InstallListWithoutProvider", [&] { return TZeltaCertificateStore::InstallListCert(&list, nullptr, kPIV); }},
      {"RemoveAllWithoutStore", [] { return TZeltaCertificateStore::RemoveAllCertProvider(nullptr, kCSP); }},
  };
  // Every call with a null argument fails and logs the missing-argument line.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    EXPECT_FALSE(c.call());
    EXPECT_TRUE(log.Has("Parametro invalido")) << log.Text();
  }
  // None of the refused installs may have written the certificate's file.
  EXPECT_FALSE(Exists(Store("MY") + "/" + Print("ee2048") + ".crt"));
}

// ---- installing -------------------------------------------------------------------------------

TEST_F(CertificateStore, InstallCertWritesIntoTheStoreOfItsRole) {
  struct Case {
    const char* fixture;
    const char* store;
    bool inKeychain;
  };
  // ca and nocn are roots, sub and samecn are intermediates, and ee2048 is an end certificate.
  // Only ROOT and CA certificates also go into the keychain.
  const Case cases[] = {
      {"ca", "ROOT", true},   {"nocn", "ROOT", true},  {"sub", "CA", true},
      {"samecn", "CA", true}, {"ee2048", "MY", false},
  };
  size_t keychainItems = 0;
  // The running count becomes 1, 2, 3, 4 and then stays at 4 for ee2048. Installing twice never
  // adds a second item.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    TLisTZeltaCertificate list;
    TZeltaCertificate* certificate = AddFixture(&list, c.fixture);
    ASSERT_NE(certificate, nullptr);
    // The store is chosen by the certificate's role field.
    EXPECT_STREQ(TZeltaCertificateStore::StoreNameOf(certificate->CertTypeToSave), c.store);
    ASSERT_TRUE(TZeltaCertificateStore::InstallCert(certificate, kCSP, kPIV));
    // Installing it again overwrites the one file.
    ASSERT_TRUE(TZeltaCertificateStore::InstallCert(certificate, kCSP, kPIV));
    std::string file = Store(c.store) + "/" + Print(c.fixture) + ".crt";
    // The file holds the certificate's PEM text and is owner-only.
    EXPECT_EQ(certtest::ReadFile(file), certtest::Text(certificate->CertPEM));
    EXPECT_EQ(Mode(file), 0600u);
    keychainItems += c.inKeychain ? 1 : 0;
    EXPECT_EQ(KeychainItems().size(), keychainItems);
  }
  EXPECT_EQ(Names(Store("ROOT")), FilesFor({"ca", "nocn"}));
  EXPECT_EQ(Names(Store("CA")), FilesFor({"sub", "samecn"}));
  EXPECT_EQ(Names(Store("MY")), FilesFor({"ee2048"}));
}

// A root or CA role the certificate does not bear out never reaches "ROOT", "CA" or the keychain.
TEST_F(CertificateStore, RoleTheCertificateDoesNotBearOutIsLowered) {
  // The stated role is checked against the certificate itself. ee2048 and kuroot claimed as ROOT
  // and selfee claimed as CA all land in "MY", while sub claimed as ROOT goes to "CA". Only sub
  // reaches the keychain.
  ScriptContainer(0);
  struct Case {
    const char* fixture;
    uint32_t role;
  };
  const Case cases[] = {{"ee2048", CERT_ROLE_ROOT}, {"kuroot", CERT_ROLE_ROOT}, {"selfee", CERT_ROLE_CA},
                        {"sub", CERT_ROLE_ROOT}};
  TLisTZeltaCertificate list;
  for (const Case& c : cases) {
    TZeltaCertificate* certificate = AddFixture(&list, c.fixture);
    ASSERT_NE(certificate, nullptr) << c.fixture;
    certificate->CertTypeToSave = c.role;
  }
  LogCapture log;
  ASSERT_TRUE(TZeltaCertificateStore::InstallListCert(&list, kCSP, kPIV)) << log.Text();
  EXPECT_TRUE(log.Has("Certificado nao e o que o papel diz")) << log.Text();
  EXPECT_EQ(Names(Store("MY")), FilesFor({"ee2048", "kuroot", "selfee"}));
  EXPECT_EQ(Names(Store("CA")), FilesFor({"sub"}));
  EXPECT_TRUE(Names(Store("ROOT")).empty());
  std::vector<TZeltaKeyChainItem> items = KeychainItems();
  ASSERT_EQ(items.size(), 1u);
  // The keychain item is labelled with the subject name. Index 3 is sub, the fourth one added.
  EXPECT_EQ(items[0].Label, std::string(list.Get(3)->SubjectName.Text()));

  // One by one the same.
  TLisTZeltaCertificate single;
  TZeltaCertificate* endEntity = AddFixture(&single, "ee4096");
  ASSERT_NE(endEntity, nullptr);
  endEntity->CertTypeToSave = CERT_ROLE_ROOT;
  // A single InstallCert applies the same role check: an end certificate claimed as ROOT is
  // written to "MY".
  ASSERT_TRUE(TZeltaCertificateStore::InstallCert(endEntity, kCSP, kPIV));
  EXPECT_TRUE(Exists(Store("MY") + "/" + Print("ee4096") + ".crt"));
  EXPECT_TRUE(Names(Store("ROOT")).empty());
  EXPECT_EQ(KeychainItems().size(), 1u);
}

TEST_F(CertificateStore, InstallListCertFillsTheThreeStoresAndPublishes) {
  ScriptContainer(0);
  TLisTZeltaCertificate list;
  // List order is ee2048, sub, ca, so Get(1) is sub and Get(2) is ca.
  for (const char* fixture : {"ee2048", "sub", "ca"}) ASSERT_NE(AddFixture(&list, fixture), nullptr);
  LogCapture log;
  ASSERT_TRUE(TZeltaCertificateStore::InstallListCert(&list, kCSP, kPIV)) << log.Text();

  EXPECT_EQ(Names(Store("MY")), FilesFor({"ee2048"}));
  EXPECT_EQ(Names(Store("CA")), FilesFor({"sub"}));
  EXPECT_EQ(Names(Store("ROOT")), FilesFor({"ca"}));
  EXPECT_EQ(certtest::ReadFile(Store("MY") + "/" + Print("ee2048") + ".crt"), certtest::Text(list.Get(0)->CertPEM));
  // Nothing but the three stores is left in the provider folder (no staging folders).
  EXPECT_EQ(Names(work + "/" + kCSP), (std::vector<std::string>{"CA", "MY", "ROOT"}));

  std::vector<TZeltaKeyChainItem> items = KeychainItems();
  // Only the intermediate and the root are published to the keychain, keyed by their subject names
  // and prints.
  ASSERT_EQ(items.size(), 2u);
  std::set<std::string> labels{items[0].Label, items[1].Label};
  EXPECT_EQ(labels, (std::set<std::string>{list.Get(1)->SubjectName.Text(), list.Get(2)->SubjectName.Text()}));
  std::set<std::string> prints{items[0].PrintSHA1, items[1].PrintSHA1};
  EXPECT_EQ(prints, (std::set<std::string>{Print("sub"), Print("ca")}));

  // The extension got registered and the container program was asked to publish.
  EXPECT_EQ(TZeltaPluginKit::TokenServiceStatus((std::string(kPIV) + ":Tokora").c_str()), 0);
  // The install registers the extension and then runs the container program once with UPDATE.
  EXPECT_EQ(certtest::ReadFile(ContainerLog()), "UPDATE\n");
  EXPECT_EQ(LooseModes(work), std::vector<std::string>{});
}

// Each install replaces "MY" as a whole. A file added by hand and the previous certificates
// vanish, and an empty list leaves "MY" empty. No "CA" or "ROOT" folder is created when the lists
// hold no such certificates.
TEST_F(CertificateStore, InstallListCertReplacesMyWhole) {
  ScriptContainer(0);
  InstallMy({"ee2048", "ee4096"});
  certtest::WriteFile(Store("MY") + "/left-over.crt", certtest::ReadFile(Path("ee1000.pem")));
  InstallMy({"ee1024"});
  InstallMy({});
  EXPECT_EQ(Names(work + "/" + kCSP), (std::vector<std::string>{"MY"}));
}

struct FailedInstallCase {
  const char* name;
  // An empty string adds a null entry to the list.
  std::vector<std::string> fixtures;  // "" puts an empty slot into the list
  // Runs after the first install and before the failing one, to set up the failure.
  std::function<void(CertificateStore*)> arrange;
  // Whether the failure comes after "MY" was already exchanged for the new contents.
  bool myReplaced;
  const char* logged;
};

class FailedInstall : public CertificateStore, public ::testing::WithParamInterface<FailedInstallCase> {};

// ZSEC_PARAM is neither an answer nor NOT_FOUND, so the token-service check fails at its first
// probe.
int32_t ServiceRefuses(const char*) { return ZSEC_PARAM; }

// A failure found before the exchange (a null entry or a keychain error) keeps ee2048 in "MY" and
// does not run the container program. A failure after it (the token service or the container)
// leaves ee1024 in "MY" but still returns false. No staging folder survives either way.
TEST_P(FailedInstall, KeepsThePreviousMyUntilTheExchange) {
  const FailedInstallCase& c = GetParam();
  ScriptContainer(0);
  InstallMy({"ee2048"});
  // The container log as it stood after the good install, used to show that a failed install did
  // not run the program again.
  std::string before = certtest::ReadFile(ContainerLog());
  c.arrange(this);

  TLisTZeltaCertificate list;
  for (const std::string& fixture : c.fixtures) {
    if (fixture.empty())
      list.Add(nullptr);
    else
      ASSERT_NE(AddFixture(&list, fixture), nullptr);
  }
  LogCapture log;
  EXPECT_FALSE(TZeltaCertificateStore::InstallListCert(&list, kCSP, kPIV));
  EXPECT_TRUE(log.Has(c.logged)) << log.Text();
  EXPECT_EQ(Names(Store("MY")),
            FilesFor(c.myReplaced ? std::vector<std::string>{"ee1024"} : std::vector<std::string>{"ee2048"}));
  // No staging folder is left behind.
  for (const std::string& name : Names(work + "/" + kCSP)) {
    EXPECT_EQ(name.find("staging"), std::string::npos) << name;
  }
  if (!c.myReplaced) {
    EXPECT_EQ(certtest::ReadFile(ContainerLog()), before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailedInstall,
    ::testing::Values(
        FailedInstallCase{
            "EmptySlot", {"ee1024", ""}, [](CertificateStore*) {}, false, "Falha ao recuperar o Certificado"},
        FailedInstallCase{"KeychainDamaged",
                          {"ee1024", "sub"},
                          [](CertificateStore* store) {
                            // An unreadable keychain index makes the keychain step fail. "sub" is
                            // in the list so that a keychain write is attempted.
                            fs::create_directories(store->work + "/Keychain");
                            certtest::WriteFile(store->work + "/Keychain/index", "not an index\n");
                          },
                          false,
                          "Falha na SecItemDelete do Certificate"},
        FailedInstallCase{"TokenServiceRefuses",
                          {"ee1024"},
                          [](CertificateStore*) { TZeltaCertificateProvider::TokenServiceProbe = ServiceRefuses; },
                          true,
                          "Falha na CheckServiceSmartCard"},
        FailedInstallCase{"ContainerFails",
                          {"ee1024"},
                          [](CertificateStore* store) { store->ScriptContainer(4); },
                          true,
                          "Falha na InstallSmartCard"}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- emptying ---------------------------------------------------------------------------------

TEST_F(CertificateStore, RemoveAllCertProviderEmptiesInProcessWithoutFollowingLinks) {
  // The store is emptied of files, subfolders and links. Links are removed without being followed,
  // so the target folder and its file survive. The store is left in place with mode 0700.
  std::string my = Store("MY");
  fs::create_directories(my + "/inner");
  certtest::WriteFile(my + "/a.crt", certtest::ReadFile(Path("ee2048.pem")));
  certtest::WriteFile(my + "/inner/b.crt", "x");
  std::string outside = root + "/outside";
  fs::create_directories(outside);
  certtest::WriteFile(outside + "/keep.txt", "keep");
  fs::create_symlink(outside, my + "/link");
  fs::create_symlink(outside + "/keep.txt", my + "/keep.crt");

  // No program can be found while it runs: the removal must not need one.
  SavedEnvironment savedPath("PATH");
  // PATH points at an empty folder, so the removal cannot succeed by running an outside program.
  setenv("PATH", (root + "/no-programs").c_str(), 1);
  LogCapture log;
  EXPECT_TRUE(TZeltaCertificateStore::RemoveAllCertProvider("MY", kCSP)) << log.Text();
  EXPECT_EQ(Names(my), std::vector<std::string>{});
  EXPECT_EQ(Mode(my), 0700u);
  EXPECT_EQ(certtest::ReadFile(outside + "/keep.txt"), "keep");
  // No other folder appears beside "MY" during or after the removal.
  EXPECT_EQ(Names(work + "/" + kCSP), std::vector<std::string>{"MY"});

  // A store that did not exist is there afterwards, empty.
  EXPECT_TRUE(TZeltaCertificateStore::RemoveAllCertProvider("CA", kCSP));
  EXPECT_TRUE(QVRP.DirectoryExists(Store("CA").c_str()));
  EXPECT_EQ(Names(Store("CA")), std::vector<std::string>{});
}

// Both functions take the replacement first and the current folder second. On success, the current
// path holds the replacement's contents and the replacement path holds the old ones. Without a
// replacement folder, both fail and leave the current folder as it was.
TEST_F(CertificateStore, FolderReplacementByExchangeAndByRenames) {
  struct Case {
    const char* name;
    bool (*replace)(const char*, const char*);
    bool replacementExists;
    bool ok;
  };
  const Case cases[] = {
      {"Exchange", TZeltaFileAtomic::ExchangeFolders, true, true},
      {"Renames", TZeltaFileAtomic::ReplaceFolderByRename, true, true},
      {"ExchangeWithoutReplacement", TZeltaFileAtomic::ExchangeFolders, false, false},
      {"RenamesWithoutReplacement", TZeltaFileAtomic::ReplaceFolderByRename, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string parent = root + "/" + c.name;
    const std::string current = parent + "/MY", replacement = parent + "/.MY.staging";
    fs::create_directories(current);
    certtest::WriteFile(current + "/old.crt", "old");
    if (c.replacementExists) {
      fs::create_directories(replacement);
      certtest::WriteFile(replacement + "/new.crt", "new");
    }
    EXPECT_EQ(c.replace(replacement.c_str(), current.c_str()), c.ok);
    EXPECT_EQ(Names(current), std::vector<std::string>{c.ok ? "new.crt" : "old.crt"});
    if (c.ok) {
      EXPECT_EQ(Names(replacement), std::vector<std::string>{"old.crt"});
    }
    // Nothing else is left beside them.
    EXPECT_EQ(Names(parent).size(), c.replacementExists ? 2u : 1u);
  }
}

TEST_F(CertificateStore, WholeFileWritesLeaveNoTemporaryFile) {
  const std::string file = root + "/file.crt";
  // Each write replaces the whole file, leaving mode 0600 and no temporary file beside it.
  ASSERT_TRUE(TZeltaFileAtomic::WriteFile(file.c_str(), "first", 5));
  ASSERT_TRUE(TZeltaFileAtomic::WriteFile(file.c_str(), "second", 6));
  EXPECT_EQ(certtest::ReadFile(file), "second");
  EXPECT_EQ(Mode(file), 0600u);
  // A missing parent folder or a null path makes the write fail.
  EXPECT_FALSE(TZeltaFileAtomic::WriteFile((root + "/missing/file.crt").c_str(), "x", 1));
  EXPECT_FALSE(TZeltaFileAtomic::WriteFile(nullptr, "x", 1));
  // Only the fixture's folders and the written file remain in root, so no temporary file survived
  // the writes, failed ones included.
  EXPECT_EQ(Names(root), (std::vector<std::string>{"bundles", "file.crt", "home"}));

  TZeltaMemory read;
  EXPECT_TRUE(TZeltaFileAtomic::ReadFile(file.c_str(), &read, 6));
  EXPECT_EQ(certtest::Text(read), "second");
  // The third argument is the largest size accepted. A 6-byte file with limit 5 is refused, not
  // cut, and the buffer is left empty.
  EXPECT_FALSE(TZeltaFileAtomic::ReadFile(file.c_str(), &read, 5));
  EXPECT_EQ(read.Count(), 0u);
  // A folder cannot be read as a file.
  EXPECT_FALSE(TZeltaFileAtomic::ReadFile(root.c_str(), &read, 100));
}

// ---- readers during installations ----------------------------------------------------------------

TEST_F(CertificateStore, ReadersNeverSeeAnEmptyOrPartialMy) {
  // Two readers load "MY" in a loop while it is replaced 60 times. Every load must succeed and see
  // exactly set A or set B, never a mix, a subset or an empty store.
  ScriptContainer(0);
  const std::vector<std::string> setA = {"ee2048", "ee4096", "ee1024"};
  const std::vector<std::string> setB = {"utf8", "late", "expired"};
  TLisTZeltaCertificate listA, listB;
  std::set<std::string> printsA, printsB;
  for (const std::string& fixture : setA) {
    ASSERT_NE(AddFixture(&listA, fixture), nullptr);
    printsA.insert(Print(fixture));
  }
  for (const std::string& fixture : setB) {
    ASSERT_NE(AddFixture(&listB, fixture), nullptr);
    printsB.insert(Print(fixture));
  }
  ASSERT_TRUE(TZeltaCertificateStore::InstallListCert(&listA, kCSP, kPIV));

  std::atomic<bool> done{false};
  std::atomic<int> loads{0}, bad{0};
  std::mutex firstBadLock;
  std::string firstBad;
  // The reader reuses one list. This relies on LoadCert starting from an empty list, as the
  // LoadStore cases show.
  auto reader = [&] {
    TLisTZeltaCertificate list;
    while (!done.load()) {
      bool ok = TZeltaCertificateStore::LoadCert(&list, "MY", kCSP);
      std::set<std::string> seen = PrintsOf(list);
      loads.fetch_add(1);
      if (!ok || (seen != printsA && seen != printsB)) {
        // Only the first bad load records its details. The mutex keeps that write separate from
        // the read after the join.
        if (bad.fetch_add(1) == 0) {
          std::lock_guard<std::mutex> hold(firstBadLock);
          firstBad = std::string("ok=") + (ok ? "1" : "0") + " count=" + std::to_string(seen.size());
        }
      }
    }
  };
  std::thread first(reader), second(reader);
  int installs = 0;
  // Even i installs set B and odd i installs set A, so the last one (i=59) leaves set A. Summing
  // the bools counts the successful installs.
  for (int i = 0; i < 60; ++i) installs += TZeltaCertificateStore::InstallListCert(i % 2 ? &listA : &listB, kCSP, kPIV);
  done.store(true);
  first.join();
  second.join();
  EXPECT_EQ(installs, 60);
  EXPECT_GT(loads.load(), 0);
  EXPECT_EQ(bad.load(), 0) << firstBad;
  // After the final install of set A, "MY" holds set A and is the only folder left under the
  // provider.
  EXPECT_EQ(Names(Store("MY")), FilesFor(setA));
  EXPECT_EQ(Names(work + "/" + kCSP), std::vector<std::string>{"MY"});
}

}  // namespace
