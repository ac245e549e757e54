// TZeltaList: a lock-guarded array of untyped pointers, resized to the exact count on every change.
#include "TZeltaList.h"

#include <cstdlib>
#include <cstring>

TZeltaList::TZeltaList() : items(nullptr), count(0) {}

TZeltaList::~TZeltaList() { Clear(false); }

// The array grows by exactly one slot; if realloc fails, the list keeps its old block and count.
bool TZeltaList::Add(void* item) {
  TZeltaMutexGuard guard(lock);
  void** grown = static_cast<void**>(realloc(items, (count + 1) * sizeof(void*)));
  if (grown == nullptr) return false;
  items = grown;
  items[count] = item;
  ++count;
  return true;
}

bool TZeltaList::Delete(uint64_t index) {
  TZeltaMutexGuard guard(lock);
  if (items == nullptr || index >= count) return false;
  // Later pointers shift down one place, so every index past the deleted one drops by one.
  memmove(&items[index], &items[index + 1], (count - index - 1) * sizeof(void*));
  --count;
  if (count == 0) {
    free(items);
    items = nullptr;
  } else {
    // A failed shrink keeps the larger block, which is still valid.
    void** shrunk = static_cast<void**>(realloc(items, count * sizeof(void*)));
    if (shrunk != nullptr) items = shrunk;
  }
  return true;
}

// Removes only the first occurrence when the same pointer is stored more than once.
bool TZeltaList::Delete(void* item) {
  TZeltaMutexGuard guard(lock);
  int32_t index = IndexOf(item);
  if (index < 0) return false;
  return Delete(static_cast<uint64_t>(index));
}

// A null item is never found, so null entries cannot be removed by pointer.
int32_t TZeltaList::IndexOf(const void* item) {
  TZeltaMutexGuard guard(lock);
  if (item == nullptr || items == nullptr) return -1;
  for (uint64_t i = 0; i < count; ++i) {
    if (items[i] == item) return static_cast<int32_t>(i);
  }
  return -1;
}

void* TZeltaList::GetItem(uint64_t index) {
  TZeltaMutexGuard guard(lock);
  if (items == nullptr || index >= count) return nullptr;
  return items[index];
}

// Clear(true) on an empty list returns false, yet the list is still reset; Clear(false) leaves the
// items to their owners.
bool TZeltaList::Clear(bool freeItems) {
  TZeltaMutexGuard guard(lock);
  bool result = true;
  if (freeItems) {
    if (items == nullptr) {
      result = false;
    } else {
      for (uint64_t i = 0; i < count; ++i) {
        if (items[i] != nullptr) {
          free(items[i]);
          items[i] = nullptr;
        }
      }
    }
  }
  count = 0;
  free(items);
  items = nullptr;
  return result;
}
