// The product configuration: the branding block (layout in memory and in the program file, and a
// rewritten block read by a copy of this program), the provider host rule for every combination
// of the "Conex" switches with the built-in and a local service domain, the "Conex" keys in the
// preference file, and the start step creating the product's class.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ConfigTestSupport.h"
#include "TModAppConfig.h"
#include "TZeltaApp.h"
#include "TZeltaAppSteps.h"
#include "TZeltaDebug.h"
#include "TZeltaRotPadroes.h"

// The process environment, handed to posix_spawn so the copy inherits TMOD_BRANDING_REPORT with
// the other variables.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// The domain fixed at build time; each expected host is a client label, a dot, then this or a
// valid CNX_ServiceDomain.
const std::string kBuiltInDomain = TOKORA_SERVICE_DOMAIN;
// Set only around the spawn; its presence is what lets the child test run.
const char* const kReportVariable = "TMOD_BRANDING_REPORT";

using filetest::ReadFile;
using filetest::WriteFile;

// Built at run time, so this program holds the markers only inside the block itself.
std::string Reversed(const std::string& text) { return std::string(text.rbegin(), text.rend()); }
// Both markers are 13 characters; the block opens with StartMarker plus 3 NULs (16 bytes) and
// closes with StopMarker plus 1 NUL (14 bytes).
std::string StartMarker() { return Reversed("$DEXIF_TRATS@"); }
std::string StopMarker() { return Reversed("@DEXIF_PPOTS$"); }

// Searching again from at+1 also finds overlapping matches, so a count of 1 means exactly one
// start marker anywhere in the file.
std::vector<size_t> FindAll(const std::string& haystack, const std::string& needle) {
  std::vector<size_t> found;
  for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
    found.push_back(at);
  return found;
}

// HOME points at a scratch folder, so the preference file is <scratch>/Downloads/.Tokora/Tokora.conf.
class TModAppConfigTest : public conftest::ConfigFileTest {};

// ---- the branding block -----------------------------------------------------------------------

TEST(TModConfNameApp, LayoutOfTheBlock) {
  // Byte offsets checked below: 0 start marker, 16 client number, 20, 120 and 220 the three
  // 100-byte names, 320 stop marker, 334 end.
  const uint8_t* block = reinterpret_cast<const uint8_t*>(&ConfNameApp);
  ASSERT_EQ(sizeof(ConfNameApp), 334u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block), 16), StartMarker() + std::string(3, '\0'));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block + 320), 14), StopMarker() + std::string(1, '\0'));
  // Client number 0, signed 32-bit little-endian.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block + 16), 4), std::string(4, '\0'));
  EXPECT_EQ(ConfNameApp.APP_COD_CLIENTE, 0);

  struct Field {
    const char* name;
    size_t offset;
    const char* field;
    size_t size;
    const char* expected;
  };
  const Field fields[] = {
      {"APP_NOME", 20, ConfNameApp.APP_NOME, sizeof(ConfNameApp.APP_NOME), "Tokora"},
      {"APP_NOME_CLIENTE", 120, ConfNameApp.APP_NOME_CLIENTE, sizeof(ConfNameApp.APP_NOME_CLIENTE), "Corvane"},
      {"APP_SIGLA_CLIENTE", 220, ConfNameApp.APP_SIGLA_CLIENTE, sizeof(ConfNameApp.APP_SIGLA_CLIENTE), "psccorvane"},
  };
  for (const Field& f : fields) {
    EXPECT_EQ(f.size, 100u) << f.name;
    // Each field must sit at its fixed offset in the block, because rewriting the program file at
    // those offsets is how branding changes.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(f.field), block + f.offset) << f.name;
    // The name, then NULs to the end of the field.
    std::string expected(f.expected);
    // A name shorter than its field is padded with NULs through all 100 bytes, with nothing left
    // over from other text.
    expected.resize(100, '\0');
    EXPECT_EQ(std::string(f.field, 100), expected) << f.name;
    TZeltaMemory text;
    // BrandText reads at most size bytes and stops at the first NUL, so the text and its Count
    // equal the name alone.
    TModAppConfig::BrandText(f.field, f.size, &text);
    EXPECT_STREQ(text.Text(), f.expected) << f.name;
    EXPECT_EQ(text.Count(), strlen(f.expected)) << f.name;
  }
}

TEST(TModConfNameApp, BrandTextStopsAtTheEndOfAFieldWithoutNul) {
  const char full[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
  TZeltaMemory text;
  // No NUL falls within the 4 bytes passed, so the text stops at the limit: "abcd", not the 6
  // characters in the array.
  TModAppConfig::BrandText(full, 4, &text);
  EXPECT_EQ(std::string(text.Text(), text.Count()), "abcd");
  // The same object that held "abcd" ends empty, so BrandText replaces what it held; a null field
  // gives empty text.
  TModAppConfig::BrandText(nullptr, 4, &text);
  EXPECT_EQ(text.Count(), 0u);
}

TEST(TModConfNameApp, TheProgramFileHoldsOneBlockFoundByItsMarkers) {
  // On Linux /proc/self/exe is the running program's file, read whole here.
  std::string program = ReadFile("/proc/self/exe");
  ASSERT_FALSE(program.empty());
  std::vector<size_t> starts = FindAll(program, StartMarker());
  ASSERT_EQ(starts.size(), 1u);
  // The whole 334-byte block must lie inside the file before its bytes are compared.
  ASSERT_LE(starts[0] + 334, program.size());
  EXPECT_EQ(program.compare(starts[0] + 320, 13, StopMarker()), 0);
  // The block in memory equals the bytes in the file, so rewriting the file at the marker changes
  // what the program reads, which the rewrite test relies on.
  EXPECT_EQ(memcmp(program.data() + starts[0], &ConfNameApp, 334), 0);
}

// Runs only inside the rewritten copy started by the next test: reports what the program reads.
TEST(TModConfNameAppChild, ReportsTheBranding) {
  const char* report = getenv(kReportVariable);
  // In an ordinary run the variable is unset and this test only skips.
  if (!report) GTEST_SKIP() << "runs in the rewritten program copy only";
  TModAppConfig config;
  TZeltaMemory name;
  TModAppConfig::BrandText(ConfNameApp.APP_NOME, sizeof(ConfNameApp.APP_NOME), &name);
  std::ostringstream out;
  // Fields are joined with "|" so the parent compares the whole report as one string.
  out << ConfNameApp.APP_COD_CLIENTE << "|" << name.Text() << "|" << config.HostMain.Text() << "|"
      << config.URL_Portal.Text();
  WriteFile(report, out.str());
}

TEST_F(TModAppConfigTest, ARewrittenBlockChangesWhatTheProgramReads) {
  std::string program = ReadFile("/proc/self/exe");
  std::vector<size_t> starts = FindAll(program, StartMarker());
  ASSERT_EQ(starts.size(), 1u);
  // What a branding build step does: client number 0x01020304, another product and client code.
  const char number[4] = {0x04, 0x03, 0x02, 0x01};
  program.replace(starts[0] + 16, 4, number, 4);
  std::string name("Outro");
  name.resize(100, '\0');
  // Padded to the full 100 bytes so the string length, and with it the offsets of the later
  // fields, stay unchanged.
  program.replace(starts[0] + 20, 100, name);
  std::string code("acme");
  code.resize(100, '\0');
  // The child builds its host label from the client code at offset 220, so the report expects
  // "acme" with the built-in domain and no suffix.
  program.replace(starts[0] + 220, 100, code);

  std::string copy = Home + "/rebranded";
  WriteFile(copy, program);
  // The written copy needs the execute bit before posix_spawn can run it.
  ASSERT_EQ(chmod(copy.c_str(), 0700), 0);
  std::string report = Home + "/report.txt";
  setenv(kReportVariable, report.c_str(), 1);
  // Runs only the reporting test in the copy, so a zero exit means that test passed.
  std::string filter = "--gtest_filter=TModConfNameAppChild.ReportsTheBranding";
  char* argv[] = {const_cast<char*>(copy.c_str()), const_cast<char*>(filter.c_str()), nullptr};
  pid_t child = -1;
  int spawned = posix_spawn(&child, copy.c_str(), nullptr, nullptr, argv, environ);
  // The child already holds its own environment, so the variable is removed at once and later
  // tests in this process skip the child test again.
  unsetenv(kReportVariable);
  ASSERT_EQ(spawned, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(ReadFile(report), "16909060|Outro|acme." + kBuiltInDomain + "|https://acme." + kBuiltInDomain + "/Portal");
}

// ---- the host rule ----------------------------------------------------------------------------

struct HostCase {
  const char* name;
  // The three "Conex" switches CNX_SetHomolog, CNX_SetDesenv and CNX_SetHomolog_EndPointVersion.
  bool homolog, desenv, homologVersion;
  const char* labelMain;     // suffix of the client code
  const char* labelRelease;
};

// The rule the rows encode: main gets "-homologacao" when homolog is set, else "-desenv" when
// development is set without the release switch; release gets "-homologacao" when homolog or the
// release switch is set, else "-desenv" with development.
const HostCase kHostCases[] = {
    {"production", false, false, false, "", ""},
    {"homologation", true, false, false, "-homologacao", "-homologacao"},
    {"development", false, true, false, "-desenv", "-desenv"},
    {"release service on homologation only", false, false, true, "", "-homologacao"},
    {"homologation wins over development", true, true, false, "-homologacao", "-homologacao"},
    {"homologation with the release switch", true, false, true, "-homologacao", "-homologacao"},
    {"development with the release switch keeps main on production", false, true, true, "", "-homologacao"},
    {"every switch", true, true, true, "-homologacao", "-homologacao"},
};

struct DomainCase {
  const char* name;
  const char* setting;   // CNX_ServiceDomain
  std::string expected;  // the domain part of the host names
};

// "localhost:8443" is kept with its port, since the hosts take a valid domain text as it stands.
const DomainCase kDomainCases[] = {
    {"built-in domain", "", kBuiltInDomain},
    {"local provider", "localhost:8443", "localhost:8443"},
};

struct UrlCase {
  // A pointer to the URL member, so one loop checks every URL against the host it must use.
  TZeltaMemory TModAppConfig::*field;
  bool release;
  const char* path;
};

const UrlCase kUrlCases[] = {
    {&TModAppConfig::URL_GetTokenAuthentic, false, "/Service/Microservice/Authentication/api/authorization/desktopauth"},
    {&TModAppConfig::URL_GetDeviceCode, false, "/Service/Microservice/DesktopOAuth/api/desktop/oauth/devicecode"},
    {&TModAppConfig::URL_GetStatusAuth, false, "/Service/Microservice/DesktopOAuth/api/desktop/oauth/token"},
    {&TModAppConfig::URL_ListCert, false, "/Service/Microservice/Certificate/api/certificate/list"},
    {&TModAppConfig::URL_ListDisp, false, "/Service/Microservice/Device/api/mobile/list"},
    {&TModAppConfig::URL_SignHash, false, "/Service/Microservice/HSM/api/hsm/oauth/signature"},
    {&TModAppConfig::URL_VerCheck, true, "/Service/Microservice/Release/api/version/check"},
    {&TModAppConfig::URL_VerDownload, true, "/Service/Microservice/Release/api/version/download"},
    {&TModAppConfig::URL_Portal, false, "/Portal"},
};

TEST_F(TModAppConfigTest, HostsAndUrlsForEverySwitchAndDomain) {
  for (const DomainCase& d : kDomainCases) {
    for (const HostCase& h : kHostCases) {
      SCOPED_TRACE(std::string(d.name) + ", " + h.name);
      std::ostringstream conf;
      // A bool written to a stream without boolalpha prints 0 or 1, the form the preference file
      // holds.
      conf << "[Conex]\nCNX_SetHomolog=" << h.homolog << "\nCNX_SetDesenv=" << h.desenv
           << "\nCNX_SetHomolog_EndPointVersion=" << h.homologVersion << "\nCNX_ServiceDomain=" << d.setting << "\n";
      WriteConf(conf.str());
      // Each construction reads the file just written, so every combination starts from its own
      // settings.
      TModAppConfig config;
      const std::string labelMain = std::string("psccorvane") + h.labelMain;
      const std::string labelRelease = std::string("psccorvane") + h.labelRelease;
      const std::string hostMain = labelMain + "." + d.expected;
      const std::string hostRelease = labelRelease + "." + d.expected;
      EXPECT_EQ(config.ServiceDomain.Text(), d.expected);
      EXPECT_EQ(config.HostLabelMain.Text(), labelMain);
      EXPECT_EQ(config.HostLabelRelease.Text(), labelRelease);
      EXPECT_EQ(config.HostMain.Text(), hostMain);
      EXPECT_EQ(config.HostRelease.Text(), hostRelease);
      for (const UrlCase& u : kUrlCases) {
        const TZeltaMemory& url = config.*u.field;
        EXPECT_EQ(url.Text(), "https://" + (u.release ? hostRelease : hostMain) + u.path);
        // Count must equal the C string's length, so no bytes of an earlier, longer text remain
        // past the NUL.
        EXPECT_EQ(url.Count(), strlen(url.Text()));
      }
    }
  }
}

TEST_F(TModAppConfigTest, BuildingAgainReplacesTheTexts) {
  TModAppConfig config;
  EXPECT_EQ(config.URL_ListCert.Text(),
            "https://psccorvane." + kBuiltInDomain + "/Service/Microservice/Certificate/api/certificate/list");
  // The hosts below come from ConfigURLCliente building again from the new values; the exact
  // matches show the old texts are replaced, not appended to.
  ASSERT_TRUE(config.SetValue("CNX_SetDesenv", 1u));
  ASSERT_TRUE(config.SetValue("CNX_ServiceDomain", "localhost:9000"));
  config.ConfigURLCliente();
  EXPECT_STREQ(config.HostMain.Text(), "psccorvane-desenv.localhost:9000");
  EXPECT_STREQ(config.URL_Portal.Text(), "https://psccorvane-desenv.localhost:9000/Portal");
  EXPECT_STREQ(config.URL_VerCheck.Text(),
               "https://psccorvane-desenv.localhost:9000/Service/Microservice/Release/api/version/check");
}

TEST(TModAppConfigDomain, OnlyHostNamesWithAnOptionalPortAreAccepted) {
  struct Case {
    const char* domain;
    bool valid;
  };
  // Hosts are labels joined by single dots with an optional port from 1 to 65535; text that could
  // move the path, add user information or a query, blanks, empty labels and a bracketed address
  // are all refused.
  const Case cases[] = {
      {"localhost:8443", true},
      {"localhost", true},
      {"psccorvane.com.br", true},
      {"a-b.example.com:1", true},
      {"localhost:65535", true},
      {"", false},
      {"evil.example/x#", false},      // would move the path
      {"user@evil.example", false},    // would turn the label into user information
      {"evil.example?", false},
      {"a..b", false},
      {".localhost", false},
      {"localhost.", false},
      {"localhost:", false},
      {"localhost:0", false},
      {"localhost:65536", false},
      {"localhost:123456", false},
      {"localhost:84a3", false},
      {"localhost:8443/", false},
      {" localhost", false},
      {"local host", false},
      {"[::1]:8443", false},
  };
  for (const Case& c : cases) EXPECT_EQ(TModAppConfig::IsValidServiceDomain(c.domain), c.valid) << c.domain;
  EXPECT_FALSE(TModAppConfig::IsValidServiceDomain(nullptr));
}

TEST_F(TModAppConfigTest, AnInvalidDomainSettingFallsBackToTheBuiltInDomain) {
  // The setting holds "/" and "#", which would change the URL's path, so the built-in domain is
  // used instead.
  WriteConf("[Conex]\nCNX_ServiceDomain=evil.example/steal#\n");
  TModAppConfig config;
  EXPECT_EQ(config.ServiceDomain.Text(), kBuiltInDomain);
  EXPECT_EQ(config.URL_Portal.Text(), "https://psccorvane." + kBuiltInDomain + "/Portal");
  // The setting itself stays as the user wrote it.
  EXPECT_STREQ(config.GetChar("CNX_ServiceDomain"), "evil.example/steal#");
}

// ---- the preference file ----------------------------------------------------------------------

TEST_F(TModAppConfigTest, NewFileGetsEveryProductKeyWithItsDefault) {
  TModAppConfig config;
  std::string text = ReadFile(ConfFile);
  // A new file gets the Conex keys in this order, 0 for the switches and empty for the texts.
  EXPECT_NE(text.find("\n[Conex]\nCNX_SetHomolog=0\nCNX_SetDesenv=0\nCNX_SetHomolog_EndPointVersion=0\n"
                      "CNX_ServiceDomain=\nCNX_CAFile=\n"),
            std::string::npos)
      << text;
  size_t geral = text.find("[GERAL]\n");
  size_t showMenu = text.find("\nSYS_ShowMenuAux=0\n");
  ASSERT_NE(geral, std::string::npos) << text;
  ASSERT_NE(showMenu, std::string::npos) << text;
  // SYS_ShowMenuAux must come before the next section header after [GERAL]; if [GERAL] is the last
  // section, find returns npos and the check holds too.
  EXPECT_LT(showMenu, text.find("\n[", geral + 1)) << "SYS_ShowMenuAux belongs to GERAL\n" << text;
  EXPECT_EQ(config.GetInt("SYS_ShowMenuAux"), 0u);
  EXPECT_STREQ(config.GetChar("CNX_CAFile"), "");
  EXPECT_STREQ(config.GetChar("CNX_ServiceDomain"), "");
  EXPECT_EQ(config.GetField("CNX_SetHomolog")->GroupMask, 10u);
  struct stat status;
  ASSERT_EQ(stat(ConfFile.c_str(), &status), 0);
  // The file is created readable and writable by its owner only.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(TModAppConfigTest, ValuesInTheFileAreReadAndMissingKeysAdded) {
  // The CA file path holds a blank and must still be read whole.
  WriteConf("[GERAL]\nSYS_ShowMenuAux=1\n[Conex]\nCNX_SetDesenv=1\nCNX_CAFile=/tmp/provider ca/chain.pem\n");
  TModAppConfig config;
  EXPECT_EQ(config.GetInt("SYS_ShowMenuAux"), 1u);
  EXPECT_EQ(config.GetInt("CNX_SetDesenv"), 1u);
  EXPECT_EQ(config.GetInt("CNX_SetHomolog"), 0u);
  EXPECT_STREQ(config.GetChar("CNX_CAFile"), "/tmp/provider ca/chain.pem");
  EXPECT_STREQ(config.HostLabelMain.Text(), "psccorvane-desenv");
  std::string text = ReadFile(ConfFile);
  // Keys already present keep their order and values; the missing ones are appended after them
  // inside [Conex] with their defaults.
  EXPECT_NE(text.find("[Conex]\nCNX_SetDesenv=1\nCNX_CAFile=/tmp/provider ca/chain.pem\nCNX_SetHomolog=0\n"
                      "CNX_SetHomolog_EndPointVersion=0\nCNX_ServiceDomain=\n"),
            std::string::npos)
      << text;
}

TEST_F(TModAppConfigTest, UrlsAreLoggedWithTheirLabels) {
  // LOG_Enabled=1 makes constructing the configuration set the global _QVDEBUG, which the inner
  // block asserts.
  WriteConf("[Log]\nLOG_Enabled=1\n[Conex]\nCNX_ServiceDomain=localhost:8443\nCNX_CAFile=/ca.pem\n");
  {
    TModAppConfig config;
    ASSERT_NE(_QVDEBUG, nullptr);
  }
  // The global log outlives the configuration; it is deleted and cleared here so later tests start
  // without one.
  delete _QVDEBUG;
  _QVDEBUG = nullptr;
  // Each logged line is a label, dot padding, the key name, dot padding, then the value in
  // brackets.
  std::string log = ReadFile(Work + "/Log/Linux-X64_tokora_unit_tests.log");
  const char* const lines[] = {
      "GERAR DEVICE CODE.....: URL_GetDeviceCode....:[https://psccorvane.localhost:8443"
      "/Service/Microservice/DesktopOAuth/api/desktop/oauth/devicecode]",
      "VERIFICAR VERSAO......: URL_VerCheck.........:[https://psccorvane.localhost:8443"
      "/Service/Microservice/Release/api/version/check]",
      "CERTIFICADOS RAIZ.....: CNX_CAFile...........:[/ca.pem]",
  };
  for (const char* line : lines) EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// ---- the start step ---------------------------------------------------------------------------

TEST_F(TModAppConfigTest, StartStepCreatesTheProductConfiguration) {
  // The step must start from no configuration, so a leftover from another test fails here instead
  // of being reused.
  ASSERT_FALSE(TZeltaAPP_ConfigExists());
  EXPECT_EQ(TModAppConfig_Global(), nullptr);
  TZeltaAPP_ConfigCreate();
  TModAppConfig* config = TModAppConfig_Global();
  ASSERT_NE(config, nullptr);
  // The product configuration and QVCONFIG are the same object, seen through the base class.
  EXPECT_EQ(static_cast<TZeltaAppConfig*>(config), QVCONFIG);
  EXPECT_EQ(config->HostMain.Text(), "psccorvane." + kBuiltInDomain);
  // The texts the product start fills in begin empty.
  const TZeltaMemory* filledLater[] = {&config->APP_NOME_MODULO, &config->APP_NOME_SHOW, &config->MV_CSP_NAME,
                                       &config->MV_PIV_NAME,     &config->PRV_InstallArg1, &config->PRV_InstallArg2,
                                       &config->PRV_InstallArg3, &config->PRV_InstallArg4};
  for (const TZeltaMemory* text : filledLater) EXPECT_EQ(text->Count(), 0u);
  // Destroying clears both the base pointer and the product pointer.
  TZeltaAPP_ConfigDestroy();
  EXPECT_EQ(QVCONFIG, nullptr);
  EXPECT_EQ(TModAppConfig_Global(), nullptr);
}

}  // namespace
