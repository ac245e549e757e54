// Helpers shared by the update tests: the stand-in's release pattern, files read and written
// whole, a scratch folder, and OpenSSL as the independent signer of releases (the release
// signature of tests/fixtures/release: "Tokora-release", 0x00, version, 0x00, file).
#pragma once

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace updatetest {

const std::string kReleaseFolder = TOKORA_TEST_SERVERS_DIR "/../fixtures/release/";

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool WriteText(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(out);
}

// The stand-in provider's release file: size bytes of a fixed pattern (period 256).
inline std::string Pattern(size_t size) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i % 256 * 37 + 11) % 256);
  return data;
}

inline std::string Base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                                     reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(length < 0 ? 0 : length));
  return out;
}

inline std::string MD5(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr);
  return std::string(reinterpret_cast<char*>(digest), length);
}

// Base64 of the PKCS#1 v1.5 SHA-256 signature of message with the private key in the PEM file.
inline std::string SignBytes(const std::string& keyFile, const std::string& message) {
  const std::string pem = ReadText(keyFile);
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  std::string signature;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  size_t length = 0;
  if (key && context && EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key) == 1 &&
      EVP_DigestSignUpdate(context, message.data(), message.size()) == 1 &&
      EVP_DigestSignFinal(context, nullptr, &length) == 1) {
    signature.resize(length);
    if (EVP_DigestSignFinal(context, reinterpret_cast<unsigned char*>(&signature[0]), &length) != 1) length = 0;
    signature.resize(length);
  }
  EVP_MD_CTX_free(context);
  EVP_PKEY_free(key);
  return Base64(signature);
}

// The release signature of version and file with the named key ("test" or "other").
inline std::string SignRelease(const std::string& keyName, const std::string& version, const std::string& file) {
  return SignBytes(kReleaseFolder + "release-" + keyName + "-key.pem",
                   std::string("Tokora-release") + '\0' + version + '\0' + file);
}

inline std::string TestPublicKey() { return ReadText(kReleaseFolder + "release-test-public.pem"); }

// A new folder under /tmp for the object's life.
class ScratchFolder {
 public:
  explicit ScratchFolder(const char* prefix) {
    std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
    if (mkdtemp(&pattern[0]) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
      if (!entry.is_symlink(ignored))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

inline mode_t ModeOf(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0;
}

// Sets the modification time of path itself (a link is not followed) to secondsFromNow from now.
inline bool SetModifiedFromNow(const std::string& path, int64_t secondsFromNow) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(static_cast<int64_t>(time(nullptr)) + secondsFromNow);
  times[1].tv_nsec = 0;
  return utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

// Whether a copy folder's lock is held (by a hand-over in progress): a descriptor of its own
// cannot take it.
inline bool LockHeld(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
  close(fd);
  return held;
}

}  // namespace updatetest
