// The generated source of the two resource tables: each row's bytes embedded from its file by
// the assembler (.incbin: fast for megabytes of fonts, with gcc and clang alike), the rows, and
// their installation into the lookup before main.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ArtCatalog.h"

struct ArtEmbedded {
  const ArtRow* Row;
  std::string Path;  // absolute path of the file to embed
  uint64_t Size;
  uint64_t Hash;     // of the content: a changed file always changes the generated source
};

std::string ArtTablesSource(const std::vector<ArtEmbedded>& files);
// A page that shows every picture with its row, for people to look at.
std::string ArtIndexPage(const std::vector<ArtEmbedded>& files, const std::string& folder);
