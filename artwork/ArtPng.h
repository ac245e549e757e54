// Encoding of finished pictures: PNG through libpng's simplified writer (the same bytes on every
// run), and an ICO file whose images are PNG payloads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ArtCanvas.h"

std::vector<uint8_t> EncodePng(const ArtCanvas& canvas);
std::vector<uint8_t> EncodeIco(const std::vector<const ArtCanvas*>& images);
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
