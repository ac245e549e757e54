// Text, hex and conversion routines of the run-time record, the character-set conversion and the
// last-error text.
#include <gtest/gtest.h>

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "TZeltaMemory.h"
#include "TZeltaRotPadroes.h"

namespace {

// Copies exactly Count() bytes, so embedded NULs and data without a terminator compare exactly.
std::string Bytes(const TZeltaMemory& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer.FileData), buffer.Count());
}

// ---------------------------------------------------------------------------------------------
// Hex texts

struct HexCase {
  const char* Name;
  std::vector<uint8_t> Data;
  // Passed as the width argument; the rows fix where the line breaks fall for each value.
  uint32_t Width;
  // True selects the form with "0x" before each byte and commas between bytes.
  bool ListForm;
  const char* Expected;
};

class CharToHexAsciiTest : public ::testing::TestWithParam<HexCase> {};

TEST_P(CharToHexAsciiTest, Formats) {
  const HexCase& c = GetParam();
  EXPECT_STREQ(QVRP.CharToHexAscii(c.Data.data(), c.Data.size(), c.Width, c.ListForm), c.Expected);
}

// Hex digits are upper case. No line break follows the last byte, and in list form the comma stays
// before the line break.
INSTANTIATE_TEST_SUITE_P(
    Text, CharToHexAsciiTest,
    ::testing::Values(HexCase{"TwoBytesNoWidth", {0x01, 0xAB}, 0, false, "01AB"},
                      HexCase{"WidthOneNoBreakAfterFirst", {0x01, 0xAB}, 1, false, "01AB"},
                      HexCase{"ListWidthOne", {0x01, 0xAB}, 1, true, "0x01,0xAB"},
                      HexCase{"ThreeBytesWidthOne", {0x01, 0xAB, 0xCD}, 1, false, "01AB\nCD"},
                      HexCase{"ThreeBytesListWidthOne", {0x01, 0xAB, 0xCD}, 1, true, "0x01,0xAB,\n0xCD"},
                      HexCase{"NoBreakAfterLast", {1, 2, 3, 4}, 2, false, "0102\n0304"},
                      HexCase{"UpperCase", {0xfe, 0x0a}, 0, false, "FE0A"},
                      HexCase{"ListNoWidth", {0xff, 0x00, 0x10}, 0, true, "0xFF,0x00,0x10"}),
    [](const ::testing::TestParamInfo<HexCase>& row) { return std::string(row.param.Name); });

TEST(TextHex, CharToHexAsciiEmptyForNullOrZeroLength) {
  uint8_t one = 1;
  EXPECT_STREQ(QVRP.CharToHexAscii(nullptr, 4, 0, false), "");
  EXPECT_STREQ(QVRP.CharToHexAscii(&one, 0, 0, false), "");
}

TEST(TextHex, CharToHexAsciiUnsignedFormHasNoListForm) {
  const unsigned char data[] = {0xEA, 0x06, 0x09, 0x00};
  EXPECT_STREQ(QVRP.CharToHexAscii(data, sizeof(data), 0), "EA060900");
}

TEST(TextHex, RingTextStaysValidForFourFurtherCalls) {
  const uint8_t first[] = {0x12};
  // The returned text lives in the routine's own storage. The test proves it survives four further
  // calls, and no more.
  char* kept = QVRP.CharToHexAscii(first, 1, 0, false);
  for (int i = 0; i < 4; ++i) {
    uint8_t other = static_cast<uint8_t>(i);
    QVRP.CharToHexAscii(&other, 1, 0, false);
  }
  EXPECT_STREQ(kept, "12");
}

struct HexDecodeCase {
  const char* Name;
  const char* Text;
  std::vector<uint8_t> AsciiToChar;  // HexAsciiToChar
  // The two decoders differ only on digits that are not hex.
  std::vector<uint8_t> NibleToChar;  // ConvHexNibleToChar
};

class HexDecodeTest : public ::testing::TestWithParam<HexDecodeCase> {};

TEST_P(HexDecodeTest, Decodes) {
  const HexDecodeCase& c = GetParam();
  const unsigned char* ascii = QVRP.HexAsciiToChar(c.Text);
  EXPECT_EQ(std::vector<uint8_t>(ascii, ascii + c.AsciiToChar.size()), c.AsciiToChar);
  // The byte after the decoded bytes must be 0, since the result buffer is zero-filled.
  EXPECT_EQ(ascii[c.AsciiToChar.size()], 0) << "byte after the result";
  const unsigned char* nible = QVRP.ConvHexNibleToChar(c.Text);
  EXPECT_EQ(std::vector<uint8_t>(nible, nible + c.NibleToChar.size()), c.NibleToChar);
  EXPECT_EQ(nible[c.NibleToChar.size()], 0) << "byte after the result";
}

INSTANTIATE_TEST_SUITE_P(
    Text, HexDecodeTest,
    ::testing::Values(HexDecodeCase{"Plain", "01aBfF", {0x01, 0xAB, 0xFF}, {0x01, 0xAB, 0xFF}},
                      HexDecodeCase{"BadLowDigit", "1G", {0xFF}, {0x10}},
                      HexDecodeCase{"BadHighDigit", "G1", {0xF1}, {0x01}},
                      HexDecodeCase{"BothBad", "zz", {0xFF}, {0x00}},
                      HexDecodeCase{"TrailingOddIgnored", "ABC", {0xAB}, {0xAB}},
                      HexDecodeCase{"ShorterThanTwo", "A", {}, {}},
                      HexDecodeCase{"Empty", "", {}, {}}),
    [](const ::testing::TestParamInfo<HexDecodeCase>& row) { return std::string(row.param.Name); });

TEST(TextHex, DecodersZeroFillAndStopAt1024Bytes) {
  // Fills four bytes with 0xFF, so the next, shorter result shows whether the bytes after it were
  // cleared.
  QVRP.HexAsciiToChar("FFFFFFFF");
  EXPECT_EQ(QVRP.HexAsciiToChar("01")[1], 0) << "earlier result must be cleared";
  // 3000 digits would make 1500 bytes of 0xAA, but the result stops at 1024. Index 1023 is the
  // last 0xAA and index 1024 is the zero after it.
  std::string longText(3000, 'A');
  const unsigned char* result = QVRP.HexAsciiToChar(longText.c_str());
  EXPECT_EQ(result[1023], 0xAA);
  EXPECT_EQ(result[1024], 0);
  EXPECT_EQ(QVRP.HexAsciiToChar(nullptr)[0], 0);
  EXPECT_EQ(QVRP.ConvHexNibleToChar(nullptr)[0], 0);
}

TEST(TextHex, CheckHasOnlyHexNible) {
  struct {
    const char* Text;
    bool Even;
    bool Expected;
  } cases[] = {{"0123456789abcdefABCDEF", true, true}, {"ABC", false, true}, {"ABC", true, false},
               {"", false, false},                     {"AG", false, false}, {"A B", false, false}};
  // With Even set the digit count must be even, so "ABC" passes only without it. An empty text
  // never passes.
  for (const auto& c : cases) EXPECT_EQ(QVRP.CheckHasOnlyHexNible(c.Text, c.Even), c.Expected) << c.Text;
  EXPECT_FALSE(QVRP.CheckHasOnlyHexNible(nullptr, false));
}

TEST(TextHex, DigitValues) {
  struct {
    char Character;
    uint8_t ConvByte;
    uint8_t ToByte;
  } cases[] = {{'0', 0, 0}, {'9', 9, 9}, {'a', 10, 10}, {'F', 15, 15}, {'g', 255, 0}, {' ', 255, 0}, {'\0', 255, 0}};
  for (const auto& c : cases) {
    // convByte marks a non-hex character with 255, while ToByte gives 0 for it.
    EXPECT_EQ(QVRP.convByte(c.Character), c.ConvByte) << c.Character;
    EXPECT_EQ(QVRP.ToByte(c.Character), c.ToByte) << c.Character;
  }
}

// ---------------------------------------------------------------------------------------------
// Copies

TEST(TextCopies, CopyMemXORCyclesTheKey) {
  // The key repeats over the input, output[i] = input[i] ^ key[i % 3]. On all-zero input that
  // writes the key again and again: 1,2,4,1,2,4,1.
  const uint8_t key[] = {0x01, 0x02, 0x04};
  const uint8_t input[] = {0, 0, 0, 0, 0, 0, 0};
  const std::vector<uint8_t> expected = {1, 2, 4, 1, 2, 4, 1};
  uint8_t output[7] = {};
  EXPECT_TRUE(QVRP.CopyMemXOR(key, 3, input, 7, output));
  EXPECT_EQ(std::vector<uint8_t>(output, output + 7), expected);

  uint8_t plainOutput[7] = {};
  // The free function returns the length instead of a bool.
  EXPECT_EQ(CopyMemXOR(key, 3, input, 7, plainOutput), 7);
  EXPECT_EQ(std::vector<uint8_t>(plainOutput, plainOutput + 7), expected);

  TZeltaMemory buffer;
  buffer.Add("ab");
  // False appends after the existing "ab"; true replaces the buffer's contents.
  EXPECT_TRUE(QVRP.CopyMemXOR(key, 3, input, 7, &buffer, false));
  EXPECT_EQ(Bytes(buffer), std::string("ab") + std::string(expected.begin(), expected.end()));
  EXPECT_TRUE(QVRP.CopyMemXOR(key, 3, input, 7, &buffer, true));
  EXPECT_EQ(Bytes(buffer), std::string(expected.begin(), expected.end()));
}

TEST(TextCopies, CopyMemXORInPlaceRoundTrip) {
  const uint8_t key[] = {0x5A, 0xC3};
  uint8_t data[] = {'s', 'e', 'c', 'r', 'e', 't'};
  // The input and output are one block. XOR with the same key twice gives the original back.
  QVRP.CopyMemXOR(key, 2, data, sizeof(data), data);
  EXPECT_NE(std::string(reinterpret_cast<char*>(data), 6), "secret");
  QVRP.CopyMemXOR(key, 2, data, sizeof(data), data);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 6), "secret");
}

TEST(TextCopies, CopyMemXORRefusesNullAndZero) {
  const uint8_t key[] = {1};
  uint8_t data[2] = {};
  TZeltaMemory buffer;
  // Each null pointer or zero length is refused.
  EXPECT_FALSE(QVRP.CopyMemXOR(nullptr, 1, data, 2, data));
  EXPECT_FALSE(QVRP.CopyMemXOR(key, 0, data, 2, data));
  EXPECT_FALSE(QVRP.CopyMemXOR(key, 1, nullptr, 2, data));
  EXPECT_FALSE(QVRP.CopyMemXOR(key, 1, data, 0, data));
  EXPECT_FALSE(QVRP.CopyMemXOR(key, 1, data, 2, static_cast<uint8_t*>(nullptr)));
  EXPECT_FALSE(QVRP.CopyMemXOR(key, 1, data, 2, static_cast<TZeltaMemory*>(nullptr), true));
  EXPECT_FALSE(QVRP.CopyMemXOR(key, 0, data, 2, &buffer, true));
  EXPECT_EQ(CopyMemXOR(key, 1, data, 0, data), 0);
  // The plain form reports the length's low byte.
  std::vector<uint8_t> big(258);
  // 258 is 0x102, whose low byte is 2.
  EXPECT_EQ(CopyMemXOR(key, 1, big.data(), big.size(), big.data()), 2);
}

TEST(TextCopies, ReversedCopies) {
  const uint8_t source[] = {1, 2, 3, 4, 5};
  uint8_t destination[5] = {};
  // Both forms return the byte count, or 0 when a pointer is null.
  EXPECT_EQ(QVRP.CopyMemInverseBytes(destination, source, 5), 5u);
  EXPECT_EQ(std::vector<uint8_t>(destination, destination + 5), (std::vector<uint8_t>{5, 4, 3, 2, 1}));
  uint8_t plain[5] = {};
  EXPECT_EQ(CopyMemInverse(plain, source, 5), 5u);
  EXPECT_EQ(std::vector<uint8_t>(plain, plain + 5), (std::vector<uint8_t>{5, 4, 3, 2, 1}));
  EXPECT_EQ(QVRP.CopyMemInverseBytes(nullptr, source, 5), 0u);
  EXPECT_EQ(CopyMemInverse(plain, nullptr, 5), 0u);
  // Source and destination the same block: still a true reversal.
  uint8_t same[] = {1, 2, 3, 4};
  // Input and output overlap completely; the result must still be 4,3,2,1 and not half
  // overwritten.
  QVRP.CopyMemInverseBytes(same, same, 4);
  EXPECT_EQ(std::vector<uint8_t>(same, same + 4), (std::vector<uint8_t>{4, 3, 2, 1}));
}

TEST(TextCopies, InverseBytes) {
  struct {
    std::vector<uint8_t> Data;
    uint64_t Swaps;
    std::vector<uint8_t> Expected;
  } cases[] = {{{1, 2, 3, 4, 5}, 2, {5, 4, 3, 2, 1}}, {{1, 2}, 1, {2, 1}}, {{7}, 0, {7}}, {{}, 0, {}}};
  for (auto& c : cases) {
    // Returns the number of swaps, which is the length divided by 2: 5 bytes give 2 and 2 bytes
    // give 1. One byte or none gives 0.
    EXPECT_EQ(QVRP.InverseBytes(c.Data.data(), c.Data.size()), c.Swaps);
    EXPECT_EQ(c.Data, c.Expected);
  }
  EXPECT_EQ(QVRP.InverseBytes(nullptr, 4), 0u);
}

TEST(TextCopies, PaddedCopiesAddNoNul) {
  char field[8];
  // The buffer is pre-filled with '#' so that any byte written past the field, such as a NUL,
  // would show.
  memset(field, '#', sizeof(field));
  // "abc" is padded with blanks to 6 bytes. Bytes 6 and 7 keep their '#'.
  QVRP.strcpy_PBlank(field, "abc", 6);
  EXPECT_EQ(std::string(field, 8), "abc   ##");
  memset(field, '#', sizeof(field));
  // A longer source is cut at the field width.
  QVRP.strcpy_RPadding(field, "abcdefghij", 6, '*');
  EXPECT_EQ(std::string(field, 8), "abcdef##");
  memset(field, '#', sizeof(field));
  // An empty source gives a field made only of the padding character.
  QVRP.strcpy_RPadding(field, "", 4, '0');
  EXPECT_EQ(std::string(field, 8), "0000####");
}

TEST(TextCopies, RemoveChar) {
  struct {
    const char* Text;
    const char* Pattern;
    uint64_t Removed;
    const char* Result;
  } cases[] = {
      {"a,b,c", ",", 2, "abc"},
      {"aaXXXXb", "XX", 2, "aaXXb"},  // the occurrence right behind a removed one stays
      {"XXb", "XX", 2, "b"},
      {"abc", "d", 0, "abc"},
      {"ab", "abc", 0, "ab"},
  };
  for (const auto& c : cases) {
    std::string text = c.Text;
    std::vector<uint8_t> buffer(text.begin(), text.end());
    // Returns the number of bytes removed, not matches. Later bytes move forward, so the result is
    // the first size-removed bytes: "XXb" loses 2 bytes and leaves "b".
    uint64_t removed = QVRP.RemoveChar(buffer.data(), buffer.size(), reinterpret_cast<const uint8_t*>(c.Pattern),
                                       strlen(c.Pattern));
    EXPECT_EQ(removed, c.Removed) << c.Text;
    EXPECT_EQ(std::string(buffer.begin(), buffer.end() - removed), c.Result) << c.Text;
  }
}

// ---------------------------------------------------------------------------------------------
// Search and comparison

TEST(TextSearch, FindBuffInBuff) {
  EXPECT_TRUE(QVRP.FindBuffInBuff("Content-Type: json", "Type"));
  // The search is case-sensitive.
  EXPECT_FALSE(QVRP.FindBuffInBuff("Content", "type"));
  EXPECT_FALSE(QVRP.FindBuffInBuff("ab", "abc"));
  EXPECT_FALSE(QVRP.FindBuffInBuff(nullptr, "a"));
  const char binary[] = {'a', '\0', 'b', 'c'};
  // The length form looks past the NUL; a length of 3 cuts off the "c" it needs.
  EXPECT_TRUE(QVRP.FindBuffInBuff(binary, 4, "bc", 2));
  EXPECT_FALSE(QVRP.FindBuffInBuff(binary, 3, "bc", 2));
}

TEST(TextSearch, HasOnlyNumber) {
  // Letters and digits pass, a space or hyphen fails, and a zero length fails.
  EXPECT_TRUE(QVRP.HasOnlyNumber("abc123", 6));
  EXPECT_FALSE(QVRP.HasOnlyNumber("12 3", 4));
  EXPECT_FALSE(QVRP.HasOnlyNumber("12-3", 4));
  EXPECT_FALSE(QVRP.HasOnlyNumber("123", 0));
  EXPECT_FALSE(QVRP.HasOnlyNumber(nullptr, 3));
}

TEST(TextSearch, HostnameIsIPV4) {
  struct {
    const char* Text;
    bool Expected;
  } cases[] = {
      {"0.0.0.0", true},       {"192.168.10.255", true}, {"010.1.1.1", true},  {"1.2.3", false},
      {"1.2.3.256", false},    {"1.2.3.4.5", false},      {"1..3.4", false},    {"1.2.3.", false},
      {".1.2.3", false},       {"1.2.3.4a", false},       {"1234.1.1.1", false}, {"a.b.c.d", false},
      {"", false},             {"host.example", false},   {"-1.2.3.4", false},  {"1.2.3.4 ", false},
  };
  // Passing needs four dot-separated parts of one to three digits, each at most 255. Leading zeros
  // are accepted, and any other character, including a trailing space, fails.
  for (const auto& c : cases) EXPECT_EQ(QVRP.HostnameIsIPV4(c.Text), c.Expected) << "[" << c.Text << "]";
  EXPECT_FALSE(QVRP.HostnameIsIPV4(nullptr));
}

TEST(TextSearch, ValorEntreRef) {
  struct {
    uint32_t N;
    const char* Value;  // null: the default
    uint32_t Position;
    uint32_t Length;
  } cases[] = {{1, "a", 1, 1},       {2, "b", 3, 1},       {3, nullptr, 5, 0},  // empty field: default, position set
               {4, "d", 6, 1},       {5, nullptr, 0, 0},   {0, nullptr, 0, 0}};
  const char* text = "a;b;;d";
  const char* fallback = "default";
  for (const auto& c : cases) {
    // Seeded with 99 so that an output the routine leaves unset would show.
    uint32_t position = 99, length = 99;
    const char* field = QVRP.ValorEntreRef(text, ';', c.N, fallback, &position, &length);
    if (c.Value) {
      EXPECT_EQ(std::string(field, length), c.Value) << c.N;
      // The field is a pointer into the text itself, not a copy.
      EXPECT_EQ(field, text + position - 1) << "points into the text, field " << c.N;
    } else {
      EXPECT_EQ(field, fallback) << c.N;
    }
    EXPECT_EQ(position, c.Position) << c.N;
    EXPECT_EQ(length, c.Length) << c.N;
  }
  // The position and length outputs may be null.
  EXPECT_EQ(QVRP.ValorEntreRef(nullptr, ';', 1, fallback, nullptr, nullptr), fallback);
}

TEST(TextSearch, ValorEntreRefWide) {
  const wchar_t* text = L"a;bb;;d";
  uint32_t position = 0, length = 0;
  // The wide form keeps the same rules: "bb" begins at position 3.
  const wchar_t* field = QVRP.ValorEntreRef(text, L';', 2, L"x", &position, &length);
  EXPECT_EQ(std::wstring(field, length), L"bb");
  EXPECT_EQ(position, 3u);
  const wchar_t* fallback = L"x";
  EXPECT_EQ(QVRP.ValorEntreRef(text, L';', 3, fallback, &position, &length), fallback);
  EXPECT_EQ(position, 6u);
  EXPECT_EQ(QVRP.ValorEntreRef(text, L';', 9, fallback, &position, &length), fallback);
  EXPECT_EQ(position, 0u);
}

TEST(TextSearch, StrcmpNarrowWide) {
  EXPECT_EQ(QVRP.strcmp("abc", L"abc"), 0);
  EXPECT_EQ(QVRP.strcmp("abc", L"abd"), -1);
  EXPECT_EQ(QVRP.strcmp("abc", L"ab"), -1);
  EXPECT_EQ(QVRP.strcmp("", L""), 0);
  // A byte above 0x7F is a negative character, unlike its wide code point.
  EXPECT_EQ(QVRP.strcmp("\xE9", L"\u00E9"), -1);
  EXPECT_EQ(QVRP.strcmp(nullptr, L""), -1);
}

TEST(TextSearch, BufferComparisons) {
  TZeltaMemory a, b, c, empty1, empty2;
  a.Add("abc");
  b.Add("abc");
  c.Add("abd");
  // On TZeltaMemory, strcmp stops at a NUL while memcmp compares every counted byte.
  EXPECT_EQ(QVRP.strcmp(&a, &b), 0);
  EXPECT_LT(QVRP.strcmp(&a, &c), 0);
  EXPECT_EQ(QVRP.memcmp(&a, &b), 0);
  EXPECT_LT(QVRP.memcmp(&a, &c), 0);
  EXPECT_GT(QVRP.memcmp(&c, &a), 0);
  TZeltaMemory longer;
  longer.Add("abcd");
  EXPECT_EQ(QVRP.strcmp(&a, &longer), -1);
  EXPECT_EQ(QVRP.memcmp(&a, &longer), -1);
  // Two empty buffers compare as -1, not 0.
  EXPECT_EQ(QVRP.strcmp(&empty1, &empty2), -1);
  EXPECT_EQ(QVRP.memcmp(&empty1, &empty2), -1);
  EXPECT_EQ(QVRP.memcmp(&a, nullptr), -1);
  // memcmp sees bytes after a NUL; strcmp stops there.
  TZeltaMemory x, y;
  x.Add("a\0b", 3);
  y.Add("a\0c", 3);
  EXPECT_EQ(QVRP.strcmp(&x, &y), 0);
  EXPECT_NE(QVRP.memcmp(&x, &y), 0);
}

// ---------------------------------------------------------------------------------------------
// Case and character width

TEST(TextCase, UpperCaseBuffers) {
  TZeltaMemory buffer;
  buffer.Add("abc-1z");
  // The buffer is upper-cased in place, and the call returns its byte count.
  EXPECT_EQ(QVRP.UpperCase(&buffer), 6u);
  EXPECT_EQ(Bytes(buffer), "ABC-1Z");
  // The text form replaces the buffer's old contents.
  EXPECT_EQ(QVRP.UpperCase("new text", &buffer), 8u);
  EXPECT_EQ(Bytes(buffer), "NEW TEXT");
  // The buffer's own data is upper-cased in place, not copied over itself.
  TZeltaMemory own;
  own.Add("own");
  EXPECT_EQ(QVRP.UpperCase(own.Text(), &own), 3u);
  EXPECT_EQ(Bytes(own), "OWN");
  TZeltaMemory empty;
  EXPECT_EQ(QVRP.UpperCase(&empty), 0u);
  EXPECT_EQ(QVRP.UpperCase(static_cast<TZeltaMemory*>(nullptr)), 0u);
}

TEST(TextCase, UpperCaseTexts) {
  char text[] = "mixed Case";
  char output[16];
  memset(output, '#', sizeof(output));
  // Exactly 5 characters go to output, with no terminator.
  EXPECT_EQ(QVRP.UpperCase(text, 5, output), 5u);
  EXPECT_EQ(std::string(output, 6), "MIXED#") << "no NUL is written";
  // Length -1 means "up to the NUL", and a null output upper-cases the text in place.
  EXPECT_EQ(QVRP.UpperCase(text, -1, nullptr), 10u);
  EXPECT_STREQ(text, "MIXED CASE");

  wchar_t wide[] = L"ab\u00e9\U0001F600";
  // Four characters, because this platform's wchar_t holds U+1F600 in one unit.
  EXPECT_EQ(QVRP.UpperCase(wide, -1, nullptr), 4u);
  EXPECT_EQ(wide[0], L'A');
  EXPECT_EQ(wide[1], L'B');
  EXPECT_EQ(static_cast<uint32_t>(wide[3]), 0x1F600u) << "characters beyond 16 bits are kept";

  TZeltaMemory buffer;
  buffer.Add("x");
  // The wide characters are appended after the existing "x".
  EXPECT_EQ(QVRP.UpperCase(L"ok", &buffer), 2u);
  ASSERT_EQ(buffer.Count(), 1u + 2 * sizeof(wchar_t));
  // The appended text starts at offset 1, which is not aligned for wchar_t, so it is read through
  // memcpy.
  const wchar_t* appended = reinterpret_cast<const wchar_t*>(buffer.FileData + 1);
  wchar_t first, second;
  memcpy(&first, appended, sizeof(first));
  memcpy(&second, appended + 1, sizeof(second));
  EXPECT_EQ(first, L'O');
  EXPECT_EQ(second, L'K');
}

TEST(TextWidth, NarrowAndWidenCopies) {
  EXPECT_STREQ(QVRP.ToChar(L"abc", -1), "abc");
  // The length limits the copy to 2 characters.
  EXPECT_STREQ(QVRP.ToChar(L"abcdef", 2), "ab");
  EXPECT_STREQ(QVRP.ToChar(static_cast<const wchar_t*>(nullptr), -1), "");
  char narrow[8];
  memset(narrow, '#', sizeof(narrow));
  // U+0141 keeps only 0x41, which is 'A'.
  QVRP.strcpy(narrow, L"\u0141x", -1);  // low byte only
  EXPECT_EQ(std::string(narrow, 3), std::string("\x41x\0", 3));
  memset(narrow, '#', sizeof(narrow));
  // strncpy copies at most the given count, adds a NUL and returns how many characters it copied.
  EXPECT_EQ(QVRP.strncpy(narrow, L"abcdef", 3), 3u);
  EXPECT_EQ(std::string(narrow, 4), std::string("abc\0", 4));
  EXPECT_EQ(QVRP.strncpy(narrow, L"ab", 5), 2u);
  EXPECT_STREQ(narrow, "ab");
  wchar_t wide[8];
  // Each byte widens as an unsigned value.
  QVRP.strcpy(wide, "a\xE9", -1);
  EXPECT_EQ(static_cast<uint32_t>(wide[1]), 0xE9u) << "bytes widen as 0-255";
  EXPECT_EQ(wide[2], L'\0');
}

// ---------------------------------------------------------------------------------------------
// Numbers and small texts

TEST(TextNumbers, ToInt) {
  struct {
    const char* Text;
    int64_t Length;
    int32_t Expected;
  } cases[] = {
      {"123", -1, 123},
      {"  -45xyz", -1, -45},
      {"abc", -1, 0},
      {"2147483647", -1, INT32_MAX},
      {"2147483648", -1, INT32_MAX},
      {"-2147483649", -1, INT32_MIN},
      {"99999999999999999999999999", -1, INT32_MAX},
      {"-99999999999999999999999999", -1, INT32_MIN},
      {"1000000000000000000001234", -1, INT32_MAX},
      {"12345", 2, 12},
      {"12345", 0, 0},
      {"0000000000000000001234", -1, 1},  // only the first 19 characters count
  };
  for (const auto& c : cases) EXPECT_EQ(QVRP.ToInt(c.Text, c.Length), c.Expected) << c.Text << " / " << c.Length;
  EXPECT_EQ(QVRP.ToInt("77"), 77);
  EXPECT_EQ(QVRP.ToInt(nullptr), 0);
  EXPECT_EQ(QVRP.ToInt(nullptr, 3), 0);
  // A text without NUL inside the given length is never read past it.
  const char unterminated[2] = {'4', '2'};
  EXPECT_EQ(QVRP.ToInt(unterminated, 2), 42);
}

TEST(TextNumbers, ToFloat) {
  EXPECT_FLOAT_EQ(QVRP.ToFloat("1.5"), 1.5f);
  // Length 4 reads only "2.25", so the exponent is never seen.
  EXPECT_FLOAT_EQ(QVRP.ToFloat("2.25e1", 4), 2.25f);
  // Values beyond float range are held at ±FLT_MAX.
  EXPECT_FLOAT_EQ(QVRP.ToFloat("1e300"), FLT_MAX);
  EXPECT_FLOAT_EQ(QVRP.ToFloat("-1e300"), -FLT_MAX);
  EXPECT_FLOAT_EQ(QVRP.ToFloat(nullptr), 0.0f);
}

TEST(TextNumbers, SmallTexts) {
  // Written as -2147483647 - 1 because 2147483648 on its own does not fit an int.
  EXPECT_STREQ(QVRP.ToChar(-2147483647 - 1), "-2147483648");
  EXPECT_STREQ(QVRP.ToChar(0), "0");
  EXPECT_STREQ(QVRP.BoolString(true), "Sim");
  EXPECT_STREQ(QVRP.BoolString(false), "Nao");
  // The two bytes of a 16-bit value trade places.
  EXPECT_EQ(QVRP.InvertByteInt(0x1234), 0x3412);
}

// The format attribute lets the compiler check each call's arguments against its format; GCC
// accepts it on a declaration and not on a definition.
char* CallFormatStr(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Packs its variable arguments into the va_list form of FormatStr.
char* CallFormatStr(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  // The va_list is handed over between va_start and va_end, so it is still valid while FormatStr
  // reads it.
  char* text = QVRP.FormatStr(format, arguments);
  va_end(arguments);
  return text;
}

TEST(TextNumbers, FormatStr) {
  char* text = CallFormatStr("%s=[%d]", "count", 42);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "count=[42]");
  // The text is on the heap and is released with free.
  free(text);
  std::string large(5000, 'x');
  text = CallFormatStr("%s!", large.c_str());
  ASSERT_NE(text, nullptr);
  // 5000 'x' plus '!' make 5001 characters.
  EXPECT_EQ(strlen(text), 5001u);
  free(text);
  EXPECT_EQ(CallFormatStr("%s", ""), nullptr) << "an empty result gives null";
}

TEST(TextNumbers, Checksums) {
  const uint8_t data[] = {0x80, 0x80, 0x01, 0xFF};
  // The data bytes add up to 0x200, so the 8-bit sum is 0x10 + 0x200 = 0x210, cut to 0x10.
  EXPECT_EQ(QVRP.CRC_Sum(0x10, data, 4), static_cast<uint8_t>(0x10 + 0x80 + 0x80 + 0x01 + 0xFF));
  // Each byte is XORed into the seed: 0x80^0x80 cancel, and 0x10^0x01^0xFF = 0xEE.
  EXPECT_EQ(QVRP.CRC_XOR(0x10, data, 4), 0x10 ^ 0x80 ^ 0x80 ^ 0x01 ^ 0xFF);
  // 0xFFFFFFFF + 0x200 wraps to 0x1FF in 32 bits.
  EXPECT_EQ(QVRP.CRC_Sum32Bits(0xFFFFFFFFu, data, 4), static_cast<uint32_t>(0xFFFFFFFFu + 0x200u));
  // Null data leaves the seed, 7, as the result.
  EXPECT_EQ(QVRP.CRC_Sum(7, nullptr, 4), 7);
}

// ---------------------------------------------------------------------------------------------
// Character sets

struct Utf8Case {
  const char* Name;
  std::string Input;
  std::string Expected;
};

class UTF8ToMemoryTest : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(UTF8ToMemoryTest, ConvertsToLatin1) {
  const Utf8Case& c = GetParam();
  TZeltaMemory output;
  // The old content must be replaced, not appended to.
  output.Add("old content");
  ASSERT_TRUE(QVRP.UTF8ToMemory(c.Input.c_str(), &output));
  EXPECT_EQ(Bytes(output), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Text, UTF8ToMemoryTest,
    ::testing::Values(Utf8Case{"Accent", "\x4F\x6C\xC3\xA1", "\x4F\x6C\xE1"},
                      Utf8Case{"Ascii", "plain text", "plain text"},
                      Utf8Case{"Empty", "", ""},
                      Utf8Case{"EuroSign", "10 \xE2\x82\xAC", "10 ?"},
                      Utf8Case{"EnDashBetweenAccents", "\xC3\xA9\xE2\x80\x93\xC3\xA7", "\xE9?\xE7"},
                      Utf8Case{"Emoji", "a\xF0\x9F\x98\x80" "b", "a?b"},
                      Utf8Case{"InvalidByte", "a\xFF" "b", "a?b"},
                      Utf8Case{"TruncatedSequenceInside", "a\xE2\x82" "b", "a?b"},
                      Utf8Case{"TruncatedAtEnd", "ab\xC3", "ab?"},
                      Utf8Case{"LoneContinuation", "\x80\x80x", "??x"},
                      Utf8Case{"LastLatin1", "\xC3\xBF", "\xFF"},
                      Utf8Case{"FirstBeyondLatin1", "\xC4\x80", "?"},
                      Utf8Case{"C1Control", "\xC2\x85", "\x85"},
                      Utf8Case{"TagLetterA", "a\xF3\xA0\x81\xA1" "b", "a?b"},
                      Utf8Case{"TagCancel", "\xF3\xA0\x81\xBF", "?"},
                      Utf8Case{"TagFlagSequence", "\xF0\x9F\x8F\xB4\xF3\xA0\x81\xA7\xF3\xA0\x81\xA2\xF3\xA0\x81\xBF",
                               "????"},
                      Utf8Case{"VariationSelector", "x\xEF\xB8\x8F", "x?"},
                      Utf8Case{"ZeroWidthJoiner", "\xE2\x80\x8D", "?"},
                      Utf8Case{"ByteOrderMark", "\xEF\xBB\xBF" "a", "?a"},
                      Utf8Case{"SoftHyphenKept", "\xC2\xAD", "\xAD"},
                      Utf8Case{"EncodedSurrogate", "\xED\xA0\x80", "???"},
                      Utf8Case{"OverlongSlash", "\xC0\xAF", "??"},
                      Utf8Case{"BeyondUnicode", "\xF4\x90\x80\x80", "????"},
                      Utf8Case{"LastCodePoint", "\xF4\x8F\xBF\xBF", "?"}),
    [](const ::testing::TestParamInfo<Utf8Case>& row) { return std::string(row.param.Name); });

// The UTF-8 form of a code point, written here from the encoding's definition.
std::string EncodeUtf8(uint32_t codePoint) {
  std::string out;
  // There is no range check, so surrogates are encoded too. The loop uses this to feed encoded
  // surrogates.
  if (codePoint < 0x80) {
    out.push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else if (codePoint < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
  return out;
}

// What the user must see: the byte itself up to U+00FF, else one "?". A surrogate's three bytes
// are no character at all: each becomes a "?". U+0000 ends the text, so nothing is left of it.
std::string Latin1Reference(uint32_t codePoint) {
  if (codePoint == 0) return "";
  if (codePoint <= 0xFF) return std::string(1, static_cast<char>(codePoint));
  if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return "???";
  return "?";
}

TEST(TextCharset, UTF8ToMemoryEveryCodePointAgainstTheReference) {
  TZeltaMemory output;
  int mismatches = 0;
  // Covers every code point from 0 to 0x10FFFF. After 10 mismatches the loop stops, to keep the
  // failure output short.
  for (uint32_t codePoint = 0; codePoint <= 0x10FFFF && mismatches < 10; ++codePoint) {
    // Between two plain letters, so a dropped or swallowed neighbour shows too.
    const std::string input = "<" + EncodeUtf8(codePoint) + ">";
    // The same output buffer is reused, which works because each conversion replaces what it
    // holds.
    ASSERT_TRUE(QVRP.UTF8ToMemory(input.c_str(), &output)) << std::hex << codePoint;
    // For code point 0 the NUL ends the C text right after "<".
    const std::string expected = codePoint == 0 ? "<" : "<" + Latin1Reference(codePoint) + ">";
    if (Bytes(output) != expected) {
      ++mismatches;
      ADD_FAILURE() << "U+" << std::hex << codePoint << ": got [" << Bytes(output) << "]";
    }
  }
}

TEST(TextCharset, UTF8ToMemoryNullArguments) {
  TZeltaMemory output;
  // Either null argument makes the conversion fail.
  EXPECT_FALSE(QVRP.UTF8ToMemory(nullptr, &output));
  EXPECT_FALSE(QVRP.UTF8ToMemory("x", nullptr));
}

TEST(TextCharset, ToUtf8IsStrict) {
  TZeltaIconv iconvText;
  TZeltaMemory input, output;
  input.Add("\x4F\x6C\xC3\xA1");
  // Converts the input into the character set named by the third argument.
  EXPECT_EQ(iconvText.ToUtf8(&input, &output, "ISO-8859-1"), QVERR_SUCCESS);
  EXPECT_EQ(Bytes(output), "\x4F\x6C\xE1");

  TZeltaMemory euro, untouched;
  euro.Add("\xE2\x82\xAC");
  untouched.Add("keep");
  // Input that cannot be represented in that set gives QVERR_CONVERSION.
  EXPECT_EQ(iconvText.ToUtf8(&euro, &untouched, "ISO-8859-1"), QVERR_CONVERSION);
  EXPECT_EQ(Bytes(untouched), "keep") << "output unchanged on failure";

  // An unknown set name also gives QVERR_CONVERSION; a null buffer gives QVERR_INVALID_ARGUMENT.
  EXPECT_EQ(iconvText.ToUtf8(&input, &output, "NO-SUCH-CHARSET"), QVERR_CONVERSION);
  EXPECT_EQ(iconvText.ToUtf8(nullptr, &output, "ISO-8859-1"), QVERR_INVALID_ARGUMENT);
  EXPECT_EQ(iconvText.ToUtf8(&input, nullptr, "ISO-8859-1"), QVERR_INVALID_ARGUMENT);
}

TEST(TextCharset, ToUtf8IntoWiderSetsIsNotCutShort) {
  TZeltaIconv iconvText;
  TZeltaMemory input, output;
  input.Add("abcd");
  ASSERT_EQ(iconvText.ToUtf8(&input, &output, "UTF-32LE"), QVERR_SUCCESS);
  // Four characters at 4 bytes each make 16 bytes, so 'b' is at offset 4.
  ASSERT_EQ(output.Count(), 16u);
  EXPECT_EQ(output.FileData[4], 'b');
}

// ---------------------------------------------------------------------------------------------
// Last-error text

TEST(TextErrors, GetLastErrorMessage) {
  std::string system = strerror(ENOENT);
  ASSERT_GT(system.size(), 2u);
  // The expected text is the code in 8 upper-case hex digits, then ": ", then the system text
  // without its last two characters. ENOENT is 2.
  EXPECT_EQ(std::string(QVRP.GetLastErrorMessage(ENOENT)), "0x00000002: " + system.substr(0, system.size() - 2));
  // SetLastError sets errno, and the argument-free GetLastErrorMessage reads it. EACCES is 13,
  // which is 0x0D.
  QVRP.SetLastError(EACCES);
  EXPECT_EQ(errno, EACCES);
  std::string denied = strerror(EACCES);
  EXPECT_EQ(std::string(QVRP.GetLastErrorMessage()), "0x0000000D: " + denied.substr(0, denied.size() - 2));
  // Codes the system does not know still give a text.
  std::string unknown = QVRP.GetLastErrorMessage(99999);
  // 99999 is 0x1869F.
  EXPECT_EQ(unknown.rfind("0x0001869F", 0), 0u) << unknown;
  // -1 as 32 bits is 0xFFFFFFFF.
  EXPECT_EQ(std::string(QVRP.GetLastErrorMessage(-1)).rfind("0xFFFFFFFF", 0), 0u);
}

}  // namespace
