// The handle list's lookup tables: open addressing with linear probing. The load stays at most one
// half, so a probe ends on an empty slot after a few steps; removal shifts the following run back
// instead of leaving markers, so lookups never slow down after many removals.
#include "TQVVarnHandleControlListIndex.h"

#include <cstdlib>

#include "TQVVarnHandleControlList.h"

namespace {

enum : uint64_t { kFirstCapacity = 16 };
enum KeyKind { KEY_INTERNAL, KEY_HANDLE };

uint64_t Mix(uint64_t key) {
  key ^= key >> 33;
  key *= 0xFF51AFD7ED558CCDull;
  key ^= key >> 33;
  return key;
}

uint64_t KeyOf(const TQVVarnHandleControl* entry, KeyKind kind) {
  return kind == KEY_INTERNAL ? static_cast<uint64_t>(reinterpret_cast<uintptr_t>(entry->internal)) : entry->handle;
}

uint64_t Home(uint64_t key, uint64_t mask) { return Mix(key) & mask; }

// The slot of the key, or the empty slot where it would go.
uint64_t Probe(const TQVVarnHandleIndex::Table& table, uint64_t key, KeyKind kind) {
  uint64_t slot = Home(key, table.mask);
  while (table.slots[slot] && KeyOf(table.slots[slot], kind) != key) slot = (slot + 1) & table.mask;
  return slot;
}

TQVVarnHandleControl* Lookup(const TQVVarnHandleIndex::Table& table, uint64_t key, KeyKind kind) {
  if (!table.slots) return nullptr;
  return table.slots[Probe(table, key, kind)];
}

// Room for one more entry at a load of at most one half.
bool Reserve(TQVVarnHandleIndex::Table* table, KeyKind kind) {
  uint64_t capacity = table->slots ? table->mask + 1 : 0;
  if ((table->used + 1) * 2 <= capacity) return true;
  uint64_t grown = capacity ? capacity * 2 : kFirstCapacity;
  auto* slots = static_cast<TQVVarnHandleControl**>(calloc(grown, sizeof(TQVVarnHandleControl*)));
  if (!slots) return false;
  TQVVarnHandleIndex::Table next;
  next.slots = slots;
  next.mask = grown - 1;
  for (uint64_t i = 0; i < capacity; ++i) {
    TQVVarnHandleControl* entry = table->slots[i];
    if (entry) next.slots[Probe(next, KeyOf(entry, kind), kind)] = entry;
  }
  next.used = table->used;
  free(table->slots);
  *table = next;
  return true;
}

bool Erase(TQVVarnHandleIndex::Table* table, const TQVVarnHandleControl* entry, KeyKind kind) {
  if (!table->slots) return false;
  uint64_t hole = Probe(*table, KeyOf(entry, kind), kind);
  if (table->slots[hole] != entry) return false;
  // Every entry of the run after the hole whose home is not cyclically in (hole, here] moves back.
  for (uint64_t here = (hole + 1) & table->mask; table->slots[here]; here = (here + 1) & table->mask) {
    uint64_t home = Home(KeyOf(table->slots[here], kind), table->mask);
    bool stays = hole <= here ? (hole < home && home <= here) : (hole < home || home <= here);
    if (stays) continue;
    table->slots[hole] = table->slots[here];
    hole = here;
  }
  table->slots[hole] = nullptr;
  --table->used;
  return true;
}

void Release(TQVVarnHandleIndex::Table* table) {
  free(table->slots);
  *table = TQVVarnHandleIndex::Table();
}

}  // namespace

bool TQVVarnHandleIndex::Insert(TQVVarnHandleControl* entry) {
  if (!entry || FindInternal(entry->internal) || FindHandle(entry->handle)) return false;
  if (!Reserve(&ByInternal, KEY_INTERNAL) || !Reserve(&ByHandle, KEY_HANDLE)) return false;
  ByInternal.slots[Probe(ByInternal, KeyOf(entry, KEY_INTERNAL), KEY_INTERNAL)] = entry;
  ++ByInternal.used;
  ByHandle.slots[Probe(ByHandle, KeyOf(entry, KEY_HANDLE), KEY_HANDLE)] = entry;
  ++ByHandle.used;
  return true;
}

bool TQVVarnHandleIndex::Remove(TQVVarnHandleControl* entry) {
  if (!entry) return false;
  bool byInternal = Erase(&ByInternal, entry, KEY_INTERNAL);
  bool byHandle = Erase(&ByHandle, entry, KEY_HANDLE);
  return byInternal && byHandle;
}

TQVVarnHandleControl* TQVVarnHandleIndex::FindInternal(const void* internal) const {
  return Lookup(ByInternal, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(internal)), KEY_INTERNAL);
}

TQVVarnHandleControl* TQVVarnHandleIndex::FindHandle(uint64_t handle) const {
  return Lookup(ByHandle, handle, KEY_HANDLE);
}

void TQVVarnHandleIndex::Clear() {
  Release(&ByInternal);
  Release(&ByHandle);
}
