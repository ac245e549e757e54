// The embedded resources: the lookup's rules, every name the windows ask for resolving to a
// picture of the size they show it at, and every row of both tables being a complete file (PNG
// through the image decoder, fonts through FreeType, the icon as an ICO of PNG images).
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <string>

#include "TZeltaImage.h"
#include "TZeltaResource.h"

namespace {

// Tests the embedded resource lookup and the two tables behind it. TZeltaResource::GetFile is
// probed for how it folds case and separators, how a numeric index is matched, which table answers
// and what null or one-argument calls give. These checks compare returned pointers, so they rely
// on GetFile handing back addresses inside the tables, which InProductTable and InSharedTable test
// as half-open ranges. A parameterized suite then resolves every name the windows use and, when a
// size is listed, decodes the PNG and compares its dimensions. Last, ExpectCompleteFile walks
// every row of both tables.
bool InProductTable(const TZeltaResourceFile* row) {
  return row >= ZeltaResourceListGlobal && row < ZeltaResourceListGlobal + QtdZeltaResourceListGlobal;
}
bool InSharedTable(const TZeltaResourceFile* row) {
  return row >= ZeltaResourceListGlobalSystem && row < ZeltaResourceListGlobalSystem + QtdZeltaResourceListGlobalSystem;
}

// Pins both counts, so adding or dropping a row shows up here even though the table walks below
// take their bounds from the same constants.
TEST(ResourceLookup, TablesHoldTheirRows) {
  EXPECT_EQ(QtdZeltaResourceListGlobal, 43u);  // the Part's 42 and the logo of the title bar
  EXPECT_EQ(QtdZeltaResourceListGlobalSystem, 15u);
}

TEST(ResourceLookup, IndexTextIsComparedAsStored) {
  // The text index is not padded: "3" finds nothing, while the integer 3 reaches the row stored as
  // "03". The lower-case name with a hyphen still finds WAITANIMATION_01.
  EXPECT_EQ(TZeltaResource::GetFile("waitanimation-01", "3"), nullptr);
  const TZeltaResourceFile* frame = TZeltaResource::GetFile("waitanimation-01", 3);
  ASSERT_NE(frame, nullptr);
  EXPECT_STREQ(frame->Name, "WAITANIMATION_01");
  EXPECT_STREQ(frame->Indice, "03");
  EXPECT_STREQ(frame->FileName, "03.PNG_03");
  // The expected row is 6 + 3 = 9 of the product table, so reordering the frames or the rows
  // before them breaks this check.
  EXPECT_EQ(frame, &ZeltaResourceListGlobal[6 + 3]);  // the fourth frame
}

TEST(ResourceLookup, ProductRowsComeFirst) {
  // Lower-case "over" still finds the stored "OVER", and the row must lie inside the product
  // table's address range.
  const TZeltaResourceFile* close = TZeltaResource::GetFile("BtnWindowClose", "over");
  ASSERT_NE(close, nullptr);
  EXPECT_TRUE(InProductTable(close));
  EXPECT_STREQ(close->Indice, "OVER");
}

TEST(ResourceLookup, SharedRowsAreFoundAfterTheProductTable) {
  // This pair has no row in the product table, so a match here shows GetFile goes on to the shared
  // table; the integer overload must do the same for WaitAnimation.
  const TZeltaResourceFile* font = TZeltaResource::GetFile("SystemFont", "Arial");
  ASSERT_NE(font, nullptr);
  EXPECT_TRUE(InSharedTable(font));
  EXPECT_STREQ(font->FileName, "ARIAL.TTF_ARIAL");
  EXPECT_TRUE(InSharedTable(TZeltaResource::GetFile("WaitAnimation", 0)));
}

TEST(ResourceLookup, DotsAndHyphensMatchUnderscores) {
  // Both spellings must give the same pointer: a dot or hyphen in the query matches the stored
  // underscore, and letters are compared without case.
  EXPECT_EQ(TZeltaResource::GetFile("ButtonScrool.Top", "Normal"), TZeltaResource::GetFile("BUTTONSCROOL_TOP", "NORMAL"));
  EXPECT_EQ(TZeltaResource::GetFile("SystemIco", "Icone-32x32"), TZeltaResource::GetFile("SYSTEMICO", "ICONE_32X32"));
}

TEST(ResourceLookup, SingleArgumentFormFindsNothing) {
  // With a name alone nothing is found, even for texts stored as indexes ("00", "ARIAL"), so a
  // caller must pass the index too.
  EXPECT_EQ(TZeltaResource::GetFile("00"), nullptr);
  EXPECT_EQ(TZeltaResource::GetFile("ARIAL"), nullptr);
}

TEST(ResourceLookup, NullArgumentsFindNothing) {
  // A null name or index gives null. The cast sends the second call to the text overload; the
  // third call, with the literal 0, goes to the integer one, so both overloads meet a null name.
  EXPECT_EQ(TZeltaResource::GetFile(nullptr, "00"), nullptr);
  EXPECT_EQ(TZeltaResource::GetFile("bkgHeader", static_cast<const char*>(nullptr)), nullptr);
  EXPECT_EQ(TZeltaResource::GetFile(nullptr, 0), nullptr);
}

// Names as the toolkit and the product's windows spell them, with the size each picture is
// shown at (0: any size, the widget fits it).
struct UsedName {
  const char* Name;
  const char* Indice;
  uint32_t Width, Height;
};

// Entries keep the callers' mixed spellings, so each one also exercises GetFile's case and
// separator folding.
const UsedName kUsedNames[] = {
    {"ApplicationIcon", "00", 0, 0},       {"SystemIco", "Icone_32x32", 0, 0},
    {"bkgHeader", "00", 900, 100},         {"imgLogo", "00", 150, 82},
    {"bkgSplashScreen", "00", 700, 470},   {"bkgFormRequestPin", "00", 600, 240},
    {"bkgFormMessageError", "00", 600, 240}, {"BtnWindowClose", "Normal", 40, 40},
    {"BtnWindowClose", "Over", 40, 40},    {"ButtonScrool_Top", "Normal", 16, 16},
    {"ButtonScrool_Top", "Over", 16, 16},  {"ButtonScrool_Bottom", "Normal", 16, 16},
    {"ButtonScrool_Bottom", "Over", 16, 16}, {"ButtonScrool_Left", "Normal", 16, 16},
    {"ButtonScrool_Left", "Over", 16, 16}, {"ButtonScrool_Right", "Normal", 16, 16},
    {"ButtonScrool_Right", "Over", 16, 16}, {"WaitAnimation", "00", 0, 0},
    {"imgTabHomeIcones", "00", 0, 0},      {"imgTabHomeIcones", "05", 0, 0},
    {"imgButtonTabAssociar", "00", 0, 0},  {"imgButtonTabAssociar", "07", 0, 0},
    {"imgAppIcon", "01", 0, 0},            {"imgAppIcon", "02", 0, 0},
    {"imgAppIcon", "03", 0, 0},            {"imgAppIcon", "04", 226, 122},
    {"SystemFont", "ARIAL", 0, 0},         {"SystemFont", "ARIALB", 0, 0},
    {"SystemFont", "VERDANA", 0, 0},
};

class UsedNames : public ::testing::TestWithParam<UsedName> {};

TEST_P(UsedNames, ResolveToTheirPicture) {
  const UsedName& used = GetParam();
  const TZeltaResourceFile* row = TZeltaResource::GetFile(used.Name, used.Indice);
  ASSERT_NE(row, nullptr);
  // A zero width ends the case after the lookup; the bytes are not decoded, which is why font and
  // icon entries carry zeros.
  if (used.Width == 0) return;
  TZeltaImage image;
  // Every sized entry must be a PNG; a non-zero return from LoadFromMemory fails the case before
  // the size is compared.
  ASSERT_EQ(image.LoadFromMemory(reinterpret_cast<const char*>(row->Data), row->Size, ZIT_PNG), 0);
  EXPECT_EQ(image.Width, used.Width);
  EXPECT_EQ(image.Height, used.Height);
}

INSTANTIATE_TEST_SUITE_P(Windows, UsedNames, ::testing::ValuesIn(kUsedNames),
                         [](const ::testing::TestParamInfo<UsedName>& row) {
                           // gtest accepts only letters, digits and underscores in test names, so
                           // any other character becomes '_': "ButtonScrool_Top" with "Over" gives
                           // ButtonScrool_Top_Over. The pairs must stay distinct, since gtest
                           // rejects duplicate names.
                           std::string name = std::string(row.param.Name) + "_" + row.param.Indice;
                           for (char& c : name)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// The eight bytes every PNG file begins with; a row starting with them is decoded as an image.
const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Little-endian read, as ICO headers store their numbers: bytes 0x01 0x00 give 1.
uint32_t U16(const uint8_t* at) { return at[0] | (at[1] << 8); }
// Two 16-bit halves, low one first: bytes 0x16 0x00 0x00 0x00 give 22.
uint32_t U32(const uint8_t* at) { return U16(at) | (U16(at + 2) << 16); }

// Every row is a complete file of its kind, stored as the lookup expects its names.
void ExpectCompleteFile(const TZeltaResourceFile& row) {
  // The helper runs once per row, so the trace names the row in every failure; an ASSERT failing
  // inside returns from this helper only, and the caller's loop goes on with the next row.
  SCOPED_TRACE(std::string(row.Name) + "/" + row.Indice);
  ASSERT_GT(row.Size, 0u);
  // Stored names and indexes must already be in the form GetFile folds queries into: no lower-case
  // letters, hyphens or dots, while digits and underscores pass.
  for (const char* text : {row.Name, row.Indice})
    for (const char* c = text; *c; ++c) EXPECT_TRUE(!islower(static_cast<unsigned char>(*c)) && *c != '-' && *c != '.') << text;
  std::string suffix = std::string("_") + row.Indice;
  std::string fileName = row.FileName;
  // The file name must end in an underscore and the index, as "03.PNG_03" ends in "_03".
  EXPECT_EQ(fileName.substr(fileName.size() - suffix.size()), suffix);
  // The kind is chosen by content first: PNG signature, else the SYSTEMFONT name, else the row is
  // read as an ICO.
  if (row.Size >= 8 && memcmp(row.Data, kPngSignature, 8) == 0) {
    TZeltaImage image;
    EXPECT_EQ(image.LoadFromMemory(reinterpret_cast<const char*>(row.Data), row.Size, ZIT_PNG), 0);
    EXPECT_GT(image.Width, 0u);
  } else if (strcmp(row.Name, "SYSTEMFONT") == 0) {
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Memory_Face(library, row.Data, static_cast<FT_Long>(row.Size), 0, &face), 0);
    // FreeType selects a Unicode charmap on load when the font has one, so this fails for a font
    // without it; the three code points span ASCII and the upper half of Latin-1.
    EXPECT_EQ(face->charmap->encoding, FT_ENCODING_UNICODE);
    EXPECT_NE(FT_Get_Char_Index(face, 'A'), 0u);
    EXPECT_NE(FT_Get_Char_Index(face, 0xC9), 0u);  // É
    EXPECT_NE(FT_Get_Char_Index(face, 0xFF), 0u);  // ÿ
    FT_Done_Face(face);
    FT_Done_FreeType(library);
  } else {
    // ICO: ICONDIR, ICONDIRENTRYs, then images; ours are PNG payloads.
    ASSERT_GE(row.Size, 6u + 16u);
    // At least the 6-byte header and one 16-byte entry must be present; the header holds a
    // reserved word 0, then type 1 for an icon, then the image count.
    EXPECT_EQ(U16(row.Data), 0u);
    EXPECT_EQ(U16(row.Data + 2), 1u);
    const uint32_t count = U16(row.Data + 4);
    ASSERT_GE(count, 1u);
    // All directory entries must fit: two images need 6 + 32 = 38 bytes before any image data.
    ASSERT_LE(6u + 16u * count, row.Size);
    bool has32 = false;
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* entry = row.Data + 6 + 16 * i;
      // Each entry holds the image's byte count at offset 8 and its position in the file at offset
      // 12; the sum below is taken in 64 bits so a large offset cannot wrap and pass the bound.
      const uint32_t size = U32(entry + 8), offset = U32(entry + 12);
      ASSERT_LE(static_cast<uint64_t>(offset) + size, row.Size);
      TZeltaImage image;
      ASSERT_EQ(image.LoadFromMemory(reinterpret_cast<const char*>(row.Data + offset), size, ZIT_PNG), 0);
      // A width or height byte of 0 means 256 in an ICO entry.
      EXPECT_EQ(image.Width, entry[0] ? entry[0] : 256u);
      EXPECT_EQ(image.Height, entry[1] ? entry[1] : 256u);
      has32 = has32 || image.Width == 32;
    }
    // At least one of the images must be 32 pixels wide.
    EXPECT_TRUE(has32);
  }
}

TEST(ResourceTables, EveryProductRowIsACompleteFile) {
  for (uint32_t i = 0; i < QtdZeltaResourceListGlobal; ++i) ExpectCompleteFile(ZeltaResourceListGlobal[i]);
}

TEST(ResourceTables, EverySharedRowIsACompleteFile) {
  for (uint32_t i = 0; i < QtdZeltaResourceListGlobalSystem; ++i) ExpectCompleteFile(ZeltaResourceListGlobalSystem[i]);
}

}  // namespace
