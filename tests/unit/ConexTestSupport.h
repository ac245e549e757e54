// Helpers shared by the provider-client tests: a client root with a fixed computer identity and
// its authorisation token, the stand-in's request log as documents, a recorder of state
// reports, JSON literals for fault envelopes, and OpenSSL as the independent reference for
// identities, padded blocks and signatures.
#pragma once

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "ROvuraVovozav.h"
#include "StandinProvider.h"
#include "TMVJobState.h"
#include "TZeltaJSON.h"
#include "TZeltaMemory.h"

namespace conextest {

// ---- texts ----

inline std::string Text(const TZeltaMemory& memory) { return std::string(memory.Text(), memory.Count()); }

// A JSON string literal (RFC 8259) of UTF-8 text.
inline std::string JsonQuote(const std::string& text) {
  std::string out = "\"";
  char escape[8];
  for (unsigned char c : text) {
    if (c == '"' || c == '\\' || c < 0x20) {
      snprintf(escape, sizeof(escape), "\\u%04x", c);
      out += escape;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out + "\"";
}

inline std::string Hex(const uint8_t* bytes, size_t length) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < length; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

// ---- documents ----

// The member text of object index, "" when absent.
inline std::string Field(TZeltaJSON& document, const char* name, uint64_t index = 0) {
  const char* value = document.GetValue(index, name);
  return value != nullptr ? value : "";
}

// The stand-in's request log of one endpoint as a document (one object per request).
inline bool LoadRequestLog(const StandinProvider& provider, const std::string& endpoint, TZeltaJSON* log) {
  std::string text = provider.RequestLog(endpoint);
  if (text.find('{') == std::string::npos) {
    log->Clear();
    return text.find('[') != std::string::npos;
  }
  return log->LoadFromMemory(text.c_str());
}

inline uint64_t RequestCount(const StandinProvider& provider, const std::string& endpoint) {
  TZeltaJSON log;
  return LoadRequestLog(provider, endpoint, &log) ? log.GetQtdArray() : ~0ull;
}

// A nested member (object or array) of object index parsed into out.
inline bool Nested(TZeltaJSON& document, const char* name, uint64_t index, TZeltaJSON* out) {
  const char* value = document.GetValue(index, name);
  return value != nullptr && out->LoadFromMemory(value);
}

// ---- the computer identity ----

struct FixedIdentity {
  const char* Host;
  const char* User;
  TZeltaDiskInfo Disk;
  TZeltaCPUInfo CPU;
};

inline FixedIdentity MakeIdentity(const char* host) {
  FixedIdentity id{};
  id.Host = host;
  id.User = "ana";
  snprintf(id.Disk.DiskProductId, sizeof(id.Disk.DiskProductId), "%s", "Disco Teste");
  snprintf(id.Disk.DiskVendorId, sizeof(id.Disk.DiskVendorId), "%s", "ACME");
  snprintf(id.Disk.DiskSerialNumber, sizeof(id.Disk.DiskSerialNumber), "%s", "SN-0042");
  snprintf(id.CPU.CPU_Name, sizeof(id.CPU.CPU_Name), "%s", "Processador de Teste");
  snprintf(id.CPU.CPU_Identifier, sizeof(id.CPU.CPU_Identifier), "%s", "A1060800");
  return id;
}

// The identity text as the provider knows it: SHA-256 of the fields joined, upper-case hex.
inline std::string ExpectedDna(const FixedIdentity& id) {
  std::string joined = std::string(id.Host) + id.User + id.Disk.DiskProductId + id.Disk.DiskVendorId +
                       id.Disk.DiskSerialNumber + id.CPU.CPU_Name + id.CPU.CPU_Identifier;
  uint8_t digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(joined.data()), joined.size(), digest);
  return Hex(digest, sizeof(digest));
}

inline bool BuildIdentity(TMVIdentify* identify, const FixedIdentity& id) {
  return identify->Update(id.Host, id.User, &id.Disk, &id.CPU);
}

// ---- state reports ----

struct StateRecorder {
  std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> States;
  int8_t Answer = 1;

  static int8_t Callback(void* param, TMVJobState state, uint32_t value1, uint32_t value2) {
    StateRecorder* self = static_cast<StateRecorder*>(param);
    self->States.emplace_back(TMVJobState_Value(state), value1, value2);
    return self->Answer;
  }
};

// ---- OpenSSL references ----

inline std::string Base64Encode(const std::vector<uint8_t>& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]), bytes.data(), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(length));
  return out;
}

inline std::vector<uint8_t> Sha256(const std::string& message) {
  std::vector<uint8_t> digest(SHA256_DIGEST_LENGTH);
  SHA256(reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest.data());
  return digest;
}

// EMSA-PKCS1-v1_5 over SHA-256 for a key of keyBytes: what the key object hands to the request.
inline std::vector<uint8_t> Pkcs1Block(const std::string& message, size_t keyBytes) {
  static const uint8_t kDigestInfo[] = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                        0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
  std::vector<uint8_t> digest = Sha256(message);
  std::vector<uint8_t> block = {0x00, 0x01};
  block.insert(block.end(), keyBytes - sizeof(kDigestInfo) - digest.size() - 3, 0xFF);
  block.push_back(0x00);
  block.insert(block.end(), kDigestInfo, kDigestInfo + sizeof(kDigestInfo));
  block.insert(block.end(), digest.begin(), digest.end());
  return block;
}

inline bool VerifySha256(const std::string& publicKeyPem, const std::string& message, const uint8_t* signature,
                         size_t length) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(publicKeyPem.data(), static_cast<int>(publicKeyPem.size())), BIO_free);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr),
                                                          EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
    return false;
  return EVP_DigestVerify(context.get(), signature, length, reinterpret_cast<const unsigned char*>(message.data()),
                          message.size()) == 1;
}

}  // namespace conextest
