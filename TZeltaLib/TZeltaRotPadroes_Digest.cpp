// The run-time record's digests: Base64 and MD5 of a buffer, and the machine identifier
// (MD5, CRC-32 and SHA-256 of the host, disk and processor identity, cached once computed).
#include <initializer_list>
#include <mutex>

#include "TZeltaCrypto.h"
#include "TZeltaDebug.h"
#include "TZeltaRotPadroes.h"

namespace {

// Config, Add, Compute on one algorithm; the output's content is replaced on success.
bool DigestBuffer(TZeltaMemory* dataInput, TZeltaMemory* dataOutput, bool base64, uint8_t direction) {
  if (dataInput == nullptr || dataOutput == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, DataInput=[%p] DataOutput=[%p]\n", static_cast<void*>(dataInput),
         static_cast<void*>(dataOutput));
    return false;
  }
  TZeltaCrypto crypto;
  const bool configured = base64 ? crypto.Config(TCA_Base64, static_cast<int8_t>(direction))
                                 : crypto.Config(TCA_MD5, static_cast<TZeltaCryptoAlgoritmSHA>(0));
  if (!configured) {
    ZLOG(ZLVL_ERROR, "Falha na ZeltaCrypto.Config no TCA_BASE64\n");
    return false;
  }
  if (!crypto.Add(dataInput)) {
    ZLOG(ZLVL_ERROR, "Falha na ZeltaCrypto.Add no TCA_BASE64\n");
    return false;
  }
  if (!crypto.Compute(0)) {
    ZLOG(ZLVL_ERROR, "Falha na ZeltaCrypto.Compute no TCA_BASE64\n");
    return false;
  }
  dataOutput->Clear();
  return dataOutput->Add(&crypto.DataResult);
}

// One raw digest of the identity text into the cache buffer.
bool DigestInto(const TZeltaMemory& identity, TZeltaCryptoAlgoritm algoritm, TZeltaCryptoAlgoritmSHA sha,
                TZeltaMemory* cache) {
  TZeltaCrypto crypto;
  if (!crypto.Config(algoritm, sha) || !crypto.Compute(identity.FileData, identity.Count(), 0, nullptr, 0)) {
    return false;
  }
  cache->Clear();
  return cache->Add(&crypto.DataResult);
}

}  // namespace

bool TZeltaRotPadroes::ComputeBase64(TZeltaMemory* dataInput, TZeltaMemory* dataOutput, uint8_t direction) {
  ZTRACE();
  return DigestBuffer(dataInput, dataOutput, true, direction);
}

bool TZeltaRotPadroes::ComputeMD5(TZeltaMemory* dataInput, TZeltaMemory* dataOutput) {
  ZTRACE();
  return DigestBuffer(dataInput, dataOutput, false, 0);
}

bool TZeltaRotPadroes::myPC_UniqueQVID(uint32_t algoritm, bool withUserName, TZeltaMemory* result) {
  ZTRACE();
  // Two first callers at once would fill the same cache buffers: one fills, the other waits.
  // Static storage, constant-initialised: nothing is lost when the PKCS#11 module is unloaded.
  static std::mutex cacheLock;
  std::lock_guard<std::mutex> hold(cacheLock);
  if (!UniqueQVIDComputed) {
    TZeltaDiskInfo disk{};
    TZeltaCPUInfo cpu{};
    if (!myPC_GetDiskInfo(0, &disk)) {
      ZLOG(ZLVL_ERROR, "Falha no myPC_GetDiskInfo\n");
      return false;
    }
    if (!myPC_GetCPUInfo(1, &cpu)) {
      ZLOG(ZLVL_ERROR, "Falha no myPC_GetCPUInfo\n");
      return false;
    }
    TZeltaMemory machine, withUser;
    const char* host = myPC_HostName();
    const char* user = myPC_UserName();
    for (TZeltaMemory* text : {&machine, &withUser}) {
      text->Add(host ? host : "");
      if (text == &withUser) text->Add(user ? user : "");
      text->Add(disk.DiskProductId);
      text->Add(disk.DiskVendorId);
      text->Add(disk.DiskSerialNumber);
      text->Add(cpu.CPU_Name);
      text->Add(cpu.CPU_Identifier);
    }
    const bool ok = DigestInto(machine, TCA_MD5, 0, &UniqueQVID_MD5) &&
                    DigestInto(machine, TCA_CRC32, 0, &UniqueQVID_CRC32) &&
                    DigestInto(machine, TCA_SHA, TCA_SHA256, &UniqueQVID_SHA256) &&
                    DigestInto(withUser, TCA_MD5, 0, &UniqueQVID_MD5_User) &&
                    DigestInto(withUser, TCA_CRC32, 0, &UniqueQVID_CRC32_User) &&
                    DigestInto(withUser, TCA_SHA, TCA_SHA256, &UniqueQVID_SHA256_User);
    if (!ok) return false;
    UniqueQVIDComputed = 1;
  }
  const TZeltaMemory* digest = nullptr;
  switch (algoritm) {
    case TCA_MD5: digest = withUserName ? &UniqueQVID_MD5_User : &UniqueQVID_MD5; break;
    case TCA_CRC32: digest = withUserName ? &UniqueQVID_CRC32_User : &UniqueQVID_CRC32; break;
    case TCA_SHA: digest = withUserName ? &UniqueQVID_SHA256_User : &UniqueQVID_SHA256; break;
    default:
      ZLOG(ZLVL_ERROR, "ZeltaCryptoAlgoritm=[0x%X] não implemetnado no QVID\n", algoritm);
      return false;
  }
  if (result == nullptr) return true;
  result->Clear();
  return result->Add(digest);
}
