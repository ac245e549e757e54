// TQVVarnHandleControlList: the Cryptoki handle numbers of the module's sessions and objects and
// the internal objects they stand for. A number starts from the CRC-16 of the object's address
// text ("%p"), so it stays the same while the object lives; when that number is 0 or already
// given in the list, the next free one is taken, so numbers are unique in a list and never 0.
// Lookups go through an index by pointer and by number, so they cost the same for any count.
#pragma once

#include <cstdint>
#include <mutex>

#include "TQVVarnHandleControlListIndex.h"
#include "TZeltaList.h"

struct TQVVarnHandleControl {
  uint64_t handle;  // 16-bit number
  void* internal;   // not owned
};

class TQVVarnHandleControlList {
 public:
  TQVVarnHandleControlList() = default;
  ~TQVVarnHandleControlList();
  TQVVarnHandleControlList(const TQVVarnHandleControlList&) = delete;
  TQVVarnHandleControlList& operator=(const TQVVarnHandleControlList&) = delete;

  // Frees every entry (the internal objects are not touched). Always true.
  bool Clear();
  // A new entry for the pointer; a pointer already listed keeps its entry and number. False for a
  // null pointer, when the number cannot be computed, when all numbers are taken or the append fails.
  bool Add(void* internal);
  // The number of the pointer's entry; false (out value untouched) when it has none.
  bool SetHandle(const void* internal, uint64_t* handle);
  bool Find(const void* internal, TQVVarnHandleControl** entry = nullptr);
  bool Find(uint64_t handle, TQVVarnHandleControl** entry = nullptr);
  bool Delete(uint64_t handle);
  bool Delete(const void* internal);
  // The internal pointer at the index, null out of range.
  void* GetItemHandle(uint64_t index);
  uint64_t Count() const { return List.Count(); }

  // The preferred number of an address: the low 16 bits of the CRC-16 of its "%p" text.
  static bool HandleFromAddress(const void* internal, uint64_t* handle);

 private:
  // Takes the entry out of the list and the index and frees it; the caller holds IndexLock.
  bool Drop(TQVVarnHandleControl* entry);

  TZeltaList List;  // creation order
  TQVVarnHandleIndex Index;
  std::mutex IndexLock;  // the index changes under it; List keeps its own lock
};
