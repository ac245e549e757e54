// Glyph sets' ownership of their glyphs, and the list of a label's line bitmaps.
#include "TZeltaFont.h"

TZeltaFontTexture::~TZeltaFontTexture() {
  for (uint64_t i = 0; i < ListBitmap.Count(); ++i) delete static_cast<TZeltaFontBMP*>(ListBitmap.GetItem(i));
  ListBitmap.Clear(false);
}

TZeltaFontBMPList::~TZeltaFontBMPList() { Clear(); }

void TZeltaFontBMPList::Clear() {
  while (Count() > 0) {
    if (!Delete(GetItem(0))) List.Delete(static_cast<uint64_t>(0));  // a null item: drop the slot
  }
  TotalHeight = 0;
  MaxWidth = 0;
}

TZeltaFontBMP* TZeltaFontBMPList::GetItem(uint64_t index) { return static_cast<TZeltaFontBMP*>(List.GetItem(index)); }

bool TZeltaFontBMPList::Add(TZeltaFontBMP* bitmap) {
  if (!bitmap) return false;
  if (Count() == 0) {
    MaxWidth = bitmap->Width;
    TotalHeight = bitmap->Height;
  } else {
    if (bitmap->Width > MaxWidth) MaxWidth = bitmap->Width;
    TotalHeight += bitmap->Height;
  }
  return List.Add(bitmap);
}

bool TZeltaFontBMPList::Delete(TZeltaFontBMP* bitmap) {
  if (!bitmap || !List.Delete(static_cast<void*>(bitmap))) return false;
  delete bitmap;  // its buffer is wiped and released with it
  return true;
}
