// TQVTemplateFindPKCS11: a deep copy of a search template (Cryptoki lets the caller free its
// template after C_FindObjectsInit); TQVFindStatePKCS11: the search state each session owns.
#pragma once

#include <p11-kit/pkcs11.h>

#include <cstdint>

#include "TZeltaList.h"
#include "TZeltaMemory.h"

class TQVTemplateFindPKCS11 {
 public:
  TQVTemplateFindPKCS11();
  ~TQVTemplateFindPKCS11();
  TQVTemplateFindPKCS11(const TQVTemplateFindPKCS11&) = delete;
  TQVTemplateFindPKCS11& operator=(const TQVTemplateFindPKCS11&) = delete;

  void Clear();
  // Copies the entries and their values; entries without a value get a null value of length 0.
  // True when a template and a count were given.
  bool LoadTemplate(const CK_ATTRIBUTE* pTemplate, CK_ULONG ulCount);

  TZeltaMemory TemplateEntries;  // the copied CK_ATTRIBUTE entries
  TZeltaList TemplateValues;     // owned TZeltaMemory value copies
  CK_ULONG Count;
  CK_ATTRIBUTE* pTemplate;       // the first copied entry, null when empty
};

// The state of one session's object search.
struct TQVFindStatePKCS11 {
  uint8_t IsFindActive = 0;
  uint64_t Find_Index = 0;  // the next index of the object list to examine
  TQVTemplateFindPKCS11 TemplateFind;

  // Ends a search in progress (closing a session, C_Finalize).
  void Reset() {
    IsFindActive = 0;
    Find_Index = 0;
    TemplateFind.Clear();
  }
};
