// tokora_artwork OUT_DIR ARIAL.ttf ARIALB.ttf VERDANA.ttf
//
// Draws every picture of the resource tables into OUT_DIR/product and OUT_DIR/shared, writes
// the icon file, OUT_DIR/index.html to look at them, and OUT_DIR/ZeltaResourceTables.cpp with the
// two tables (the fonts are embedded from their own files). The same inputs give the same bytes.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "ArtCatalog.h"
#include "ArtPng.h"
#include "ArtTables.h"

namespace {

// 64-bit FNV-1a: each byte is XORed in, then the hash is multiplied by the FNV prime modulo 2^64.
// The result is stored with each file's entry.
uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (uint8_t b : bytes) hash = (hash ^ b) * 0x100000001b3ull;
  return hash;
}

// Reads the whole file as bytes, and returns false only when the file cannot be opened.
bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool WriteText(const std::string& path, const std::string& text) {
  return WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace

int main(int argc, char** argv) {
  // Usage errors exit with 2; read and write failures exit with 1.
  if (argc != 5) {
    fprintf(stderr, "usage: %s OUT_DIR ARIAL.ttf ARIALB.ttf VERDANA.ttf\n", argv[0]);
    return 2;
  }
  const std::string out = argv[1];
  ArtFontPaths paths{argv[2], argv[3], argv[4]};
  ArtFonts fonts;
  // Only the regular and bold faces are loaded for drawing; the third font path is only embedded.
  if (!fonts.Regular.Load(paths.Arial) || !fonts.Bold.Load(paths.ArialBold)) return 1;
  // Results are ignored: a directory that already exists is fine, and any other failure shows up
  // as a failed WriteFile below.
  mkdir(out.c_str(), 0755);
  mkdir((out + "/product").c_str(), 0755);
  mkdir((out + "/shared").c_str(), 0755);

  std::vector<ArtRow> rows = ArtCatalog(fonts, paths);
  std::vector<ArtEmbedded> files;
  for (const ArtRow& row : rows) {
    std::vector<uint8_t> bytes;
    std::string path;
    if (!row.FontPath.empty()) {
      path = row.FontPath;
      // An empty font file counts as unreadable. The path recorded for a font is its source path,
      // not a copy under OUT_DIR.
      if (!ReadFile(path, &bytes) || bytes.empty()) {
        fprintf(stderr, "tokora_artwork: cannot read the font %s\n", path.c_str());
        return 1;
      }
    } else {
      // Drawn rows go under product/ or shared/ by their table, named Name-Indice with .png, or
      // .ico for the icon file.
      std::string folder = out + (row.Table == ArtTable::Product ? "/product/" : "/shared/");
      if (row.Picture) {
        bytes = EncodePng(row.Picture());
        path = folder + row.Name + "-" + row.Indice + ".png";
      } else {
        bytes = row.IconFile();
        path = folder + row.Name + "-" + row.Indice + ".ico";
      }
      // An empty encoding is treated like a failed write, so the run stops at the first bad row.
      if (bytes.empty() || !WriteFile(path, bytes)) {
        fprintf(stderr, "tokora_artwork: cannot write %s\n", path.c_str());
        return 1;
      }
    }
    // Each entry keeps a pointer into rows, which stays valid because rows is not changed after
    // this loop, while the tables and the page are written.
    files.push_back({&row, path, bytes.size(), Fnv1a(bytes)});
  }
  if (!WriteText(out + "/ZeltaResourceTables.cpp", ArtTablesSource(files)) ||
      !WriteText(out + "/index.html", ArtIndexPage(files, out))) {
    fprintf(stderr, "tokora_artwork: cannot write the tables\n");
    return 1;
  }
  return 0;
}
