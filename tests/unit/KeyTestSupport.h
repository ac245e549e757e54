// Helpers shared by the key-object tests: byte strings, a key bound to a certificate, the fake
// Tokora_AUX (what it was started with, what it answers), OpenSSL as the independent reference for
// digests, raw private-key operations and signature checks, and the token store of a certificate.
#pragma once

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ROvuraVovozav.h"
#include "TMVProviderKey.h"
#include "TZeltaCertificate.h"
#include "TZeltaMemory.h"
#include "TZeltaRegedit.h"

namespace keytest {

typedef std::vector<uint8_t> Bytes;

inline Bytes ToBytes(const TZeltaMemory& memory) {
  return memory.Count() ? Bytes(memory.FileData, memory.FileData + memory.Count()) : Bytes();
}

inline void SetMemory(TZeltaMemory* memory, const Bytes& bytes) {
  memory->Clear();
  if (!bytes.empty()) memory->Add(bytes.data(), bytes.size());
}

inline Bytes Concat(const Bytes& a, const Bytes& b) {
  Bytes out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

inline Bytes Repeat(uint8_t value, size_t count) { return Bytes(count, value); }

// 01 02 03 ... (never zero), so a shifted or cut copy shows.
inline Bytes Pattern(size_t length, uint8_t start = 1) {
  Bytes out(length);
  for (size_t i = 0; i < length; ++i) out[i] = static_cast<uint8_t>(1 + (start + i) % 255);
  return out;
}

inline std::string Hex(const Bytes& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (uint8_t b : bytes) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

inline Bytes FromHex(const std::string& text) {
  Bytes out;
  for (size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  return out;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// ---- digests and DigestInfo prefixes (RFC 8017, 9.2 note 1) ----

inline const EVP_MD* MdForLength(size_t length) {
  switch (length) {
    case 20: return EVP_sha1();
    case 28: return EVP_sha224();
    case 32: return EVP_sha256();
    case 48: return EVP_sha384();
    case 64: return EVP_sha512();
  }
  return nullptr;
}

inline Bytes Digest(const EVP_MD* md, const std::string& message) {
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  EVP_Digest(message.data(), message.size(), out.data(), &length, md, nullptr);
  out.resize(length);
  return out;
}

inline Bytes DigestInfoPrefix(size_t digestLength) {
  switch (digestLength) {
    case 20: return FromHex("3021300906052B0E03021A05000414");
    case 32: return FromHex("3031300D060960864801650304020105000420");
    case 48: return FromHex("3041300D060960864801650304020205000430");
    case 64: return FromHex("3051300D060960864801650304020305000440");
  }
  return {};
}

inline Bytes Pkcs1Type1(const Bytes& data, size_t keyBytes) {
  Bytes block = {0x00, 0x01};
  block.insert(block.end(), keyBytes - data.size() - 3, 0xFF);
  block.push_back(0x00);
  return Concat(block, data);
}

// ---- OpenSSL keys ----

typedef std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> KeyPtr;

inline KeyPtr PublicKeyOfCertificatePem(const std::string& pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  std::unique_ptr<X509, decltype(&X509_free)> cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
  return KeyPtr(cert ? X509_get_pubkey(cert.get()) : nullptr, EVP_PKEY_free);
}

inline KeyPtr PrivateKeyPem(const std::string& pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  return KeyPtr(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
}

// The raw private-key operation (no padding) on a block of the key's length.
inline Bytes RawPrivate(EVP_PKEY* key, const Bytes& block) {
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key, nullptr), EVP_PKEY_CTX_free);
  size_t length = 0;
  if (!ctx || EVP_PKEY_sign_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_NO_PADDING) != 1 ||
      EVP_PKEY_sign(ctx.get(), nullptr, &length, block.data(), block.size()) != 1)
    return {};
  Bytes out(length);
  if (EVP_PKEY_sign(ctx.get(), out.data(), &length, block.data(), block.size()) != 1) return {};
  out.resize(length);
  return out;
}

// The raw public-key operation (no padding).
inline Bytes RawPublic(EVP_PKEY* key, const Bytes& block) {
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key, nullptr), EVP_PKEY_CTX_free);
  size_t length = 0;
  if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_NO_PADDING) != 1 ||
      EVP_PKEY_encrypt(ctx.get(), nullptr, &length, block.data(), block.size()) != 1)
    return {};
  Bytes out(length);
  if (EVP_PKEY_encrypt(ctx.get(), out.data(), &length, block.data(), block.size()) != 1) return {};
  out.resize(length);
  return out;
}

// A signature over a digest: PKCS#1 v1.5 (DigestInfo of md) or PSS (salt of the digest's length,
// MGF1 with md). saltLength: RSA_PSS_SALTLEN_DIGEST, RSA_PSS_SALTLEN_AUTO...
inline bool VerifyDigest(EVP_PKEY* key, int padding, const EVP_MD* md, const Bytes& digest, const Bytes& signature,
                         int saltLength = RSA_PSS_SALTLEN_DIGEST) {
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key, nullptr), EVP_PKEY_CTX_free);
  if (!ctx || EVP_PKEY_verify_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), padding) != 1 ||
      EVP_PKEY_CTX_set_signature_md(ctx.get(), md) != 1)
    return false;
  if (padding == RSA_PKCS1_PSS_PADDING && EVP_PKEY_CTX_set_rsa_pss_saltlen(ctx.get(), saltLength) != 1) return false;
  return EVP_PKEY_verify(ctx.get(), signature.data(), signature.size(), digest.data(), digest.size()) == 1;
}

// ---- the fake Tokora_AUX ----

struct AuxRun {
  std::string Action;
  bool HasData;
  Bytes Data;
};

// Points the bundle folder at the fake and tells it what to answer; everything is put back by the
// destructor. The runs are recorded in a file of the scratch folder given.
class FakeAux {
 public:
  explicit FakeAux(const std::string& scratchFolder) : record_(scratchFolder + "/aux_runs.txt") {
    Save("TOKORA_BUNDLES_DIR");
    Save("TOKORA_FAKE_AUX_RECORD");
    Save("TOKORA_FAKE_AUX_RESULT");
    Save("TOKORA_FAKE_AUX_COPY_FROM");
    Save("TOKORA_FAKE_AUX_COPY_TO");
    setenv("TOKORA_BUNDLES_DIR", TOKORA_FAKE_AUX_BUNDLES_DIR, 1);
    setenv("TOKORA_FAKE_AUX_RECORD", record_.c_str(), 1);
    unsetenv("TOKORA_FAKE_AUX_RESULT");
    unsetenv("TOKORA_FAKE_AUX_COPY_FROM");
    unsetenv("TOKORA_FAKE_AUX_COPY_TO");
    std::remove(record_.c_str());
  }
  ~FakeAux() {
    std::remove(record_.c_str());
    for (const auto& saved : saved_) {
      if (saved.second.first) {
        setenv(saved.first.c_str(), saved.second.second.c_str(), 1);
      } else {
        unsetenv(saved.first.c_str());
      }
    }
  }
  FakeAux(const FakeAux&) = delete;
  FakeAux& operator=(const FakeAux&) = delete;

  // The result code every run answers; null: no answer (as a program that ends without one).
  void Answer(const char* resultCode) {
    if (resultCode) {
      setenv("TOKORA_FAKE_AUX_RESULT", resultCode, 1);
    } else {
      unsetenv("TOKORA_FAKE_AUX_RESULT");
    }
  }
  // An approving "PUSH" copies from into to (the token store the approval writes).
  void OnApproveCopy(const std::string& from, const std::string& to) {
    setenv("TOKORA_FAKE_AUX_COPY_FROM", from.c_str(), 1);
    setenv("TOKORA_FAKE_AUX_COPY_TO", to.c_str(), 1);
  }
  void Reset() {
    std::remove(record_.c_str());
    Answer(nullptr);
    unsetenv("TOKORA_FAKE_AUX_COPY_FROM");
    unsetenv("TOKORA_FAKE_AUX_COPY_TO");
  }

  // The runs once at least count of them are recorded, waiting up to 10 s: the error window is
  // started and not awaited, so its run may be recorded after the caller returned.
  std::vector<AuxRun> RunsWhenRecorded(size_t count) const {
    for (int waitedMS = 0; waitedMS < 10000; waitedMS += 10) {
      std::vector<AuxRun> runs = Runs();
      if (runs.size() >= count) return runs;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Runs();
  }

  std::vector<AuxRun> Runs() const {
    std::vector<AuxRun> runs;
    std::istringstream lines(ReadFile(record_));
    std::string line;
    while (std::getline(lines, line)) {
      AuxRun run;
      size_t tab = line.find('\t');
      run.HasData = tab != std::string::npos;
      run.Action = line.substr(0, tab);
      if (run.HasData) run.Data = FromHex(line.substr(tab + 1));
      runs.push_back(run);
    }
    return runs;
  }

 private:
  void Save(const char* name) {
    const char* value = getenv(name);
    saved_.push_back({name, {value != nullptr, value ? value : ""}});
  }

  std::string record_;
  std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved_;
};

// ---- the token store ----

// The certificate's store file as the client names it.
inline std::string TokenStorePath(TMVConex* conex, TZeltaCertificate* certificate) {
  std::unique_ptr<TZeltaRegedit> store(conex->OpenRegisterSessionToken(certificate));
  return store ? store->GetRegKeyName() : "";
}

// Stores an access token for the certificate as an approval leaves it.
inline bool StoreToken(TMVConex* conex, TZeltaCertificate* certificate, const std::string& token, int lifetime) {
  conex->TokenSocket.Certificate = certificate;
  conex->TokenSign.Clear();
  conex->TokenSign.TokenValue.Add(token.c_str());
  conex->TokenSign.ExpiresInSeconds = lifetime;
  conex->TokenSign.HasToken = 1;
  bool saved = conex->SaveSessionToken();
  // Only the store holds it now, as in a process that did not run the approval itself.
  conex->TokenSign.Clear();
  conex->TokenSocket.Clear();
  conex->TokenSocket.Certificate = nullptr;
  conex->TokenAuthentic.Clear();
  return saved;
}

}  // namespace keytest
