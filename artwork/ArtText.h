// Words in the artwork (the product name, labels of badges), drawn from the fonts the programs
// embed, so the pictures and the interface share one face.
#pragma once

#include <functional>
#include <string>

#include "ArtCanvas.h"

struct FT_LibraryRec_;
struct FT_FaceRec_;

class ArtFont {
 public:
  ArtFont() = default;
  ~ArtFont();
  ArtFont(const ArtFont&) = delete;
  ArtFont& operator=(const ArtFont&) = delete;

  bool Load(const std::string& path);

  // Width of a UTF-8 text at a pixel size, from the glyphs' advances.
  float Measure(const std::string& text, int pixelSize);
  // Height of the capital letters above the baseline at a pixel size.
  float CapHeight(int pixelSize);
  // Draws the text with its baseline at y, starting at x; the paint gives the colour at a point.
  void Draw(ArtCanvas& canvas, const std::string& text, int pixelSize, float x, float baseline,
            const std::function<ArtColor(float, float)>& paint);
  // The largest pixel size (up to maxSize) at which the text fits the width.
  int FitSize(const std::string& text, int maxSize, float width);

 private:
  FT_LibraryRec_* library = nullptr;
  FT_FaceRec_* face = nullptr;
};
