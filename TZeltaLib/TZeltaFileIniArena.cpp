// The blocks of an INI tree: each new block twice the last (from 4 KiB up to 4 MiB), so a small
// store takes one small block and a large preference file a few dozen.
#include "TZeltaFileIniArena.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

const uint64_t kFirstBlock = 4096;
const uint64_t kLargestBlock = 4u << 20;
const uint64_t kAlign = alignof(std::max_align_t);

uint64_t Aligned(uint64_t size) { return (size + kAlign - 1) & ~(kAlign - 1); }

}  // namespace

TZeltaFileIniArena::~TZeltaFileIniArena() { Clear(); }

void* TZeltaFileIniArena::Allocate(uint64_t size) {
  size = Aligned(size == 0 ? 1 : size);
  if (size > UINT64_MAX / 2) return nullptr;
  if (!Head || Head->Size - Head->Used < size) {
    uint64_t blockSize = NextSize ? NextSize : kFirstBlock;
    if (blockSize < kLargestBlock) NextSize = blockSize * 2;
    if (blockSize < size) blockSize = size;
    Block* block = static_cast<Block*>(malloc(Aligned(sizeof(Block)) + blockSize));
    if (!block) return nullptr;
    block->Next = Head;
    block->Size = blockSize;
    block->Used = 0;
    Head = block;
  }
  uint8_t* start = reinterpret_cast<uint8_t*>(Head) + Aligned(sizeof(Block)) + Head->Used;
  Head->Used += size;
  return start;
}

void TZeltaFileIniArena::Clear() {
  while (Head) {
    Block* next = Head->Next;
    explicit_bzero(reinterpret_cast<uint8_t*>(Head) + Aligned(sizeof(Block)), Head->Used);
    free(Head);
    Head = next;
  }
  NextSize = 0;
}
