// The rows of the two resource tables, in table order: what each row holds and how it is made.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ArtCanvas.h"
#include "ArtPictures.h"

enum class ArtTable { Product, Shared };

struct ArtRow {
  ArtTable Table;
  std::string Name;        // upper case, "_" for "-" and "."
  std::string Indice;      // upper case
  std::string SourceName;  // descriptive file name; the row's text is SourceName + "_" + Indice
  // One of: a picture to draw, an icon file of pictures, or a font file to embed as it is.
  std::function<ArtCanvas()> Picture;
  std::function<std::vector<uint8_t>()> IconFile;
  std::string FontPath;
};

struct ArtFontPaths {
  std::string Arial, ArialBold, Verdana;
};

std::vector<ArtRow> ArtCatalog(ArtFonts& fonts, const ArtFontPaths& paths);
