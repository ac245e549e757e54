// TZeltaMemoryList (owning list of byte buffers) and TZeltaMemoryListInfo (names and values).
// TZeltaMemoryListInfo::ToJSON lives with the JSON document.
#include <cstdio>
#include <cstring>
#include <new>

#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaList.h"

// ---- TZeltaMemoryList ----

TZeltaMemoryList::TZeltaMemoryList() { ZTRACE(); }

// Resize(0) removes the items from the last index down through DeleteItem, so each buffer is
// cleared and deleted before the list itself goes away.
TZeltaMemoryList::~TZeltaMemoryList() {
  ZTRACE();
  Resize(0);
}

// Takes ownership of item in every case. If the list refuses it, the item is deleted here, so a
// caller must not use the pointer after a false return.
bool TZeltaMemoryList::AddOwned(TZeltaMemory* item) {
  if (List.Add(item)) return true;
  delete item;
  return false;
}

// Stores a new copy of the buffer's content and not the pointer, so the caller keeps ownership of
// buffer. A source with no content gives an empty item and does not fail.
bool TZeltaMemoryList::Add(const TZeltaMemory* buffer) {
  ZTRACE();
  if (buffer == nullptr) return false;
  TZeltaMemory* item = new (std::nothrow) TZeltaMemory();
  if (item == nullptr) return false;
  if (buffer->LenFileData > 0 && !item->Add(buffer)) {
    delete item;
    return false;
  }
  return AddOwned(item);
}

bool TZeltaMemoryList::Add(const char* text, int64_t length) {
  if (text == nullptr) return false;
  // A negative length means the text runs to its NUL. For example, Add("abc", -1) stores 3 bytes
  // and Add("abc", 2) stores "ab".
  uint64_t n = length < 0 ? strlen(text) : static_cast<uint64_t>(length);
  TZeltaMemory* item = new (std::nothrow) TZeltaMemory();
  if (item == nullptr) return false;
  if (!item->Add(text, n)) {
    delete item;
    return false;
  }
  return AddOwned(item);
}

bool TZeltaMemoryList::AddToHex(const char* text) {
  if (text == nullptr) return false;
  TZeltaMemory* item = new (std::nothrow) TZeltaMemory();
  if (item == nullptr) return false;
  // Text that is not hex gives an empty item rather than a partial one.
  if (!item->AddToHex(text)) item->Clear();
  return AddOwned(item);
}

// The line and prefix arguments are ignored: items are always plain upper-case hex with no
// separators. Zero bytes (length 0, or an empty text with a negative length) store an empty item.
bool TZeltaMemoryList::AddToHexAscii(const void* bytes, int64_t length, uint32_t /*lineEvery*/,
                                     bool /*prefixed*/) {
  if (bytes == nullptr) return false;
  uint64_t n = length < 0 ? strlen(static_cast<const char*>(bytes)) : static_cast<uint64_t>(length);
  TZeltaMemory* item = new (std::nothrow) TZeltaMemory();
  if (item == nullptr) return false;
  if (!item->AddToHexAscii(bytes, n, 0, false)) {
    delete item;
    return false;
  }
  return AddOwned(item);
}

// The pointer stays owned by the list and is valid only until that index is deleted or the list is
// resized.
TZeltaMemory* TZeltaMemoryList::GetItem(uint64_t index) {
  ZTRACE();
  ZLOG(ZLVL_TRACE_SMALL, "<%s Index=[%d]>\n", __func__, static_cast<int>(index));
  TZeltaMemory* item = static_cast<TZeltaMemory*>(List.GetItem(index));
  ZLOG(ZLVL_TRACE_SMALL, "</%s result=[%p]>\n", __func__, static_cast<void*>(item));
  return item;
}

bool TZeltaMemoryList::DeleteItem(uint64_t index) {
  ZTRACE();
  ZLOG(ZLVL_TRACE_SMALL, "<%s Index=[%d]>\n", __func__, static_cast<int>(index));
  TZeltaMemory* item = static_cast<TZeltaMemory*>(List.GetItem(index));
  // The buffer is freed only after the list has dropped it, so the list never keeps a pointer to a
  // deleted buffer. An index with no item returns false.
  bool result = item != nullptr && List.Delete(index);
  if (result) {
    item->Clear();
    delete item;
  }
  ZLOG(ZLVL_TRACE_SMALL, "</%s result=[%d]>\n", __func__, result ? 1 : 0);
  return result;
}

// Shrinks by deleting from the end and grows by adding empty buffers. For example, going from 5 to
// 2 deletes indexes 4, 3 and 2. Each loop stops at its first failure, and the result is true only
// when the count was reached.
bool TZeltaMemoryList::Resize(uint64_t newCount) {
  ZLOG(ZLVL_TRACE_SMALL, "<%s SetMaxIndex=[%d]>\n", __func__, static_cast<int>(newCount));
  while (List.count > newCount) {
    if (!DeleteItem(List.count - 1)) break;
  }
  while (List.count < newCount) {
    TZeltaMemory* item = new (std::nothrow) TZeltaMemory();
    if (item == nullptr || !AddOwned(item)) break;
  }
  bool result = List.count == newCount;
  ZLOG(ZLVL_TRACE_SMALL, "</%s result=[%d]>\n", __func__, result ? 1 : 0);
  return result;
}

// ---- TZeltaMemoryListInfo ----

namespace {

// A buffer without a data block reads as "", so the callers below can always pass a text on.
const char* TextOf(const TZeltaMemory* buffer) {
  return buffer->FileData != nullptr ? reinterpret_cast<const char*>(buffer->FileData) : "";
}

// Upper-case hex of the bytes, least significant first as they lie in memory.
void BytesToHex(const void* bytes, size_t length, char* out) {
  // out must hold 2 * length + 1 characters. On a little-endian host the uint16_t value 0x1234
  // lies as bytes 34 12 and gives "3412".
  static const char digits[] = "0123456789ABCDEF";
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < length; ++i) {
    out[2 * i] = digits[p[i] >> 4];
    out[2 * i + 1] = digits[p[i] & 0x0F];
  }
  out[2 * length] = '\0';
}

}  // namespace

// Every entry is a name and a value: the name is dropped again when the value cannot be stored,
// so both lists keep the same length.
static bool AddPair(TZeltaMemoryList& descs, TZeltaMemoryList& values, const char* name, const char* value) {
  if (!descs.Add(name, -1)) return false;
  if (values.Add(value, -1)) return true;
  // The name just added is the last item, so removing it puts the name list back to its previous
  // length.
  descs.DeleteItem(descs.Count() - 1);
  return false;
}

bool TZeltaMemoryListInfo::Add(const char* name, const char* text) {
  if (name == nullptr) return false;
  // A null value is stored as an empty text, so the name is still kept.
  return AddPair(Descs, Values, name, text != nullptr ? text : "");
}

bool TZeltaMemoryListInfo::Add(const char* name, const TZeltaMemory* value) {
  if (name == nullptr || value == nullptr) return false;
  return AddPair(Descs, Values, name, TextOf(value));
}

bool TZeltaMemoryListInfo::Add(const char* name, int8_t flag) {
  if (name == nullptr) return false;
  // Any nonzero flag gives the first text.
  return AddPair(Descs, Values, name, flag ? "Sim" : "Não");
}

bool TZeltaMemoryListInfo::Add(const char* name, uint16_t value, bool hex) {
  if (name == nullptr) return false;
  // Sixteen bytes are enough: hex needs 4 digits plus the NUL, and decimal needs at most 5 digits
  // plus the NUL.
  char text[16];
  if (hex) {
    BytesToHex(&value, sizeof(value), text);
  } else {
    snprintf(text, sizeof(text), "%u", static_cast<unsigned>(value));
  }
  return AddPair(Descs, Values, name, text);
}

bool TZeltaMemoryListInfo::Add(const char* name, uint32_t value, bool hex) {
  if (name == nullptr) return false;
  // Hex needs 8 digits plus the NUL, and decimal needs at most 10 digits plus the NUL. Both fit in
  // 16 bytes.
  char text[16];
  if (hex) {
    BytesToHex(&value, sizeof(value), text);
  } else {
    snprintf(text, sizeof(text), "%u", value);
  }
  return AddPair(Descs, Values, name, text);
}

bool TZeltaMemoryListInfo::AddToHexAscii(const char* name, const void* bytes, uint64_t length) {
  if (name == nullptr) return false;
  TZeltaMemory hexText;
  // Null or empty bytes still store the name with an empty value. Only a failed conversion drops
  // the whole entry.
  if (bytes != nullptr && length > 0 && !hexText.AddToHexAscii(bytes, length, 0, false)) return false;
  return AddPair(Descs, Values, name, TextOf(&hexText));
}

bool TZeltaMemoryListInfo::AddToHexAscii(const char* name, const TZeltaMemory* value) {
  if (name == nullptr || value == nullptr) return false;
  // A buffer without a data block is passed with length 0 and gets an empty value.
  return AddToHexAscii(name, value->FileData, value->FileData != nullptr ? value->LenFileData : 0);
}

bool TZeltaMemoryListInfo::Clear() {
  // Both lists are emptied even when the first resize fails. The result is true only when both
  // reach zero.
  bool descs = Descs.Resize(0);
  bool values = Values.Resize(0);
  return descs && values;
}

const char* TZeltaMemoryListInfo::GetDesc(uint64_t index) {
  TZeltaMemory* item = Descs.GetItem(index);
  // Null when the list has no item at index. An existing but empty item reads as "".
  return item != nullptr ? TextOf(item) : nullptr;
}

const char* TZeltaMemoryListInfo::GetValue(uint64_t index) {
  TZeltaMemory* item = Values.GetItem(index);
  return item != nullptr ? TextOf(item) : nullptr;
}

// The returned buffer is still owned by the value list.
TZeltaMemory* TZeltaMemoryListInfo::GetValueMem(uint64_t index) { return Values.GetItem(index); }
