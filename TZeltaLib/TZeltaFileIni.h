// INI text files held as a tree: the root's children are the sections, a section's children its
// entries. Names compare upper-cased; values are kept as bytes, never trimmed or quoted.
//
// Map of the implementation:
//   TZeltaFileIni.cpp    the tree, Decode (text -> tree) and Encode (tree -> text), Set and Get
//   TZeltaFileIniIO.cpp  reading the file, and replacing it durably under its lock file
#pragma once

#include <cstdint>

#include "TZeltaList.h"
#include "TZeltaMemory.h"

class TZeltaFileIniGroup {
 public:
  TZeltaFileIniGroup();
  ~TZeltaFileIniGroup();
  TZeltaFileIniGroup(const TZeltaFileIniGroup&) = delete;
  TZeltaFileIniGroup& operator=(const TZeltaFileIniGroup&) = delete;

  // The first child whose upper-cased name equals the upper-cased name given; null when none.
  TZeltaFileIniGroup* Find(const char* name);
  TZeltaFileIniGroup* Find(const char* name, uint64_t nameLength);
  // Finds or appends the child, renames it as given and, when a value is given, replaces it.
  TZeltaFileIniGroup* Set(const char* name, const char* value);
  TZeltaFileIniGroup* Set(const char* name, uint64_t nameLength, const char* value, uint64_t valueLength);
  void Clear();

  uint64_t Count() const { return List.Count(); }
  TZeltaFileIniGroup* GetItem(uint64_t index) { return static_cast<TZeltaFileIniGroup*>(List.GetItem(index)); }

  TZeltaMemory Name;       // as last given
  TZeltaMemory NameUpper;  // used for every comparison
  TZeltaMemory Value;
  TZeltaList List;         // owned children, in insertion order
};

class TZeltaFileIni {
 public:
  TZeltaFileIni() = default;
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
  TZeltaFileIniGroup Root;
};

// The file beside which the advisory lock of a preference file lives ("<file>.lock").
bool TZeltaFileIni_LockFileName(const char* fileName, TZeltaMemory* output);
