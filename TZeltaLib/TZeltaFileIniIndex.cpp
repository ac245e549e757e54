// The open-addressing table of a node's children: linear probing, at most half full.
#include "TZeltaFileIniIndex.h"

#include <cstdlib>

#include "TZeltaFileIni.h"

namespace {

// Capacities stay powers of two, so masking with Capacity - 1 picks the slot.
const uint64_t kFirstCapacity = 32;

inline uint8_t UpperAscii(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 'a' + 'A') : c; }

}  // namespace

TZeltaFileIniIndex::~TZeltaFileIniIndex() { Clear(); }

uint32_t TZeltaFileIniIndex::HashUpper(const char* name, uint64_t length) {
  // FNV-1a, then a final mix: the table uses the low bits, which FNV alone leaves clustered for
  // names that differ only in their last digits.
  uint64_t hash = 14695981039346656037ull;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(name);
  for (uint64_t i = 0; i < length; ++i) {
    hash ^= UpperAscii(bytes[i]);
    hash *= 1099511628211ull;
  }
  // Folds the high bits into the low ones that select the slot.
  hash ^= hash >> 33;
  hash *= 0xff51afd7ed558ccdull;
  hash ^= hash >> 33;
  return static_cast<uint32_t>(hash);
}

// Only ASCII letters are folded; other bytes, including those above 127, must match exactly.
bool TZeltaFileIniIndex::SameName(const char* a, uint64_t aLength, const char* b, uint64_t bLength) {
  if (aLength != bLength) return false;
  const uint8_t* x = reinterpret_cast<const uint8_t*>(a);
  const uint8_t* y = reinterpret_cast<const uint8_t*>(b);
  for (uint64_t i = 0; i < aLength; ++i)
    if (x[i] != y[i] && UpperAscii(x[i]) != UpperAscii(y[i])) return false;
  return true;
}

int64_t TZeltaFileIniIndex::Find(const TZeltaFileIniItem* items, const char* name, uint64_t length,
                                 uint32_t hash) const {
  if (Capacity == 0) return -1;
  // The probe ends at the first empty slot; Insert keeps the table at most half full, so one
  // always exists.
  for (uint64_t i = hash & (Capacity - 1);; i = (i + 1) & (Capacity - 1)) {
    const Slot& slot = Slots[i];
    // Positions are stored plus one, so 0 marks an empty slot.
    if (slot.Position == 0) return -1;
    const TZeltaFileIniItem& item = items[slot.Position - 1];
    if (slot.Hash == hash && SameName(item.Name.Data, item.Name.Length, name, length))
      return static_cast<int64_t>(slot.Position - 1);
  }
}

bool TZeltaFileIniIndex::Insert(uint64_t position, uint32_t hash) {
  // position + 1 must still fit in the 32-bit slot.
  if (position >= UINT32_MAX) return false;
  // With capacity 32, the 17th insert gives (16 + 1) * 2 = 34 > 32, and the table doubles to 64.
  if ((Used + 1) * 2 > Capacity && !Grow()) return false;
  uint64_t i = hash & (Capacity - 1);
  while (Slots[i].Position != 0) i = (i + 1) & (Capacity - 1);
  Slots[i].Hash = hash;
  Slots[i].Position = static_cast<uint32_t>(position + 1);
  ++Used;
  return true;
}

bool TZeltaFileIniIndex::Grow() {
  uint64_t capacity = Capacity ? Capacity * 2 : kFirstCapacity;
  Slot* slots = static_cast<Slot*>(calloc(capacity, sizeof(Slot)));
  if (!slots) return false;
  // Slots are rehashed from their stored Hash, with no name read again.
  for (uint64_t s = 0; s < Capacity; ++s) {
    if (Slots[s].Position == 0) continue;
    uint64_t i = Slots[s].Hash & (capacity - 1);
    while (slots[i].Position != 0) i = (i + 1) & (capacity - 1);
    slots[i] = Slots[s];
  }
  free(Slots);
  Slots = slots;
  Capacity = capacity;
  return true;
}

// With Capacity 0, Find returns -1 and the next Insert makes a table of 32 slots.
void TZeltaFileIniIndex::Clear() {
  free(Slots);
  Slots = nullptr;
  Capacity = 0;
  Used = 0;
}
