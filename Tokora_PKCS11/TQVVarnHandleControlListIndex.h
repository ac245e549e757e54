// TQVVarnHandleIndex: the handle list's lookup tables, one keyed by internal pointer and one by
// handle number (open addressing, linear probing, deletion by backward shift). The tables hold
// the list's entries without owning them; their memory is freed with the index.
#pragma once

#include <cstdint>

struct TQVVarnHandleControl;

class TQVVarnHandleIndex {
 public:
  TQVVarnHandleIndex() = default;
  ~TQVVarnHandleIndex() { Clear(); }
  TQVVarnHandleIndex(const TQVVarnHandleIndex&) = delete;
  TQVVarnHandleIndex& operator=(const TQVVarnHandleIndex&) = delete;

  // Adds the entry under both keys; false when memory runs out (the index is left unchanged) or
  // either key is already there.
  bool Insert(TQVVarnHandleControl* entry);
  // Drops the entry from both tables; false when it was not in them.
  bool Remove(TQVVarnHandleControl* entry);
  TQVVarnHandleControl* FindInternal(const void* internal) const;
  TQVVarnHandleControl* FindHandle(uint64_t handle) const;
  void Clear();
  uint64_t Count() const { return ByInternal.used; }

  struct Table {
    TQVVarnHandleControl** slots = nullptr;
    uint64_t mask = 0;  // capacity - 1 (a power of two), 0 while there are no slots
    uint64_t used = 0;
  };

 private:
  Table ByInternal;
  Table ByHandle;
};
