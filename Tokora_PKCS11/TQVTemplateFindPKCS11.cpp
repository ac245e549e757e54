// The search template copy.
#include "TQVTemplateFindPKCS11.h"

TQVTemplateFindPKCS11::TQVTemplateFindPKCS11() : Count(0), pTemplate(nullptr) {}

TQVTemplateFindPKCS11::~TQVTemplateFindPKCS11() { Clear(); }

// The values are deleted one by one here, then both lists are emptied and pTemplate set to null,
// so a cleared object never points into freed memory.
void TQVTemplateFindPKCS11::Clear() {
  for (uint64_t i = 0; i < TemplateValues.Count(); ++i) delete static_cast<TZeltaMemory*>(TemplateValues.GetItem(i));
  TemplateValues.Clear(false);
  TemplateEntries.Clear();
  Count = 0;
  pTemplate = nullptr;
}

bool TQVTemplateFindPKCS11::LoadTemplate(const CK_ATTRIBUTE* source, CK_ULONG ulCount) {
  // Clearing first means a failed load leaves an empty template rather than the previous one.
  Clear();
  if (!source || ulCount == 0) return false;
  if (!TemplateEntries.LoadFromMemory(source, static_cast<uint64_t>(ulCount) * sizeof(CK_ATTRIBUTE))) return false;
  // The entries are a byte copy that still points at the caller's values; the loop below repoints
  // each pValue at an owned copy.
  auto* entries = reinterpret_cast<CK_ATTRIBUTE*>(TemplateEntries.FileData);
  for (CK_ULONG i = 0; i < ulCount; ++i) {
    CK_ATTRIBUTE& entry = entries[i];
    if (!entry.pValue || entry.ulValueLen == 0) {
      entry.pValue = nullptr;
      entry.ulValueLen = 0;
      continue;
    }
    auto* copy = new TZeltaMemory();
    if (!copy->LoadFromMemory(entry.pValue, entry.ulValueLen) || !TemplateValues.Add(copy)) {
      delete copy;
      // Clear frees the copies already made, so a partly built template is never kept.
      Clear();
      return false;
    }
    entry.pValue = copy->FileData;
  }
  Count = ulCount;
  pTemplate = entries;
  return true;
}
