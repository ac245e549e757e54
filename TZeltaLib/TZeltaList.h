// The framework's collections: TZeltaList (lock-guarded array of untyped pointers, the base of
// every typed list), TZeltaListParent (a list behind a virtual Clear), TZeltaMemoryList (owning
// list of byte buffers) and TZeltaMemoryListInfo (names and values, the multipart form).
#pragma once

#include <cstdint>

#include "TZeltaMemory.h"
#include "TZeltaMutex.h"

class TZeltaJSON;

// TZeltaList does not own its items: only Clear(true) frees them, and with free(), so they must
// come from malloc.
class TZeltaList {
 public:
  TZeltaList();
  ~TZeltaList();
  TZeltaList(const TZeltaList&) = delete;
  TZeltaList& operator=(const TZeltaList&) = delete;

  bool Add(void* item);
  bool Delete(uint64_t index);
  bool Delete(void* item);
  // Returns the index of the first match, or -1 when there is none.
  int32_t IndexOf(const void* item);
  void* GetItem(uint64_t index);
  // With freeItems every non-null item is released with free().
  bool Clear(bool freeItems);
  // Count reads count without taking the lock.
  uint64_t Count() const { return count; }

 private:
  void** items;
  TZeltaMutex lock;

 public:
  // count is public and is read directly by TZeltaListParent::Count.
  uint64_t count;
};

// TZeltaListParent wraps a TZeltaList behind a virtual Clear, so a derived list can release its
// items; the default Clear frees nothing.
class TZeltaListParent {
 public:
  virtual ~TZeltaListParent() = default;
  bool Add(void* item) { return List.Add(item); }
  bool Delete(void* item) { return List.Delete(item); }
  void* GetItem(uint64_t index) { return List.GetItem(index); }
  int32_t IndexOf(const void* item) { return List.IndexOf(item); }
  uint64_t Count() const { return List.count; }
  virtual void Clear() { List.Clear(false); }

 protected:
  TZeltaList List;
};

class TZeltaMemoryList {
 public:
  TZeltaMemoryList();
  ~TZeltaMemoryList();
  TZeltaMemoryList(const TZeltaMemoryList&) = delete;
  TZeltaMemoryList& operator=(const TZeltaMemoryList&) = delete;

  bool Add(const TZeltaMemory* buffer);
  bool Add(const char* text, int64_t length);
  bool AddToHex(const char* text);
  bool AddToHexAscii(const void* bytes, int64_t length, uint32_t lineEvery, bool prefixed);
  TZeltaMemory* GetItem(uint64_t index);
  bool DeleteItem(uint64_t index);
  bool Resize(uint64_t count);
  // Clearing is a resize to zero entries.
  bool Clear() { return Resize(0); }
  uint64_t Count() const { return List.count; }

 private:
  bool AddOwned(TZeltaMemory* item);
  TZeltaList List;
};

// Descs and Values are filled side by side, so entry i of each belongs to the same field.
class TZeltaMemoryListInfo {
 public:
  bool Add(const char* name, const char* text);
  bool Add(const char* name, const TZeltaMemory* value);
  bool Add(const char* name, int8_t flag);
  bool Add(const char* name, uint16_t value, bool hex);
  bool Add(const char* name, uint32_t value, bool hex);
  bool AddToHexAscii(const char* name, const void* bytes, uint64_t length);
  bool AddToHexAscii(const char* name, const TZeltaMemory* value);

  bool Clear();
  // The count comes from Values alone.
  uint64_t Count() const { return Values.Count(); }
  const char* GetDesc(uint64_t index);
  const char* GetValue(uint64_t index);
  TZeltaMemory* GetValueMem(uint64_t index);
  bool ToJSON(TZeltaJSON* json);

  TZeltaMemoryList Descs;
  TZeltaMemoryList Values;
};
