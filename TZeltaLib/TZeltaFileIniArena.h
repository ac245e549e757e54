// The memory of one INI tree: nodes and their texts are taken from a few large blocks, one after
// the other, and the blocks are released together when the tree is cleared. Reading a file of
// many entries then costs a copy of each text, not an allocation for each of them.
// A value may be an access token: every block is wiped before it is released.
#pragma once

#include <cstdint>

class TZeltaFileIniArena {
 public:
  TZeltaFileIniArena() = default;
  ~TZeltaFileIniArena();
  TZeltaFileIniArena(const TZeltaFileIniArena&) = delete;
  TZeltaFileIniArena& operator=(const TZeltaFileIniArena&) = delete;

  // size bytes aligned for any node; null when no block can be had.
  void* Allocate(uint64_t size);
  // Wipes and releases every block: nothing taken from them may be used afterwards.
  void Clear();

 private:
  struct Block {
    Block* Next;
    uint64_t Size;  // bytes after the header
    uint64_t Used;
  };
  Block* Head = nullptr;
  uint64_t NextSize = 0;
};
