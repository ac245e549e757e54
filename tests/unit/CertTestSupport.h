// Helpers shared by the certificate tests: the fixture folder made once per test program by
// tests/fixtures/certs/make_certs.sh (openssl CLI), openssl CLI queries and small file and hex
// routines.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "TZeltaMemory.h"

namespace certtest {

inline std::string ToHex(const uint8_t* bytes, uint64_t length) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (uint64_t i = 0; i < length; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}
inline std::string ToHex(const TZeltaMemory& memory) { return ToHex(memory.FileData, memory.Count()); }
inline std::string Text(const TZeltaMemory& memory) {
  return std::string(reinterpret_cast<const char*>(memory.FileData ? memory.FileData : reinterpret_cast<const uint8_t*>("")),
                     memory.Count());
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Runs a shell command line built only from fixture paths; returns its standard output.
inline std::string Run(const std::string& command, int* status = nullptr) {
  std::string output;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, got);
  int rc = pclose(pipe);
  if (status) *status = rc;
  return output;
}

// "KEY=VALUE" output of the openssl CLI: the value without colons, line ends or spaces.
inline std::string ValueAfterEquals(const std::string& output) {
  size_t at = output.find('=');
  if (at == std::string::npos) return "";
  std::string value;
  for (char c : output.substr(at + 1))
    if (c != ':' && c != '\n' && c != '\r' && c != ' ') value += c;
  return value;
}

// openssl x509 query on a certificate file ("-fingerprint -sha1", "-serial", "-modulus", ...).
inline std::string OpenSSLQuery(const std::string& path, const std::string& query, bool der = false) {
  return ValueAfterEquals(Run("openssl x509 -in '" + path + "'" + (der ? " -inform DER" : "") + " -noout " + query));
}

// The fixtures as make_certs.sh writes them, made once for every test program of the build (the
// script runs openssl for seconds, and each test case runs in a process of its own). The folder is
// named after the script's text, so a changed script makes new fixtures; a lock keeps two
// processes from making it at once. Empty when the build names no cache folder or making failed.
inline std::string SharedFixtures(const std::filesystem::path& script) {
#ifdef TOKORA_CERT_FIXTURE_CACHE
  std::ifstream in(script, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::filesystem::path cache(TOKORA_CERT_FIXTURE_CACHE);
  std::error_code ignored;
  std::filesystem::create_directories(cache, ignored);
  const std::filesystem::path ready = cache / std::to_string(std::hash<std::string>()(text.str()));
  const int lock = open((cache / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0 || flock(lock, LOCK_EX) != 0) {
    if (lock >= 0) close(lock);
    return std::string();
  }
  if (!std::filesystem::is_directory(ready)) {
    const std::filesystem::path making = ready.string() + ".making";
    std::filesystem::remove_all(making, ignored);
    int status = -1;
    Run("bash '" + script.string() + "' '" + making.string() + "'", &status);
    if (status == 0) std::filesystem::rename(making, ready, ignored);
  }
  close(lock);
  return std::filesystem::is_directory(ready) ? ready.string() : std::string();
#else
  (void)script;
  return std::string();
#endif
}

// The fixture folder, made on first use and removed when the program ends: a copy of the build's
// shared fixtures (tests may change their copy), else made here.
inline const std::string& FixtureFolder() {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "zelta_certs_XXXXXX").string();
    if (mkdtemp(&pattern[0]) == nullptr) return std::string();
    std::filesystem::path script =
        std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures" / "certs" / "make_certs.sh";
    static std::string removeAtExit;
    removeAtExit = pattern;
    atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(removeAtExit, ignored);
    });
    const std::string shared = SharedFixtures(script);
    if (!shared.empty()) {
      std::error_code copied;
      std::filesystem::copy(shared, pattern, std::filesystem::copy_options::recursive, copied);
      if (!copied) return pattern;
    }
    int status = -1;
    Run("bash '" + script.string() + "' '" + pattern + "'", &status);
    return status == 0 ? pattern : std::string();
  }();
  return folder;
}

// Base of every certificate test: makes sure the fixtures exist.
class CertTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { FixtureFolder(); }
  void SetUp() override { ASSERT_FALSE(FixtureFolder().empty()) << "make_certs.sh failed"; }
  static std::string Path(const std::string& name) { return FixtureFolder() + "/" + name; }
};

}  // namespace certtest
