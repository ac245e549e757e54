// The token store: "Timer" against the clock (plain seconds since 1970), tokens of any length, empty
// and missing values, the file's and folder's modes, one atomic replacement per save (seen with
// inotify and by a reader racing a writer), paths that a serial could redirect, a store that cannot
// be written, and the key's reader through the client root.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <ostream>
#include <string>
#include <thread>

#include "ROvuraVovozav.h"
#include "TMVConex.h"
#include "TMVGlobals.h"
#include "TMVProviderKey.h"
#include "TZeltaCertificate.h"
#include "TZeltaRegedit.h"
#include "TZeltaRotPadroes.h"

namespace fs = std::filesystem;

namespace {

// The serial names the store file: StoreFile() builds "<root>/TokenSession/0A1B2C3D4E5F.conf" from
// it, and SetUp gives it to the fixture's certificate.
const char kSerial[] = "0A1B2C3D4E5F";

// Reads the whole file as bytes; when the file cannot be opened nothing is inserted and the result
// is an empty string, which the checks then compare like any other text.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Truncates so that a shorter text leaves no tail of an earlier one; one test also uses it to put
// a plain file where the store's folder belongs.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Copies exactly Count() bytes, so the result does not rely on a terminator.
std::string Text(const TZeltaMemory& memory) { return std::string(memory.Text(), memory.Count()); }

// "Name=value" of the file's text; empty when absent.
std::string IniValue(const std::string& text, const std::string& name) {
  std::istringstream lines(text);
  std::string line;
  // The first line that starts with "Name=" wins: for "Timer=12200" and name "Timer", the first
  // six characters match and "12200" is returned.
  while (std::getline(lines, line))
    if (line.compare(0, name.size() + 1, name + "=") == 0) return line.substr(name.size() + 1);
  return "";
}

// Cut to 32 bits, the same unsigned seconds that the tests write to and expect from the store's
// Timer.
uint32_t Now() { return static_cast<uint32_t>(time(nullptr)); }

// A token whose length and text both tell which write it came from.
std::string NumberedToken(int n) { return "tok-" + std::to_string(n) + "-" + std::string(1 + (n * 37) % 700, 'x'); }

// Each test gets a fresh temporary root, and the configured module path points at it, so the code
// under test makes its TokenSession folder there; TearDown restores the path and removes the root.
class TokenStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/tokora_tokenstore_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    root = pattern;
    // The global keeps root's c_str() pointer, so root must outlive every use; TearDown restores
    // the saved pointer before root is destroyed.
    savedConfig = QVRP.myAPP_ModulePathConfig;
    QVRP.myAPP_ModulePathConfig = root.c_str();
    certificate.SerialNumber.Add(kSerial);
  }
  void TearDown() override {
    QVRP.myAPP_ModulePathConfig = savedConfig;
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    fs::remove_all(root, ignored);
  }

  std::string Folder() const { return root + "/TokenSession"; }
  std::string StoreFile() const { return Folder() + "/" + kSerial + ".conf"; }

  // The store as another process would have left it.
  void WriteStore(const std::string& text) {
    // Only makes the folder so that WriteFile can open the file; it sets no particular modes.
    fs::create_directories(Folder());
    WriteFile(StoreFile(), text);
  }

  // The approved token in the connection, ready to be saved for the certificate.
  static void Approved(TMVConex* conex, TZeltaCertificate* certificate, const std::string& token, int32_t seconds) {
    // The certificate goes in the socket slot while the token goes in the sign slot; the save
    // cases pass null here to have no certificate.
    conex->TokenSocket.Certificate = certificate;
    // Cleared first, so a connection reused for a second save ("first", then "second") holds only
    // the new token.
    conex->TokenSign.TokenValue.Clear();
    conex->TokenSign.TokenValue.Add(token.c_str());
    conex->TokenSign.HasToken = 1;
    conex->TokenSign.ExpiresInSeconds = seconds;
  }

  // Runs attempt until one run fell within a single second of the clock, so "now" was the same
  // for the test and the code under test; the caller checks what that run observed.
  static void InOneSecond(const std::function<void(uint32_t now)>& attempt) {
    // At most 20 tries. A try counts only when Now() reads the same second before and after it:
    // started at 5000 and ending at 5001 means retry.
    for (int tries = 0; tries < 20; ++tries) {
      uint32_t now = Now();
      attempt(now);
      if (Now() == now) return;
    }
    // Fails the test but returns, so the caller's checks run on the last attempt's values.
    ADD_FAILURE() << "the clock kept moving across the second";
  }

  std::string root;
  const char* savedConfig = nullptr;
  TZeltaCertificate certificate;
};

// ---- the reader ------------------------------------------------------------------------------

struct StoredCase {
  const char* name;
  bool hasTimer;
  // Added to now as unsigned, so negative offsets wrap back into range.
  int64_t timerOffset;  // seconds from now
  const char* timerText;  // used instead of the offset when set
  std::string token;
  bool loaded;
};

// Lets gtest print the case's name instead of dumping the struct, whose token can be 64 KiB long.
void PrintTo(const StoredCase& c, std::ostream* out) { *out << c.name; }

const StoredCase kStoredCases[] = {
    {"TimerEqualToNowIsExpired", true, 0, nullptr, "tok-now", false},
    {"OneSecondAheadIsValid", true, 1, nullptr, "tok-next", true},
    {"AnHourAheadIsValid", true, 3600, nullptr, "tok-hour", true},
    {"AnHourAgoIsExpired", true, -3600, nullptr, "tok-old", false},
    {"MissingTimerLoadsNothing", false, 0, nullptr, "tok-untimed", false},
    {"TimerNotANumberIsExpired", true, 0, "soon", "tok-text", false},
    {"EmptyTokenIsNone", true, 3600, nullptr, "", false},
    {"LongTokenIsLoadedWhole", true, 3600, nullptr, std::string(4000, 'L') + "end", true},
    // No approval stores a token longer than 64 KiB; one found in the store is not used.
    {"TokenOf64KiBIsLoaded", true, 3600, nullptr, std::string(65536, 'K'), true},
    {"TokenOver64KiBIsNone", true, 3600, nullptr, std::string(65537, 'K'), false},
};

class StoredTokenTest : public TokenStoreTest, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(StoredTokenTest, LoadsOnlyAnUnexpiredNonEmptyToken) {
  const StoredCase& c = GetParam();
  // Declared outside the attempt so that the last attempt's observations survive it.
  bool loaded = false;
  bool slots[3] = {};
  std::string token;
  TZeltaCertificate* bound = nullptr;
  bool timerStarted = false;
  InOneSecond([&](uint32_t now) {
    std::string text = "[GERAL]\n";
    if (c.hasTimer) {
      // With now = 5000 and offset -3600, the wrapped unsigned sum is 1400, written as a signed
      // decimal; offset 0 gives a Timer equal to now, which the table expects to be expired.
      int32_t timer = static_cast<int32_t>(now + static_cast<uint32_t>(c.timerOffset));
      text += "Timer=" + (c.timerText ? std::string(c.timerText) : std::to_string(timer)) + "\n";
    }
    text += "Token=" + c.token + "\n";
    WriteStore(text);
    // A new connection for each attempt, so one attempt's load cannot leak into the next.
    TMVConex conex;
    conex.TokenSign.HasToken = 1;  // an earlier token must not survive a failed load
    loaded = conex.LoadSessionToken(&certificate);
    slots[0] = conex.TokenSign.HasToken != 0;
    slots[1] = conex.TokenSocket.HasToken != 0;
    slots[2] = conex.TokenAuthentic.HasToken != 0;
    token = Text(conex.TokenSign.TokenValue);
    bound = conex.TokenSocket.Certificate;
    timerStarted = conex.TokenSocket.TimerToken.HasStarted();
  });
  EXPECT_EQ(c.loaded, loaded);
  // The signature request checks the socket and sign slots; the reader marks all three.
  for (bool present : slots) EXPECT_EQ(c.loaded, present);
  if (c.loaded) {
    EXPECT_EQ(c.token, token);
    EXPECT_EQ(&certificate, bound);
    EXPECT_TRUE(timerStarted);
  }
}

// The generated test names come from the case names, which therefore hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, StoredTokenTest, ::testing::ValuesIn(kStoredCases),
                         [](const ::testing::TestParamInfo<StoredCase>& row) { return row.param.name; });

// ---- the writer ------------------------------------------------------------------------------

struct SavedCase {
  const char* name;
  int32_t seconds;
  // Set into the global TimeZoneUTC_Sec for one case; the expected Timer is still now plus the
  // lifetime.
  int32_t utcOffset;  // the process's configured offset must not move the instant
  bool readBack;
};

void PrintTo(const SavedCase& c, std::ostream* out) { *out << c.name; }

const SavedCase kSavedCases[] = {
    {"TwoMinutes", 120, 0, true},
    {"OffsetOfTheLocalZoneIsIgnored", 7200, -3 * 3600, true},
    {"ZeroLifetimeIsExpiredAtOnce", 0, 0, false},
};

class SavedTokenTest : public TokenStoreTest, public ::testing::WithParamInterface<SavedCase> {};

TEST_P(SavedTokenTest, TimerIsNowPlusLifetimeInPlainSeconds) {
  const SavedCase& c = GetParam();
  // Restored before the first assertion, so a failing ASSERT cannot leave the offset changed for
  // later tests.
  int32_t savedOffset = QVRP.TimeZoneUTC_Sec;
  QVRP.TimeZoneUTC_Sec = c.utcOffset;
  bool saved = false, readBack = false;
  std::string text, token, expectedTimer;
  InOneSecond([&](uint32_t now) {
    TMVConex writer;
    Approved(&writer, &certificate, "access-token-1", c.seconds);
    saved = writer.SaveSessionToken();
    text = ReadFile(StoreFile());
    // With now = 5000 and a lifetime of 7200 seconds, the expected Timer is "12200"; with a
    // lifetime of 0 it is "5000", which the reader treats as expired.
    expectedTimer = std::to_string(static_cast<int32_t>(now + static_cast<uint32_t>(c.seconds)));
    TMVConex reader;
    readBack = reader.LoadSessionToken(&certificate);
    token = Text(reader.TokenSign.TokenValue);
  });
  QVRP.TimeZoneUTC_Sec = savedOffset;
  ASSERT_TRUE(saved);
  // find returns 0 only when the text starts with the group header.
  EXPECT_EQ(0u, text.find("[GERAL]\n")) << text;
  EXPECT_EQ(expectedTimer, IniValue(text, "Timer"));
  EXPECT_EQ("access-token-1", IniValue(text, "Token"));
  EXPECT_EQ(c.readBack, readBack);
  if (c.readBack) {
    EXPECT_EQ("access-token-1", token);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SavedTokenTest, ::testing::ValuesIn(kSavedCases),
                         [](const ::testing::TestParamInfo<SavedCase>& row) { return row.param.name; });

TEST_F(TokenStoreTest, SaveReplacesAStaleStoreAndKeepsAnyTokenLength) {
  // Timer=1 is long past; the save must overwrite this store, not merge with it.
  WriteStore("[GERAL]\nTimer=1\nToken=old-token\n");
  std::string token = std::string(5000, 'T') + "-tail";
  TMVConex writer;
  Approved(&writer, &certificate, token, 600);
  ASSERT_TRUE(writer.SaveSessionToken());
  EXPECT_EQ(token, IniValue(ReadFile(StoreFile()), "Token"));
  TMVConex reader;
  ASSERT_TRUE(reader.LoadSessionToken(&certificate));
  EXPECT_EQ(token, Text(reader.TokenSign.TokenValue));
}

TEST_F(TokenStoreTest, FolderIsOwnerOnlyAndFileReadableByOwnerOnly) {
  // With the mask at 0, exactly 0700 and 0600 can only come from the code itself; the mask is
  // restored before any assertion can return.
  mode_t savedMask = umask(0);  // the modes must not depend on the caller's mask
  TMVConex writer;
  Approved(&writer, &certificate, "mode-token", 60);
  bool saved = writer.SaveSessionToken();
  umask(savedMask);
  ASSERT_TRUE(saved);
  struct stat folder, file;
  ASSERT_EQ(0, stat(Folder().c_str(), &folder));
  ASSERT_EQ(0, stat(StoreFile().c_str(), &file));
  // Masking with 07777 keeps the setuid, setgid and sticky bits, so any extra bit fails too.
  EXPECT_EQ(0700u, folder.st_mode & 07777);
  EXPECT_EQ(0600u, file.st_mode & 07777);
}

TEST_F(TokenStoreTest, EachSaveReplacesTheFileOnceAndNeverWritesItInPlace) {
  TMVConex writer;
  Approved(&writer, &certificate, "first", 60);
  // The watch below needs the folder, which only this first save creates.
  ASSERT_TRUE(writer.SaveSessionToken());  // the folder exists from here on

  // Non-blocking, so read returns -1 once the queue is empty and the loop ends.
  int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(fd, 0);
  // IN_MOVED_TO counts a rename onto the store's name; IN_CLOSE_WRITE or IN_MODIFY on that name
  // means it was written through that name.
  ASSERT_GE(inotify_add_watch(fd, Folder().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE | IN_MODIFY), 0);
  Approved(&writer, &certificate, "second", 120);
  ASSERT_TRUE(writer.SaveSessionToken());

  int renamedOnto = 0, writtenInPlace = 0;
  // Aligned because each record is read through an inotify_event pointer.
  alignas(struct inotify_event) char buffer[16384];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof(buffer));
    if (got <= 0) break;
    for (char* p = buffer; p < buffer + got;) {
      auto* event = reinterpret_cast<struct inotify_event*>(p);
      // len is 0 for events on the watched folder itself.
      std::string name = event->len ? event->name : "";
      if (name == std::string(kSerial) + ".conf") {
        if (event->mask & IN_MOVED_TO) ++renamedOnto;
        if (event->mask & (IN_CLOSE_WRITE | IN_MODIFY)) ++writtenInPlace;
      }
      // Each record is the fixed header followed by len bytes of padded name.
      p += sizeof(struct inotify_event) + event->len;
    }
  }
  close(fd);
  EXPECT_EQ(1, renamedOnto);
  EXPECT_EQ(0, writtenInPlace);
  std::string text = ReadFile(StoreFile());
  EXPECT_EQ("second", IniValue(text, "Token"));
}

TEST_F(TokenStoreTest, ReaderRacingAWriterAlwaysSeesAMatchingPair) {
  const int kWrites = 300;
  std::atomic<bool> done{false};
  std::atomic<bool> writeFailed{false};
  std::thread writerThread([&] {
    TMVConex writer;
    // Stops writing after the first failed save; the flag fails the test at the end.
    for (int n = 1; n <= kWrites && !writeFailed; ++n) {
      // The lifetime steps by 10000 s per write: a Timer from another write than its Token is
      // off by at least that much.
      Approved(&writer, &certificate, NumberedToken(n), 10000 * n);
      if (!writer.SaveSessionToken()) writeFailed = true;
    }
    done = true;
  });

  int pairs = 0, mismatches = 0, halfPairs = 0, openFailures = 0;
  std::string firstBad;
  TMVConex reader;
  auto readOnce = [&] {
    // Opens the store the way the loader does, so the reader sees whatever file the name points at
    // right now.
    TZeltaRegedit* store = reader.OpenRegisterSessionToken(&certificate);
    if (!store) {
      ++openFailures;
      return;
    }
    int32_t timer = 0;
    // In and out: the buffer's size goes in, the size read comes out.
    uint32_t length = sizeof(timer);
    bool hasTimer = store->QueryValue("Timer", REGEDIT_GROUP_DEFAULT, REGEDIT_VALUE_DWORD, &timer, &length);
    TZeltaMemory token;
    // An empty token counts as absent, as it does for the loader.
    bool hasToken = store->QueryValue("Token", REGEDIT_GROUP_DEFAULT, &token) && token.Count() > 0;
    delete store;
    // One value without the other means a partly written file was seen.
    if (hasTimer != hasToken) ++halfPairs;
    if (!hasTimer || !hasToken) return;  // nothing written yet, or counted above
    ++pairs;
    std::string text = Text(token);
    // Skips the "tok-" prefix: "tok-17-xxx" gives 17, since atoi stops at the dash.
    int n = atoi(text.c_str() + 4);
    // Timer is the save's now plus 10000 n, so skew is the save's second minus the read's: saved
    // at 5000 and read at 5002 gives -2. A Timer from write n±1 is off by 10000.
    int64_t skew = static_cast<int64_t>(static_cast<uint32_t>(timer)) - 10000LL * n - Now();
    // The token's length depends on n, so one that mixes the bytes of two writes does not equal
    // NumberedToken(n).
    if (n < 1 || text != NumberedToken(n) || skew > 5 || skew < -60) {
      if (mismatches++ == 0) firstBad = text.substr(0, 20) + " Timer=" + std::to_string(timer);
    }
  };
  while (!done) readOnce();
  // One more read after the writer's last save, so at least one whole pair is seen.
  readOnce();  // the last pair written
  writerThread.join();
  EXPECT_FALSE(writeFailed);
  EXPECT_GT(pairs, 0);
  EXPECT_EQ(0, openFailures);
  EXPECT_EQ(0, halfPairs);
  EXPECT_EQ(0, mismatches) << firstBad;
}

// ---- failures --------------------------------------------------------------------------------

TEST_F(TokenStoreTest, NothingIsSavedWithoutATokenOrACertificate) {
  struct {
    const char* name;
    bool hasToken;
    const char* token;
    bool withCertificate;
  } cases[] = {
      {"slot empty", false, "tok", true},
      {"empty token", true, "", true},
      {"no certificate", true, "tok", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TMVConex writer;
    Approved(&writer, c.withCertificate ? &certificate : nullptr, c.token, 60);
    // Overrides the HasToken = 1 that Approved set.
    writer.TokenSign.HasToken = c.hasToken ? 1 : 0;
    EXPECT_FALSE(writer.SaveSessionToken());
    // No case may create the file, so each case starts without one.
    EXPECT_FALSE(fs::exists(StoreFile()));
  }
}

TEST_F(TokenStoreTest, StoreThatCannotBeWrittenFailsTheSave) {
  // A plain file at the folder's path keeps the folder from being made.
  WriteFile(Folder(), "a file where the folder should be");
  TMVConex writer;
  Approved(&writer, &certificate, "lost-token", 60);
  EXPECT_FALSE(writer.SaveSessionToken());
  TMVConex reader;
  EXPECT_FALSE(reader.LoadSessionToken(&certificate));
}

TEST_F(TokenStoreTest, TokenThatTheFileCannotHoldFailsTheSave) {
  TMVConex writer;
  // The newline would end the Token line early; the save is expected to fail rather than store a
  // token that loads back differently.
  Approved(&writer, &certificate, "two\nlines", 60);
  EXPECT_FALSE(writer.SaveSessionToken());
  TMVConex reader;
  EXPECT_FALSE(reader.LoadSessionToken(&certificate));
}

TEST_F(TokenStoreTest, OpenNamesTheFileBySerialAndRefusesOtherSerials) {
  struct {
    const char* name;
    bool withCertificate;
    const char* serial;
    bool opens;
  } cases[] = {
      {"hex serial", true, "00FFAB12", true},
      {"no certificate", false, "", false},
      {"empty serial", true, "", false},
      {"parent folder", true, "../../escaped", false},
      {"absolute path", true, "/tmp/escaped", false},
      {"slash inside", true, "AB/CD", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TZeltaCertificate other;
    // Add("") gives the empty serial case.
    other.SerialNumber.Add(c.serial);
    TMVConex conex;
    TZeltaRegedit* store = conex.OpenRegisterSessionToken(c.withCertificate ? &other : nullptr);
    EXPECT_EQ(c.opens, store != nullptr);
    if (store) {
      EXPECT_EQ(Folder() + "/" + c.serial + ".conf", std::string(store->GetRegKeyName()));
      // A reader creates the folder too.
      EXPECT_TRUE(fs::is_directory(Folder()));
      delete store;
    }
  }
  // Every entry under the root must sit in the root or in TokenSession, which catches a file made
  // through "../", an absolute path or "AB/CD".
  std::error_code ignored;
  for (const auto& entry : fs::recursive_directory_iterator(root, ignored))
    EXPECT_TRUE(entry.path().parent_path() == root || entry.path().parent_path() == Folder()) << entry.path();
  EXPECT_FALSE(fs::exists(root + "/../escaped.conf"));
}

// ---- removing a refused token ------------------------------------------------------------------

struct DropCase {
  const char* name;
  // Null means the case writes no store file.
  const char* stored;  // the store's "Token", or null: no store file
  const char* refused;
  bool removed;  // the store file is gone afterwards
};

void PrintTo(const DropCase& c, std::ostream* out) { *out << c.name; }

const DropCase kDropCases[] = {
    {"RefusedTokenIsRemoved", "tok-refused", "tok-refused", true},
    // Another process stored a new approval meanwhile: it stays.
    {"NewerTokenIsKept", "tok-newer", "tok-refused", false},
    {"RefusedTokenWithALongerOneStoredIsKept", "tok-refused-and-more", "tok-refused", false},
    {"NoStoreIsNothingToRemove", nullptr, "tok-refused", true},
};

class DropTokenTest : public TokenStoreTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(DropTokenTest, RemovesOnlyTheRefusedToken) {
  const DropCase& c = GetParam();
  // Timer is an hour ahead, so a kept store still loads below.
  const std::string text = c.stored ? "[GERAL]\nTimer=" + std::to_string(static_cast<int32_t>(Now() + 3600)) +
                                          "\nToken=" + c.stored + "\n"
                                    : "";
  if (c.stored) WriteStore(text);
  TMVConex conex;
  TZeltaMemory refused;
  refused.Add(c.refused);
  // Expected to return true when it removes the store, when it keeps a different token and when
  // there is no store.
  EXPECT_TRUE(conex.DropSessionToken(&certificate, refused));
  EXPECT_EQ(!c.removed, fs::exists(StoreFile()));
  if (!c.removed) {
    // A kept store stays byte for byte as it was written.
    EXPECT_EQ(text, ReadFile(StoreFile()));
    TMVConex reader;
    EXPECT_TRUE(reader.LoadSessionToken(&certificate));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DropTokenTest, ::testing::ValuesIn(kDropCases),
                         [](const ::testing::TestParamInfo<DropCase>& row) { return row.param.name; });

TEST_F(TokenStoreTest, DropWithoutACertificateFails) {
  TMVConex conex;
  TZeltaMemory refused;
  refused.Add("tok");
  EXPECT_FALSE(conex.DropSessionToken(nullptr, refused));
}

// ---- the key's reader through the client root --------------------------------------------------

struct KeyReaderCase {
  const char* name;
  bool withClient;
  uint32_t keyType;
  bool withCertificate;
  int64_t timerOffset;
  bool loaded;
};

void PrintTo(const KeyReaderCase& c, std::ostream* out) { *out << c.name; }

const KeyReaderCase kKeyReaderCases[] = {
    {"CloudKeyWithValidStore", true, 1, true, 3600, true},
    {"CloudKeyWithExpiredStore", true, 1, true, -1, false},
    {"KeyNotBound", true, 0, true, 3600, false},
    {"NoCertificate", true, 1, false, 3600, false},
    {"NoClientRoot", false, 1, true, 3600, false},
};

class KeyReaderTest : public TokenStoreTest, public ::testing::WithParamInterface<KeyReaderCase> {
 protected:
  // Deletes the global client root before the base TearDown restores the config path.
  void TearDown() override {
    delete mvClient;
    mvClient = nullptr;
    TokenStoreTest::TearDown();
  }
};

TEST_P(KeyReaderTest, LoadsTheStoredTokenIntoTheClientRoot) {
  const KeyReaderCase& c = GetParam();
  // An offset of -1 puts Timer one second in the past.
  WriteStore("[GERAL]\nTimer=" + std::to_string(static_cast<int32_t>(Now() + c.timerOffset)) +
             "\nToken=stored-access-token\n");
  // The client root must start empty, so no earlier test left one behind.
  ASSERT_EQ(nullptr, mvClient);
  if (c.withClient) {
    mvClient = new ROvuraVovozav();
    // For every case that loads nothing, the test expects this earlier token's flag to be cleared.
    mvClient->Conex.TokenSign.HasToken = 1;  // a token of an earlier operation
  }
  TMVProviderKey key;
  key.KeyType = c.keyType;
  // Returns 0 in every case; the outcome shows only in the client root.
  EXPECT_EQ(0u, key.VerifyLogin_LoadLocalToken(c.withCertificate ? &certificate : nullptr));
  // Without a client root, the case only checks that the call returns 0.
  if (!mvClient) return;
  TMVConex& conex = mvClient->Conex;
  EXPECT_EQ(c.loaded, conex.TokenSign.HasToken != 0);
  if (c.loaded) {
    EXPECT_EQ("stored-access-token", Text(conex.TokenSign.TokenValue));
    // Once loaded, the token passes the request's check on all three slots.
    EXPECT_TRUE(conex.Request_CheckTokenCode(true, true, true));
    EXPECT_EQ(&certificate, conex.TokenSocket.Certificate);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyReaderTest, ::testing::ValuesIn(kKeyReaderCases),
                         [](const ::testing::TestParamInfo<KeyReaderCase>& row) { return row.param.name; });

}  // namespace
