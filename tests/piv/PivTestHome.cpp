// PivTestHome: the stand-in provider, the installed home, and Tokora_PIV runs.
#include "PivTestHome.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// Builds a throwaway home under /tmp in which Tokora_PIV can sign. Construction calls Setup, which
// starts StandinProvider, makes the folder tree, writes Tokora.conf from the provider's settings,
// runs the desktop app with --install-certificates and reads the published .tokenconfig for the
// instance id and, per user, the key id whose certificate matches; a failure leaves Ready false
// with the reason in ErrorText. Tests call Reset before each case, then StoreToken or RunPiv, and
// read AuxRuns and ProviderRequests. Every child goes through Run, which spawns it with an
// environment built here and passes its input and output through numbered files in the root.
extern char** environ;

namespace {

// Setup fails unless the provider has a certificate for each of these users and the published
// configuration holds a key for it.
const char* const kUsers[] = {"rsa2048", "rsa4096"};

// Made on the first Shared call; after DestroyShared the next call builds a fresh home in a new
// temporary folder.
PivTestHome* shared = nullptr;

// An existing entry counts as success, so the same path can be made again, as Reset does for
// TokenSession.
bool MakeFolder(const std::string& path) { return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST; }

// Blank lines are dropped: "a\n\nb" gives {"a", "b"}.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; in >> field;) fields.push_back(field);
  return fields;
}

// The upper-case hex of a certificate's DER from its PEM; empty when it is none.
std::string DerHexOfPem(const std::string& pem) {
  // Only the first certificate of the PEM is read. The hex is compared with the last field of the
  // "key" lines in the token configuration; a byte 0x3A becomes "3A", and a negative length from
  // i2d_X509 leaves the text empty.
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* certificate = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(bio);
  if (!certificate) return "";
  unsigned char* der = nullptr;
  int length = i2d_X509(certificate, &der);
  X509_free(certificate);
  std::string hex;
  static const char kDigits[] = "0123456789ABCDEF";
  for (int i = 0; i < length; ++i) {
    hex += kDigits[der[i] >> 4];
    hex += kDigits[der[i] & 15];
  }
  OPENSSL_free(der);
  return hex;
}

// The file of the folder whose name ends in suffix (lock files beside it are left out).
std::string OnlyFileIn(const std::string& folder, const std::string& suffix) {
  // Names starting with a dot and names no longer than the suffix are skipped. When several names
  // match, the one readdir returns last is kept, and readdir order is not sorted; a missing folder
  // gives an empty path.
  std::string found;
  if (DIR* listing = opendir(folder.c_str())) {
    while (dirent* entry = readdir(listing)) {
      std::string name = entry->d_name;
      if (name[0] != '.' && name.size() > suffix.size() &&
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        found = folder + "/" + name;
    }
    closedir(listing);
  }
  return found;
}

}  // namespace

std::vector<PivRun::Request> PivRun::Requests() const {
  std::vector<Request> requests;
  for (const std::string& line : Lines(Out)) {
    Request request;
    // Lines that do not fill all three fields are skipped; the bracketed index is read but not
    // stored. "sign[0] result=[1] error=[0] length=[256]" gives Result 1, Error 0, Length 256.
    if (sscanf(line.c_str(), "sign[%*u] result=[%d] error=[%d] length=[%llu]", &request.Result, &request.Error,
               &request.Length) == 3)
      requests.push_back(request);
  }
  return requests;
}

PivTestHome* PivTestHome::Shared() {
  if (!shared) shared = new PivTestHome();
  return shared;
}

void PivTestHome::DestroyShared() {
  delete shared;
  shared = nullptr;
}

// Failures are reported through Ready and ErrorText, not exceptions, so the fixture checks Ready
// before each test.
PivTestHome::PivTestHome() { ready_ = Setup(); }

PivTestHome::~PivTestHome() {
  // The provider goes first. With PIV_TEST_KEEP set the root stays on disk; remove_all's
  // error_code form keeps a failed removal from throwing out of the destructor.
  provider_.reset();
  if (!root_.empty() && !getenv("PIV_TEST_KEEP")) {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
}

bool PivTestHome::Setup() {
  provider_.reset(new StandinProvider());
  // The provider and its certificates are checked before any folder is made, so a failure here
  // leaves root_ empty and the destructor removes nothing.
  if (!provider_->IsRunning()) {
    error_ = "stand-in provider: " + provider_->ErrorText();
    return false;
  }
  for (const char* user : kUsers) {
    if (provider_->UserCertificatePem(user).empty()) {
      error_ = std::string("stand-in provider: no certificate for ") + user;
      return false;
    }
  }
  // mkdtemp rewrites the X's in place, so the pattern must be a writable array.
  char pattern[] = "/tmp/tokora-piv-XXXXXX";
  if (!mkdtemp(pattern)) {
    error_ = "mkdtemp failed";
    return false;
  }
  root_ = pattern;
  home_ = root_ + "/home";
  // mkdir does not make parents, so home and Downloads come before Work.
  if (!MakeFolder(home_) || !MakeFolder(home_ + "/Downloads") || !MakeFolder(Work())) {
    error_ = "work folder not made";
    return false;
  }
  {
    // The inner scope closes the stream, so the file is flushed before chmod and before the
    // desktop app reads it.
    std::ofstream conf(Work() + "/Tokora.conf");
    conf << provider_->HomeSettings();
    // PIV_TEST_KEEP: the debug log is written and the folder stays, for a look after a failure.
    if (getenv("PIV_TEST_KEEP")) conf << "[Log]\nLOG_Enabled=1\n";
  }
  chmod((Work() + "/Tokora.conf").c_str(), 0600);

  std::string out, err;
  // This run uses the real bundles with a 180-second limit; a non-zero status, or -1 for a timeout
  // or a signal, fails setup with both outputs attached.
  int status = Run({DESKTOP_APP, "--install-certificates"}, BaseEnvironment(BUNDLES_DIR), "", &out, &err, 180);
  if (status != 0) {
    error_ = "Tokora_Desktop --install-certificates exited " + std::to_string(status) + "\n" + out + err;
    return false;
  }
  configFile_ = OnlyFileIn(Work() + "/TokenConfig", ".tokenconfig");
  std::string config = ReadFile(configFile_);
  // An "instance <id>" line gives the instance id; when there are several, the last wins.
  for (const std::string& line : Lines(config)) {
    std::vector<std::string> fields = Fields(line);
    if (fields.size() == 2 && fields[0] == "instance") instanceID_ = fields[1];
  }
  if (instanceID_.empty()) {
    error_ = "no token configuration was published\n" + config;
    return false;
  }
  for (const char* user : kUsers) {
    std::string der = DerHexOfPem(provider_->UserCertificatePem(user));
    for (const std::string& line : Lines(config)) {
      std::vector<std::string> fields = Fields(line);
      // A key line has six fields, the id second and the certificate's DER hex last; operator[]
      // leaves an empty entry when no line matches, which the check below catches.
      if (fields.size() == 6 && fields[0] == "key" && fields[5] == der) keyIDs_[user] = fields[1];
    }
    if (keyIDs_[user].empty()) {
      error_ = std::string("the token offers no key for ") + user + "\n" + config;
      return false;
    }
  }
  return true;
}

std::string PivTestHome::InstanceID() const { return instanceID_; }

std::string PivTestHome::KeyID(const std::string& user) const {
  // find rather than operator[], so an unknown user gives an empty id without adding an entry.
  auto found = keyIDs_.find(user);
  return found == keyIDs_.end() ? std::string() : found->second;
}

std::string PivTestHome::CertificatePem(const std::string& user) const { return provider_->UserCertificatePem(user); }

std::vector<std::string> PivTestHome::BaseEnvironment(const std::string& bundles) const {
  // The child sees only these variables, not the test's whole environment; PATH and the sanitizer
  // options are passed on when set. HOME must stay first, since MakeApprovalToken replaces element
  // 0.
  std::vector<std::string> environment = {"HOME=" + home_, "TOKORA_BUNDLES_DIR=" + bundles, "LANG=C.UTF-8"};
  for (const char* name : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* value = getenv(name)) environment.push_back(std::string(name) + "=" + value);
  return environment;
}

bool PivTestHome::Reset() {
  std::error_code ignored;
  // The token store goes, and with it any access token of an earlier case; only top-level entries
  // of the root starting with "input" or "signature" are removed, so the run files stay.
  std::filesystem::remove_all(Work() + "/TokenSession", ignored);
  std::filesystem::remove(root_ + "/aux.log", ignored);
  // Inputs and signatures of earlier runs.
  for (const auto& entry : std::filesystem::directory_iterator(root_, ignored))
    if (entry.path().filename().string().rfind("input", 0) == 0 ||
        entry.path().filename().string().rfind("signature", 0) == 0)
      std::filesystem::remove(entry.path(), ignored);
  // The folder is made again before the provider is reset; if making it fails, && skips the
  // provider calls.
  return MakeFolder(Work() + "/TokenSession") && provider_->Reset() && provider_->ClearRequestLog();
}

bool PivTestHome::StoreToken(const std::string& user, int lifetime) {
  std::string token = provider_->IssueAccessToken(user);
  if (token.empty()) return false;
  // The certificate is written as <user>.pem in the root; the tool gets its path and the lifetime
  // as arguments and the token on standard input, newline-terminated.
  std::string certificate = WriteFile(user + ".pem", CertificatePem(user));
  std::string out, err;
  return Run({STORE_TOKEN_TOOL, certificate, std::to_string(lifetime)}, BaseEnvironment(BUNDLES_DIR), token + "\n",
             &out, &err, 60) == 0;
}

// The token store file an approval of the user leaves, made in a side home of its own.
bool PivTestHome::MakeApprovalToken(const std::string& user) {
  std::string side = root_ + "/approval-" + user;
  std::error_code ignored;
  // The side home is wiped first so OnlyFileIn finds only the file this call leaves.
  std::filesystem::remove_all(side, ignored);
  if (!MakeFolder(side)) return false;
  std::string token = provider_->IssueAccessToken(user);
  std::string certificate = WriteFile(user + ".pem", CertificatePem(user));
  std::vector<std::string> environment = BaseEnvironment(BUNDLES_DIR);
  // Only HOME changes, so the tool writes under the side home instead of the shared one.
  environment[0] = "HOME=" + side;
  std::string out, err;
  if (token.empty() || Run({STORE_TOKEN_TOOL, certificate, "3600"}, environment, token + "\n", &out, &err, 60) != 0)
    return false;
  // The store file lies under the same relative path as Work()/TokenSession, here inside the side
  // home.
  std::string file = OnlyFileIn(side + "/Downloads/.Tokora/TokenSession", ".conf");
  if (file.empty()) return false;
  approvalFiles_[user] = file;
  // The name after the last slash: ".../TokenSession/x.conf" gives "x.conf", the name the copy
  // gets in the real token store.
  storeNames_[user] = file.substr(file.rfind('/') + 1);
  return true;
}

PivRun PivTestHome::RunPiv(const std::vector<std::string>& arguments, const PivAux& aux) {
  PivRun run;
  // The run takes its bundles from FAKE_AUX_BUNDLES_DIR, and the record file set next is the one
  // AuxRuns reads.
  std::vector<std::string> environment = BaseEnvironment(FAKE_AUX_BUNDLES_DIR);
  environment.push_back("TOKORA_FAKE_AUX_RECORD=" + root_ + "/aux.log");
  if (!aux.Result.empty()) environment.push_back("TOKORA_FAKE_AUX_RESULT=" + aux.Result);
  if (!aux.User.empty()) {
    // The approval token is made before the run; on failure the run comes back with Status -1 and
    // the reason in Err, and Tokora_PIV is not started.
    if (!MakeApprovalToken(aux.User)) {
      run.Err = "approval token not made";
      return run;
    }
    environment.push_back("TOKORA_FAKE_AUX_COPY_FROM=" + approvalFiles_[aux.User]);
    environment.push_back("TOKORA_FAKE_AUX_COPY_TO=" + Work() + "/TokenSession/" + storeNames_[aux.User]);
  }
  std::vector<std::string> argv = {PIV_APP};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  run.Status = Run(argv, environment, "", &run.Out, &run.Err, 300);
  return run;
}

// A missing log reads as empty, which gives no runs.
std::vector<std::string> PivTestHome::AuxRuns() const { return Lines(ReadFile(root_ + "/aux.log")); }

size_t PivTestHome::ProviderRequests(const std::string& endpoint) const {
  std::string log = provider_->RequestLog(endpoint);
  size_t count = 0;
  // One "endpoint" key is counted per request; the search resumes one byte on, so a log of two
  // records gives 2.
  for (size_t at = log.find("\"endpoint\""); at != std::string::npos; at = log.find("\"endpoint\"", at + 1)) ++count;
  return count;
}

std::string PivTestHome::WriteFile(const std::string& name, const std::string& bytes) const {
  std::string path = root_ + "/" + name;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return "";
  // One write call; a short write or a failed open gives an empty path.
  bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  close(fd);
  return written ? path : "";
}

std::string PivTestHome::ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

int PivTestHome::Run(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                     const std::string& input, std::string* out, std::string* err, int timeoutSeconds) {
  // The counter is shared by all instances, so each run's .in, .out and .err names differ within
  // the process.
  static int counter = 0;
  std::string base = root_ + "/run" + std::to_string(++counter);
  std::string inFile = WriteFile("run" + std::to_string(counter) + ".in", input);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, inFile.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, (base + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, (base + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> args = argv, env = environment;
  std::vector<char*> argp, envp;
  // posix_spawn takes char*, so the strings are copied and pointers to their buffers passed, each
  // list closed by nullptr.
  for (auto& item : args) argp.push_back(&item[0]);
  argp.push_back(nullptr);
  for (auto& item : env) envp.push_back(&item[0]);
  envp.push_back(nullptr);
  pid_t child = 0;
  // posix_spawn does not search PATH, so argv[0] must be a path to the program.
  int spawned = posix_spawn(&child, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    *err = "spawn failed: " + std::string(strerror(spawned));
    return -1;
  }
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  pid_t ended = 0;
  // Polls every 20 ms; at the deadline the child is killed and reaped, so no zombie is left and
  // its partial output is still read.
  while ((ended = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (ended == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  *out = ReadFile(base + ".out");
  *err = ReadFile(base + ".err");
  // Only a normal exit yields its status; a timeout or death by a signal gives -1.
  return ended == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
