// The children of an INI node by upper-cased name, in an open-addressing table of positions:
// finding a section or an entry costs the same whatever the number of its siblings.
#pragma once

#include <cstdint>

struct TZeltaFileIniItem;

class TZeltaFileIniIndex {
 public:
  TZeltaFileIniIndex() = default;
  ~TZeltaFileIniIndex();
  TZeltaFileIniIndex(const TZeltaFileIniIndex&) = delete;
  TZeltaFileIniIndex& operator=(const TZeltaFileIniIndex&) = delete;

  // Hash of the name as it compares: the bytes upper-cased (ASCII).
  static uint32_t HashUpper(const char* name, uint64_t length);
  // Whether two names are equal once upper-cased.
  static bool SameName(const char* a, uint64_t aLength, const char* b, uint64_t bLength);

  bool Active() const { return Capacity != 0; }
  // The position in items of the child with that name; -1 when none.
  int64_t Find(const TZeltaFileIniItem* items, const char* name, uint64_t length, uint32_t hash) const;
  // Adds a position whose name is not in the table yet; false when the table cannot grow.
  bool Insert(uint64_t position, uint32_t hash);
  void Clear();

 private:
  struct Slot {
    uint32_t Hash;
    uint32_t Position;  // position + 1; 0: free
  };
  bool Grow();

  Slot* Slots = nullptr;
  uint64_t Capacity = 0;  // a power of two, or 0
  uint64_t Used = 0;
};
