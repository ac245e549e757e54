// A node of the INI tree: its children in insertion order, found by name through a scan while
// there are few and through the index beyond that. Entries appended by the reader are merged at
// the first use of the node (Settle), so reading a section nobody looks into costs no lookups.
#include <cstdlib>
#include <cstring>
#include <new>

#include "TZeltaDebug.h"
#include "TZeltaFileIni.h"

namespace {

// Up to this many children a scan costs less than the index.
const uint64_t kScanLimit = 8;

}  // namespace

// The arena must outlive this node: every text and section node the node keeps comes from it.
TZeltaFileIniGroup::TZeltaFileIniGroup(TZeltaFileIniArena* arena) : Arena(arena) {}

TZeltaFileIniGroup::~TZeltaFileIniGroup() { Clear(); }

// Section nodes were built in arena memory with placement new, so only their destructors run here
// (releasing their child arrays and indexes); the arena wipes and frees the bytes later.
void TZeltaFileIniGroup::Clear() {
  // Texts and section nodes live in the arena, which wipes and releases them with the tree.
  for (uint64_t i = 0; i < ItemCount; ++i)
    if (Items[i].Group) Items[i].Group->~TZeltaFileIniGroup();
  free(Items);
  Items = nullptr;
  ItemCount = 0;
  ItemCapacity = 0;
  Settled = 0;
  Index.Clear();
}

// A copy is NUL-terminated so its Data can serve as a C string; a length of UINT64_MAX is refused
// because length + 1 would wrap to 0.
bool TZeltaFileIniGroup::Store(TZeltaFileIniText* text, const char* bytes, uint64_t length) {
  char* copy = length < UINT64_MAX ? static_cast<char*>(Arena->Allocate(length + 1)) : nullptr;
  if (!copy) return false;
  if (length > 0) memcpy(copy, bytes, length);
  copy[length] = '\0';
  text->Data = copy;
  text->Length = length;
  return true;
}

// Capacity grows 4, 8, 16, … through realloc, which may move the array, so item pointers taken
// earlier become stale; on failure Items is left as it was.
TZeltaFileIniItem* TZeltaFileIniGroup::Append(const TZeltaFileIniItem& item) {
  if (ItemCount == ItemCapacity) {
    uint64_t capacity = ItemCapacity ? ItemCapacity * 2 : 4;
    auto* grown = static_cast<TZeltaFileIniItem*>(realloc(Items, capacity * sizeof(TZeltaFileIniItem)));
    if (!grown) return nullptr;
    Items = grown;
    ItemCapacity = capacity;
  }
  Items[ItemCount] = item;
  return &Items[ItemCount++];
}

// Only Items[0, Settled) are searched: by the index when active, else by a scan; the result is a
// position, or -1.
int64_t TZeltaFileIniGroup::FindSettled(const char* name, uint64_t nameLength, uint32_t hash) const {
  if (Index.Active()) return Index.Find(Items, name, nameLength, hash);
  for (uint64_t i = 0; i < Settled; ++i)
    if (TZeltaFileIniIndex::SameName(Items[i].Name.Data, Items[i].Name.Length, name, nameLength))
      return static_cast<int64_t>(i);
  return -1;
}

// The merge compacts in place: read runs ahead and Settled is the write position, never past read,
// so no unread entry is overwritten. Example: A, B, a read in order leaves A (named "a", with a's
// value) and B, and ItemCount becomes 2.
void TZeltaFileIniGroup::Settle() {
  for (uint64_t read = Settled; read < ItemCount; ++read) {
    TZeltaFileIniItem item = Items[read];
    uint32_t hash = TZeltaFileIniIndex::HashUpper(item.Name.Data, item.Name.Length);
    int64_t found = FindSettled(item.Name.Data, item.Name.Length, hash);
    if (found >= 0) {
      // A repeated name: the first keeps its place, with the later name and value.
      Items[found].Name = item.Name;
      Items[found].Value = item.Value;
      continue;
    }
    Items[Settled] = item;
    // Reaching the ninth distinct child (Settled 8), the eight before it are indexed first; the
    // insert below then adds this one.
    if (!Index.Active() && Settled + 1 > kScanLimit) {
      for (uint64_t p = 0; p < Settled; ++p) {
        if (!Index.Insert(p, TZeltaFileIniIndex::HashUpper(Items[p].Name.Data, Items[p].Name.Length))) {
          Index.Clear();
          break;
        }
      }
    }
    // Without memory for the index the node goes back to scanning: slower, still right.
    if (Index.Active() && !Index.Insert(Settled, hash)) Index.Clear();
    ++Settled;
  }
  // Drops the tail slots left by merged repeats.
  ItemCount = Settled;
}

TZeltaFileIniItem* TZeltaFileIniGroup::Find(const char* name) {
  if (!name) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, NameSearch=[%p]\n", static_cast<const void*>(name));
    return nullptr;
  }
  return Find(name, strlen(name));
}

TZeltaFileIniItem* TZeltaFileIniGroup::Find(const char* name, uint64_t nameLength) {
  if (!name) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, NameSearch=[%p]\n", static_cast<const void*>(name));
    return nullptr;
  }
  // Entries appended by the reader must be merged before a lookup, or a repeated name could be
  // missed or found twice.
  Settle();
  // The copies for the log are only built when that level is on.
  if (_QVDEBUG && _QVDEBUG->CheckLvl(ZLVL_DETAIL)) {
    TZeltaMemory search, upper;
    search.Add(name, nameLength);
    upper.Add(name, nameLength);
    upper.ToUpper();
    ZLOG(ZLVL_DETAIL, "NameSearch=[%s] NameUpperSearch=[%s] List.Count=[%d]\n", search.Text(), upper.Text(),
         static_cast<int>(ItemCount));
  }
  int64_t found = FindSettled(name, nameLength, TZeltaFileIniIndex::HashUpper(name, nameLength));
  return found >= 0 ? &Items[found] : nullptr;
}

TZeltaFileIniItem* TZeltaFileIniGroup::Set(const char* name, const char* value) {
  if (!name) return nullptr;
  return Set(name, strlen(name), value, value ? strlen(value) : 0);
}

TZeltaFileIniItem* TZeltaFileIniGroup::Set(const char* name, uint64_t nameLength, const char* value,
                                           uint64_t valueLength) {
  if (!name) return nullptr;
  TZeltaFileIniItem* item = Find(name, nameLength);
  // With a null value the old value is kept; a found name equal in bytes is not stored again,
  // while one differing only in case (e.g. "key" for "KEY") is.
  TZeltaFileIniText newName = item ? item->Name : TZeltaFileIniText{};
  TZeltaFileIniText newValue = item ? item->Value : TZeltaFileIniText{};
  bool sameName = item && item->Name.Length == nameLength && memcmp(item->Name.Data, name, nameLength) == 0;
  // A failed copy leaves the item unchanged; arena bytes already taken stay until the tree is
  // cleared.
  if ((!sameName && !Store(&newName, name, nameLength)) || (value && !Store(&newValue, value, valueLength)))
    return nullptr;
  if (!item) {
    item = Append(TZeltaFileIniItem{newName, newValue, nullptr});
    if (!item) return nullptr;
    // Find settled everything and found no match, so the new item stays last; Settle only indexes
    // it.
    Settle();
    return &Items[ItemCount - 1];
  }
  item->Name = newName;
  item->Value = newValue;
  return item;
}

TZeltaFileIniGroup* TZeltaFileIniGroup::SetSection(const char* name, uint64_t nameLength) {
  if (!name) return nullptr;
  TZeltaFileIniText stored;
  // The name is copied into the arena first, since the read form keeps the pointer it is given.
  if (!Store(&stored, name, nameLength)) return nullptr;
  return SetSectionRead(stored.Data, stored.Length);
}

TZeltaFileIniGroup* TZeltaFileIniGroup::SetSectionRead(const char* name, uint64_t nameLength) {
  TZeltaFileIniItem* item = Find(name, nameLength);
  // An existing section keeps its node and place and takes the new spelling.
  if (item && item->Group) {
    item->Name = TZeltaFileIniText{name, nameLength};
    return item->Group;
  }
  void* place = Arena->Allocate(sizeof(TZeltaFileIniGroup));
  if (!place) return nullptr;
  TZeltaFileIniGroup* group = new (place) TZeltaFileIniGroup(Arena);
  // A child of this name without a node gets one, keeping its place and value.
  if (item) {
    item->Name = TZeltaFileIniText{name, nameLength};
    item->Group = group;
    return group;
  }
  if (!Append(TZeltaFileIniItem{TZeltaFileIniText{name, nameLength}, TZeltaFileIniText{}, group})) {
    // The arena bytes are not returned; they are released with the tree.
    group->~TZeltaFileIniGroup();
    return nullptr;
  }
  Settle();
  return group;
}

// No lookup and no copy here: the texts already lie in the arena, and merging waits for Settle.
bool TZeltaFileIniGroup::AppendRead(const char* name, uint64_t nameLength, const char* value,
                                    uint64_t valueLength) {
  return Append(TZeltaFileIniItem{TZeltaFileIniText{name, nameLength}, TZeltaFileIniText{value, valueLength},
                                  nullptr}) != nullptr;
}

// Settle first, so repeats read by Decode are not counted.
uint64_t TZeltaFileIniGroup::Count() {
  Settle();
  return ItemCount;
}

// Settled first, so indexes match the merged order that Encode writes.
TZeltaFileIniItem* TZeltaFileIniGroup::GetItem(uint64_t index) {
  Settle();
  return index < ItemCount ? &Items[index] : nullptr;
}
