// The handle list: numbers from the CRC-16 of the address text, made unique and non-zero.
#include "TQVVarnHandleControlList.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "TZeltaCrypto.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"

TQVVarnHandleControlList::~TQVVarnHandleControlList() { Clear(); }

bool TQVVarnHandleControlList::Clear() {
  std::lock_guard<std::mutex> guard(IndexLock);
  Index.Clear();
  List.Clear(true);
  return true;
}

// Fails for a null out pointer, or when the CRC cannot be configured or computed. The mask keeps
// the low 16 bits of the result.
bool TQVVarnHandleControlList::HandleFromAddress(const void* internal, uint64_t* handle) {
  char text[40];
  int length = snprintf(text, sizeof(text), "%p", internal);
  if (length <= 0 || !handle) return false;
  TZeltaCrypto crc;
  if (!crc.Config(TCA_CRC16, static_cast<TZeltaCryptoAlgoritmSHA>(0)) ||
      !crc.Compute(reinterpret_cast<const uint8_t*>(text), static_cast<uint64_t>(length), TCM_ECB, nullptr, 0))
    return false;
  *handle = crc.GetResultInt32() & 0xFFFF;
  return true;
}

bool TQVVarnHandleControlList::Add(void* internal) {
  ZTRACE();
  if (!internal) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, HandleInternal=[%p]\n", internal);
    return false;
  }
  // The lock is held from the lookup through the insert, so two callers cannot take the same
  // number.
  std::lock_guard<std::mutex> guard(IndexLock);
  // A pointer already listed returns true and keeps its old number.
  if (Index.FindInternal(internal)) return true;
  uint64_t handle = 0;
  if (!HandleFromAddress(internal, &handle)) {
    ZLOG(ZLVL_ERROR, "Falha ao calcular o handle, HandleInternal=[%p]\n", internal);
    return false;
  }
  // Two addresses may share a CRC: the next free number keeps every handle unique, and 0 is
  // never given because Cryptoki reserves it for "no handle".
  uint32_t tries = 0;
  // Example: a CRC of 0xFFFF already held by another entry moves on to 0, which is skipped, and
  // then to 1. After 0x10000 tries every number has been found taken, so the add fails.
  while (handle == 0 || Index.FindHandle(handle)) {
    if (++tries > 0x10000) {
      ZLOG(ZLVL_ERROR, "Nenhum handle livre, Count=[%llu]\n", static_cast<unsigned long long>(Count()));
      return false;
    }
    handle = (handle + 1) & 0xFFFF;
  }
  auto* entry = static_cast<TQVVarnHandleControl*>(malloc(sizeof(TQVVarnHandleControl)));
  if (!entry) return false;
  entry->handle = handle;
  entry->internal = internal;
  // The entry goes into the index first, then the list. If the list append fails, it is taken out
  // of the index again, so both always hold the same entries.
  if (!Index.Insert(entry)) {
    free(entry);
    return false;
  }
  if (!List.Add(entry)) {
    Index.Remove(entry);
    free(entry);
    return false;
  }
  return true;
}

bool TQVVarnHandleControlList::SetHandle(const void* internal, uint64_t* handle) {
  TQVVarnHandleControl* entry = nullptr;
  // Find takes IndexLock itself, so this method does not lock.
  if (!handle || !Find(internal, &entry)) {
    ZLOG(ZLVL_ERROR, "SetHandle: Falha ao encontrar o HandleInternal\n");
    return false;
  }
  *handle = entry->handle;
  ZLOG(ZLVL_TRACE, "SetHandle: HandleInternal=[%p] HandlePKCS11=[0x%04X]\n", internal,
       static_cast<unsigned>(entry->handle));
  return true;
}

bool TQVVarnHandleControlList::Find(const void* internal, TQVVarnHandleControl** entry) {
  std::lock_guard<std::mutex> guard(IndexLock);
  TQVVarnHandleControl* item = Index.FindInternal(internal);
  if (item && entry) *entry = item;
  return item != nullptr;
}

bool TQVVarnHandleControlList::Find(uint64_t handle, TQVVarnHandleControl** entry) {
  std::lock_guard<std::mutex> guard(IndexLock);
  TQVVarnHandleControl* item = Index.FindHandle(handle);
  if (item && entry) *entry = item;
  return item != nullptr;
}

bool TQVVarnHandleControlList::Delete(uint64_t handle) {
  std::lock_guard<std::mutex> guard(IndexLock);
  return Drop(Index.FindHandle(handle));
}

bool TQVVarnHandleControlList::Delete(const void* internal) {
  std::lock_guard<std::mutex> guard(IndexLock);
  return Drop(Index.FindInternal(internal));
}

bool TQVVarnHandleControlList::Drop(TQVVarnHandleControl* entry) {
  // An entry the list does not hold is left alone and reported as false, so the index and the list
  // stay in step.
  if (!entry || !List.Delete(static_cast<void*>(entry))) return false;
  Index.Remove(entry);
  free(entry);
  return true;
}

// Indexes run in creation order, so walking 0 to Count()-1 visits the objects in the order they
// were added.
void* TQVVarnHandleControlList::GetItemHandle(uint64_t index) {
  if (index >= List.Count()) return nullptr;
  auto* item = static_cast<TQVVarnHandleControl*>(List.GetItem(index));
  return item ? item->internal : nullptr;
}
