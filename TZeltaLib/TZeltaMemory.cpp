// TZeltaMemory: life cycle, the data block, the length limit, appends, inserts, removals and
// whole-file load and save. Searches live in TZeltaMemory_Search.cpp, conversions in
// TZeltaMemory_Convert.cpp.
//
// Every length change builds a new block of exactly content + 1 bytes from pieces of the old
// block and the incoming bytes, then zeroes and frees the old one: no copy of a secret is ever
// left in memory handed back to the allocator (realloc would leave one).
#include "TZeltaMemory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "TZeltaCrypto.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaMemory_Internal.h"
#include "TZeltaRotPadroes.h"

namespace {

// Largest content whose block size (content + 1) is still representable.
constexpr uint64_t kMaxContent = UINT64_MAX - 1;

// One part of a content being built: bytes (null: zeros), optionally XORed with a cyclic key or
// taken in reverse order.
struct Piece {
  const uint8_t* Bytes;
  uint64_t Length;
  const uint8_t* Key;
  uint64_t KeyLength;
  bool Reverse;
};

Piece PlainPiece(const uint8_t* bytes, uint64_t length) { return Piece{bytes, length, nullptr, 0, false}; }

void CopyPiecePart(const Piece& piece, uint64_t from, uint64_t count, uint8_t* out) {
  if (!piece.Bytes) {
    memset(out, 0, count);
  } else if (piece.Key) {
    for (uint64_t i = 0; i < count; i++) {
      uint64_t j = from + i;
      out[i] = piece.Bytes[j] ^ piece.Key[j % piece.KeyLength];
    }
  } else if (piece.Reverse) {
    for (uint64_t i = 0; i < count; i++) out[i] = piece.Bytes[piece.Length - 1 - (from + i)];
  } else {
    memcpy(out, piece.Bytes + from, count);
  }
}

// A new block holding bytes [skip, skip + keep) of the pieces joined, followed by a NUL; null when
// it cannot be allocated. The pieces may point into the current block: it is still intact here.
uint8_t* BuildBlock(const Piece* pieces, size_t count, uint64_t skip, uint64_t keep) {
  uint8_t* block = static_cast<uint8_t*>(malloc(keep + 1));
  if (!block) return nullptr;
  uint64_t offset = 0;
  for (size_t p = 0; p < count; p++) {
    uint64_t start = offset;
    uint64_t end = offset + pieces[p].Length;
    uint64_t from = std::max(start, skip);
    uint64_t to = std::min(end, skip + keep);
    if (from < to) CopyPiecePart(pieces[p], from - start, to - from, block + (from - skip));
    offset = end;
  }
  block[keep] = 0;
  return block;
}

// Length of the first line including its line end (LF, else CR; CR LF and LF CR count as one
// end), searched as NUL-terminated text; 0 when there is no line end.
uint64_t FirstLineLength(const uint8_t* data, uint64_t length) {
  uint64_t text = strnlen(reinterpret_cast<const char*>(data), length);
  const void* end = memchr(data, '\n', text);
  uint8_t pair = '\r';
  if (!end) {
    end = memchr(data, '\r', text);
    pair = '\n';
  }
  if (!end) return 0;
  uint64_t lineLength = static_cast<uint64_t>(static_cast<const uint8_t*>(end) - data) + 1;
  if (lineLength < text && data[lineLength] == pair) lineLength++;
  return lineLength;
}

}  // namespace

void TZeltaMemory_WipeAndFree(void* block, uint64_t length) {
  if (!block) return;
  explicit_bzero(block, length);
  free(block);
}

// How many bytes leave the front when the content is to become newLength bytes long.
static uint64_t FrontExcess(const TZeltaMemory& memory, uint64_t newLength) {
  if (memory.MaxLenFileData == 0 || newLength <= memory.MaxLenFileData) return 0;
  uint64_t excess = newLength - memory.MaxLenFileData;
  if (memory.TrimByLine && memory.FileData && memory.LenFileData > 0)
    excess = std::max(excess, FirstLineLength(memory.FileData, memory.LenFileData));
  return std::min(excess, newLength);
}

// Replaces the data block by bytes [skip, skip + keep) of the pieces; clears the buffer when the
// new block cannot be had.
static bool Rebuild(TZeltaMemory& memory, const Piece* pieces, size_t count, uint64_t skip, uint64_t keep) {
  uint8_t* block = BuildBlock(pieces, count, skip, keep);
  if (!block) {
    memory.Clear();
    return false;
  }
  TZeltaMemory_WipeAndFree(memory.FileData, memory.FileData ? memory.LenFileData + 1 : 0);
  memory.FileData = block;
  memory.LenFileData = keep;
  return true;
}

// ---- life cycle -------------------------------------------------------------------------------

TZeltaMemory::TZeltaMemory()
    : MaxLenFileData(0),
      TrimByLine(0),
      FileData(nullptr),
      LenFileData(0),
      LineStart(0),
      LineSize(0),
      ResultData(nullptr),
      LenResultData(0) {}

TZeltaMemory::~TZeltaMemory() { Clear(); }

bool TZeltaMemory::Clear() {
  ZTRACE();
  TZeltaMutexGuard guard(Lock);
  TZeltaMemory_WipeAndFree(ResultData, LenResultData);
  ResultData = nullptr;
  LenResultData = 0;
  TZeltaMemory_WipeAndFree(FileData, FileData ? LenFileData + 1 : 0);
  FileData = nullptr;
  LenFileData = 0;
  LineStart = 0;
  LineSize = 0;
  return true;
}

void TZeltaMemory::SetMaxLenFileData(uint64_t maxLength, bool trimByLine) {
  MaxLenFileData = maxLength;
  TrimByLine = trimByLine ? 1 : 0;
}

// ---- loads and saves --------------------------------------------------------------------------

bool TZeltaMemory::LoadFromMemory(const void* bytes, uint64_t length) {
  ZTRACE();
  TZeltaMutexGuard guard(Lock);
  if (length > kMaxContent) {
    Clear();
    return false;
  }
  uint64_t skip = (MaxLenFileData && length > MaxLenFileData) ? length - MaxLenFileData : 0;
  Piece piece = PlainPiece(static_cast<const uint8_t*>(bytes), length);
  // Built before clearing: the bytes may lie inside this buffer.
  uint8_t* block = BuildBlock(&piece, 1, skip, length - skip);
  Clear();
  if (!block) return false;
  FileData = block;
  LenFileData = length - skip;
  return true;
}

bool TZeltaMemory::LoadFromFile(const char* path) {
  ZTRACE();
  uint8_t* data = nullptr;
  uint64_t length = 0;
  if (!QVRP.LoadFileToMemory(path, &data, &length)) return false;
  bool result = LoadFromMemory(data, length);
  TZeltaMemory_WipeAndFree(data, length + 1);
  return result;
}

bool TZeltaMemory::SaveToFile(const char* path) {
  return QVRP.SaveFileToMemory(path, FileData ? static_cast<const void*>(FileData) : "", LenFileData);
}

// ---- appends and inserts ----------------------------------------------------------------------

bool TZeltaMemory::AddWithXOR(uint64_t pos, const uint8_t* key, uint64_t keyLength, const void* source,
                              uint64_t length, bool reverse) {
  ZTRACE();
  TZeltaMutexGuard guard(Lock);
  if (length > kMaxContent - LenFileData) return false;
  const uint8_t* bytes = static_cast<const uint8_t*>(source);
  bool keyed = bytes && key && keyLength > 0;
  uint64_t at = (keyed || pos == 0 || pos >= LenFileData) ? LenFileData : pos;
  uint64_t newLength = LenFileData + length;
  // The limit drops the front of the joined result, so the kept bytes are always the newest
  // ones of what an unlimited append would have produced.
  uint64_t skip = FrontExcess(*this, newLength);
  Piece pieces[3] = {
      PlainPiece(FileData, at),
      Piece{bytes, length, keyed ? key : nullptr, keyed ? keyLength : 0, reverse && !keyed},
      PlainPiece(FileData ? FileData + at : nullptr, LenFileData - at),
  };
  return Rebuild(*this, pieces, 3, skip, newLength - skip);
}

bool TZeltaMemory::Add(const void* source, uint64_t length) {
  ZTRACE();
  return AddWithXOR(0, nullptr, 0, source, length, false);
}

bool TZeltaMemory::Add(const char* text) {
  if (!text) return false;
  return AddWithXOR(0, nullptr, 0, text, strlen(text), false);
}

bool TZeltaMemory::Add(const TZeltaMemory* other) {
  if (!other) return false;
  // An empty other buffer still appends zero bytes (which creates the one-byte block).
  return AddWithXOR(0, nullptr, 0, other->FileData ? other->FileData : reinterpret_cast<const uint8_t*>(""),
                    other->LenFileData, false);
}

bool TZeltaMemory::Add(char byte) { return AddWithXOR(0, nullptr, 0, &byte, 1, false); }

bool TZeltaMemory::Add(unsigned char byte) { return AddWithXOR(0, nullptr, 0, &byte, 1, false); }

bool TZeltaMemory::Add(const wchar_t* wideText, uint64_t count) {
  if (count > kMaxContent / sizeof(wchar_t)) return false;
  return AddWithXOR(0, nullptr, 0, wideText, count * sizeof(wchar_t), false);
}

bool TZeltaMemory::Add(const wchar_t* wideText) {
  if (!wideText) return false;
  return Add(wideText, static_cast<uint64_t>(wcslen(wideText)));
}

bool TZeltaMemory::AddInverterBytes(const void* source, uint64_t length) {
  ZTRACE();
  return AddWithXOR(0, nullptr, 0, source, length, true);
}

bool TZeltaMemory::Alloc(uint64_t length) {
  ZTRACE();
  return AddWithXOR(0, nullptr, 0, nullptr, length, false);
}

bool TZeltaMemory::AddInPosStart(uint64_t pos, const char* text) {
  ZTRACE();
  if (!text) return false;
  return AddWithXOR(pos, nullptr, 0, text, strlen(text), false);
}

bool TZeltaMemory::Insert(uint64_t pos, const void* source, uint64_t length) {
  ZTRACE();
  TZeltaMutexGuard guard(Lock);
  if (pos >= LenFileData) return Add(source, length);
  if (!source || length == 0) return false;
  if (length > kMaxContent - LenFileData) return false;
  uint64_t newLength = LenFileData + length;
  // Under a limit an insert keeps the front and drops the end of the joined result.
  uint64_t keep = (MaxLenFileData && newLength > MaxLenFileData) ? MaxLenFileData : newLength;
  Piece pieces[3] = {
      PlainPiece(FileData, pos),
      PlainPiece(static_cast<const uint8_t*>(source), length),
      PlainPiece(FileData + pos, LenFileData - pos),
  };
  return Rebuild(*this, pieces, 3, 0, keep);
}

// ---- removals ---------------------------------------------------------------------------------

bool TZeltaMemory::DeleteBytes(uint64_t pos, uint64_t length) {
  ZTRACE();
  // The block is replaced here, so appenders on other threads must not see it half-way.
  TZeltaMutexGuard guard(Lock);
  if (length > LenFileData || pos > LenFileData - length) return false;
  uint64_t newLength = LenFileData - length;
  uint64_t skip = FrontExcess(*this, newLength);
  if (length == 0 && skip == 0) return true;
  Piece pieces[2] = {
      PlainPiece(FileData, pos),
      PlainPiece(FileData + pos + length, LenFileData - pos - length),
  };
  return Rebuild(*this, pieces, 2, skip, newLength - skip);
}

bool TZeltaMemory::DeleteEndBytes(uint64_t length) {
  if (length > LenFileData) return false;
  return DeleteBytes(LenFileData - length, length);
}

bool TZeltaMemory::CopyAndDeleteBytes(TZeltaMemory* dest, uint64_t length, uint64_t pos) {
  if (!dest || dest == this || length == 0) return false;
  // The range may end exactly at the end of the content.
  if (length > LenFileData || pos > LenFileData - length) {
    dest->Clear();
    return false;
  }
  dest->Clear();
  if (!dest->Alloc(length)) return false;
  // A limit on dest keeps only the newest bytes of the range.
  uint64_t kept = dest->LenFileData;
  memcpy(dest->FileData, FileData + pos + (length - kept), kept);
  if (!DeleteBytes(pos, length)) {
    dest->Clear();
    return false;
  }
  return true;
}

bool TZeltaMemory::CopyAndDeleteBytes(uint8_t* dest, uint64_t length, uint64_t pos) {
  if (!dest || length == 0) return false;
  if (length > LenFileData || pos > LenFileData - length) return false;
  memcpy(dest, FileData + pos, length);
  return DeleteBytes(pos, length);
}

// ---- hashing ----------------------------------------------------------------------------------

bool TZeltaMemory::HashCalc(uint32_t algorithm, uint32_t shaVariant) {
  ZTRACE();
  if (LenFileData == 0) return false;
  TZeltaCrypto crypto;
  if (!crypto.Config(algorithm, shaVariant)) return false;
  if (!crypto.Compute(FileData, LenFileData, 0, nullptr, 0)) return false;
  uint8_t* result = static_cast<uint8_t*>(malloc(crypto.DataResult.Count()));
  if (!result) return false;
  memcpy(result, crypto.DataResult.FileData, crypto.DataResult.Count());
  TZeltaMemory_WipeAndFree(ResultData, LenResultData);
  ResultData = result;
  LenResultData = crypto.DataResult.Count();
  return true;
}
