// INI text files held as a tree: the root's children are the sections, a section's children its
// entries. Names compare upper-cased; values are kept as bytes, never trimmed or quoted.
// Reading a file grows with its number of entries, not its square: the text is copied once into
// the tree's own memory and the entries point into it; each node finds its children through an
// index, which a section makes at the first lookup in it (until then the entries read stay in
// file order and a repeated name is merged then).
//
// Map of the implementation:
//   TZeltaFileIni.cpp       Decode (text -> tree), Encode (tree -> text), Set, Get, Clear
//   TZeltaFileIniGroup.cpp  a node: its children, their lookup and update
//   TZeltaFileIniIndex.cpp  a node's children by upper-cased name (lookups without a scan)
//   TZeltaFileIniArena.cpp  the memory blocks of a tree (texts and section nodes)
//   TZeltaFileIniIO.cpp     reading the file, and replacing it durably under its lock file
#pragma once

#include <cstdint>

#include "TZeltaFileIniArena.h"
#include "TZeltaFileIniIndex.h"
#include "TZeltaMemory.h"

class TZeltaFileIniGroup;

// A text of the tree: bytes in the tree's memory, not always followed by a NUL.
struct TZeltaFileIniText {
  const char* Data = "";
  uint64_t Length = 0;
};

// One child of a node: a section of the root (Group holds its entries) or an entry of a
// section (Group null).
struct TZeltaFileIniItem {
  TZeltaFileIniText Name;  // as last given
  TZeltaFileIniText Value;
  TZeltaFileIniGroup* Group;
};

// The root, or a section. Item pointers stay valid until a child is added to the same node.
class TZeltaFileIniGroup {
 public:
  // Texts and section nodes are taken from the arena, which outlives the node.
  explicit TZeltaFileIniGroup(TZeltaFileIniArena* arena);
  ~TZeltaFileIniGroup();
  TZeltaFileIniGroup(const TZeltaFileIniGroup&) = delete;
  TZeltaFileIniGroup& operator=(const TZeltaFileIniGroup&) = delete;

  // The child whose name equals the name given once both are upper-cased; null when none.
  TZeltaFileIniItem* Find(const char* name);
  TZeltaFileIniItem* Find(const char* name, uint64_t nameLength);
  // Finds or appends the child, renames it as given and, when a value is given, replaces it.
  // Null when the memory for it cannot be had.
  TZeltaFileIniItem* Set(const char* name, const char* value);
  TZeltaFileIniItem* Set(const char* name, uint64_t nameLength, const char* value, uint64_t valueLength);
  // The root's section of that name (renamed as given), made when missing; null without memory.
  TZeltaFileIniGroup* SetSection(const char* name, uint64_t nameLength);
  void Clear();

  uint64_t Count();
  TZeltaFileIniItem* GetItem(uint64_t index);

 private:
  friend class TZeltaFileIni;
  // The reader's forms: the texts lie in the arena already and are taken as they are. An entry
  // is appended unmerged (Settle merges it).
  TZeltaFileIniGroup* SetSectionRead(const char* name, uint64_t nameLength);
  bool AppendRead(const char* name, uint64_t nameLength, const char* value, uint64_t valueLength);
  // Merges the entries appended by the reader into the children (a later one of the same name
  // renames the first and gives it its value) and indexes them.
  void Settle();
  int64_t FindSettled(const char* name, uint64_t nameLength, uint32_t hash) const;
  TZeltaFileIniItem* Append(const TZeltaFileIniItem& item);
  bool Store(TZeltaFileIniText* text, const char* bytes, uint64_t length);

  TZeltaFileIniArena* Arena;
  TZeltaFileIniItem* Items = nullptr;
  uint64_t ItemCount = 0;
  uint64_t ItemCapacity = 0;
  uint64_t Settled = 0;       // Items[0, Settled) are merged (and indexed once the index is active)
  TZeltaFileIniIndex Index;
};

class TZeltaFileIni {
 public:
  TZeltaFileIni() : Root(&Arena) {}
  TZeltaFileIni(const TZeltaFileIni&) = delete;
  TZeltaFileIni& operator=(const TZeltaFileIni&) = delete;

  // A missing file keeps the tree as it is and returns true (it will be created); a file that
  // exists but cannot be read, or is empty, returns false.
  bool LoadFromFile(const char* fileName);
  // Encodes the tree and replaces the file with it (the durable write, under the lock).
  bool SaveToFile(const char* fileName);
  // One read-modify-write of the file under its lock: the file as it is now on disk (or this
  // tree when there is none yet) gets the value and replaces the file atomically. A file that
  // exists but cannot be read is never replaced. The tree keeps the value whatever happens.
  bool SaveValueToFile(const char* fileName, const char* section, const char* name, const char* value);

  bool Decode();
  bool Encode();
  bool Set(const char* section, const char* name, const char* value);
  // Appends the value to output; false when the section or the entry is missing.
  bool Get(const char* section, const char* name, TZeltaMemory* output);
  bool Clear();

  TZeltaMemory Text;      // the whole file as read, or as last encoded
  TZeltaMemory FileName;

 private:
  TZeltaFileIniArena Arena;  // declared before Root: built first, released after it

 public:
  TZeltaFileIniGroup Root;
};

// The file beside which the advisory lock of a preference file lives ("<file>.lock").
bool TZeltaFileIni_LockFileName(const char* fileName, TZeltaMemory* output);
