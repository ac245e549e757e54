// TZeltaTLV: decoding well-formed and malformed data, the length forms written by Encode, round
// trips, nested containers, lookups by tag and index, and the value and file helpers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "TZeltaMemory.h"
#include "TZeltaTLV.h"

namespace {

// Spaces are dropped and the remaining digits are read in pairs, so "30 06" gives {0x30, 0x06}. A
// final unpaired digit is ignored because the loop needs i + 1 inside the string.
std::vector<uint8_t> FromHex(const std::string& text) {
  std::vector<uint8_t> bytes;
  std::string digits;
  for (char c : text)
    if (c != ' ') digits += c;
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  return bytes;
}

// Each byte becomes two uppercase digits, high nibble first, so 0xA5 becomes "A5". The result is
// directly comparable with the hex strings the tests expect.
std::string ToHex(const uint8_t* bytes, uint64_t length) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (uint64_t i = 0; i < length; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

std::string ToHex(const TZeltaMemory& memory) { return ToHex(memory.FileData, memory.Count()); }

// The memory is cleared first, so each case starts from nothing. Add runs only when there are
// bytes. A failed ASSERT here returns from Load only, not from the calling test.
void Load(TZeltaMemory* memory, const std::vector<uint8_t>& bytes) {
  memory->Clear();
  if (!bytes.empty()) {
    ASSERT_TRUE(memory->Add(bytes.data(), bytes.size()));
  }
}

// The children of a node as text: "TAG:VALUE" for a primitive, "TAG{...}" for a constructed one.
std::string Describe(TZeltaTLV* node) {
  std::string text;
  // Recursion follows constructed children. The tag prints in hex without leading zeros, so tag 2
  // shows as "2" and 0x9F27 as "9F27".
  for (uint64_t i = 0; i < node->Count(); ++i) {
    TZeltaTLV* child = node->GetItem(i);
    if (!text.empty()) text += ' ';
    char tag[16];
    snprintf(tag, sizeof(tag), "%X", child->TagNumber);
    text += tag;
    if (child->TagConstructed)
      text += "{" + Describe(child) + "}";
    else
      text += ":" + ToHex(child->TagValue);
  }
  return text;
}

// ---- decoding well-formed data ----

struct DecodeCase {
  const char* name;
  const char* input;
  const char* tree;
};

// The tree column is what Describe must print for the decoded root. In LongForm82, 0x82 says two
// length bytes follow, and 00 03 gives a length of 3.
const DecodeCase kDecodeCases[] = {
    {"SequenceOfTwoIntegers", "30 06 02 01 05 02 01 07", "30{2:05 2:07}"},
    {"TwoTopLevelElements", "02 01 01 02 01 02", "2:01 2:02"},
    {"EmptyPrimitive", "05 00", "5:"},
    {"TwoByteTag", "9F 27 01 AA", "9F27:AA"},
    {"ThreeByteTag", "1F 9F 05 01 AA", "1F9F05:AA"},
    {"LongForm81", "04 81 03 AA BB CC", "4:AABBCC"},
    {"LongForm82", "04 82 00 03 AA BB CC", "4:AABBCC"},
    {"LongForm83", "04 83 00 00 03 AA BB CC", "4:AABBCC"},
    {"LongForm84", "04 84 00 00 00 03 AA BB CC", "4:AABBCC"},
    {"NestedSetOfSequence", "31 08 30 06 06 01 55 13 01 41", "31{30{6:55 13:41}}"},
    {"ContextConstructed", "A0 03 02 01 05", "A0{2:05}"},
};

class TLVDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(TLVDecode, BuildsTheTree) {
  TZeltaMemory data;
  Load(&data, FromHex(GetParam().input));
  TZeltaTLV root;
  ASSERT_TRUE(root.Decode(&data));
  EXPECT_EQ(Describe(&root), GetParam().tree);
  // After a successful Decode, the root's own TagValue holds the whole input.
  EXPECT_EQ(ToHex(root.TagValue), ToHex(data));
}

INSTANTIATE_TEST_SUITE_P(Table, TLVDecode, ::testing::ValuesIn(kDecodeCases),
                         [](const ::testing::TestParamInfo<DecodeCase>& row) { return row.param.name; });

// A0 is context class (2) with the constructed bit set, and its 81 03 length yields QtdBytesOfLen
// 1. In 9F 27, the low bits 1F of 9F announce a longer tag, and 27 has its top bit clear, so the
// tag ends after 2 bytes.
TEST(TLVDecodeFields, ClassConstructedAndLengthCodeOfEachNode) {
  TZeltaMemory data;
  Load(&data, FromHex("A0 81 03 02 01 05 9F 27 00"));
  TZeltaTLV root;
  ASSERT_TRUE(root.Decode(&data));
  TZeltaTLV* context = root.GetValueTLV(0xA0, 0);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->TagClass, 2u);
  EXPECT_EQ(context->TagConstructed, 1u);
  EXPECT_EQ(context->TagNumberLenBytes, 1u);
  EXPECT_EQ(context->TagValueLen, 3u);
  EXPECT_EQ(context->QtdBytesOfLen, 1u);
  TZeltaTLV* twoByte = root.GetValueTLV(0x9F27, 0);
  ASSERT_NE(twoByte, nullptr);
  EXPECT_EQ(twoByte->TagClass, 2u);
  EXPECT_EQ(twoByte->TagConstructed, 0u);
  EXPECT_EQ(twoByte->TagNumberLenBytes, 2u);
  EXPECT_EQ(twoByte->TagValueLen, 0u);
}

// ---- decoding malformed data (every length is checked against the data) ----

struct MalformedCase {
  const char* name;
  const char* input;
};

// Several cases trace to a length past the data. In TwoBytesLeftOver, "01 02" asks for 2 value
// bytes after the end. In LengthJustPastEnd, a length of 2 finds 1 byte left. In
// InnerLengthOversized, 0x7FFFFFFF is declared inside a 7-byte outer value.
const MalformedCase kMalformedCases[] = {
    {"ConstructedEmpty", "30 00"},
    {"TwoBytesLeftOver", "02 01 05 01 02"},
    {"ValueTruncated", "02 03 05"},
    {"LongLengthTruncated", "02 82 01"},
    {"LengthByteMissing", "02"},
    {"TagRunsOut", "9F"},
    {"TagLongerThanFourBytes", "1F 9F 9F 9F 01 00"},
    {"FiveLengthBytes", "02 85 00 00 00 00 01 00"},
    {"IndefiniteLength", "30 80 02 01 05 00 00"},
    {"LengthFFFFFFFF", "02 84 FF FF FF FF 00"},
    {"LengthJustPastEnd", "02 84 00 00 00 02 00"},
    {"InnerValueTruncated", "30 03 02 02 05"},
    {"InnerLengthPastOuter", "30 04 02 84 00 00"},
    {"InnerLengthOversized", "30 07 02 84 7F FF FF FF 00"},
    {"TagZero", "00 00"},
};

class TLVMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(TLVMalformed, FailsAndEmptiesTheValue) {
  TZeltaMemory data;
  Load(&data, FromHex(GetParam().input));
  TZeltaTLV root;
  // A failed Decode leaves the root's TagValue empty, not holding the partial input.
  EXPECT_FALSE(root.Decode(&data));
  EXPECT_EQ(root.TagValue.Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, TLVMalformed, ::testing::ValuesIn(kMalformedCases),
                         [](const ::testing::TestParamInfo<MalformedCase>& row) { return row.param.name; });

TEST(TLVMalformedData, EmptyAndNullDataFail) {
  TZeltaTLV root;
  TZeltaMemory empty;
  EXPECT_FALSE(root.Decode(&empty));
  EXPECT_FALSE(root.Decode(nullptr));
  EXPECT_EQ(root.Count(), 0u);
}

TEST(TLVMalformedData, ElementsBeforeTheFaultStay) {
  TZeltaMemory data;
  // The first element decodes and is kept as a child. The second element asks for 5 bytes when
  // only 1 remains, so the decode fails without removing the child already built.
  Load(&data, FromHex("02 01 05 02 05 01"));
  TZeltaTLV root;
  EXPECT_FALSE(root.Decode(&data));
  EXPECT_EQ(Describe(&root), "2:05");
}

// Every cut of a valid nested structure fails cleanly (ASan watches for reads past the end).
TEST(TLVMalformedData, EveryTruncationFails) {
  // The 0x000E = 14 in the header matches the 18 bytes minus the 4-byte header. Every prefix from
  // 1 to 17 bytes must therefore be refused, and only the full 18 bytes decode.
  std::vector<uint8_t> full = FromHex("30 82 00 0E 31 09 30 07 06 03 55 04 03 13 00 02 01 01");
  for (size_t cut = 1; cut < full.size(); ++cut) {
    SCOPED_TRACE(cut);
    TZeltaMemory data;
    Load(&data, std::vector<uint8_t>(full.begin(), full.begin() + cut));
    TZeltaTLV root;
    EXPECT_FALSE(root.Decode(&data));
  }
  TZeltaMemory data;
  Load(&data, full);
  TZeltaTLV root;
  EXPECT_TRUE(root.Decode(&data));
}

TEST(TLVMalformedData, DeepNestingFailsWithoutExhaustingTheStack) {
  // 100000 levels of "30 84 LL LL LL LL": far beyond any real structure.
  const size_t levels = 100000;
  std::vector<uint8_t> bytes;
  bytes.reserve(levels * 6 + 3);
  for (size_t i = 0; i < levels; ++i) {
    // Each level's length covers everything after its own 6-byte header: 6 bytes for each level
    // below plus 3 for the final integer. The innermost level gets 3 and the outermost 99999 * 6 +
    // 3 = 599997. Because every length is consistent, only the depth can make Decode fail.
    uint32_t inner = static_cast<uint32_t>((levels - 1 - i) * 6 + 3);
    bytes.insert(bytes.end(), {0x30, 0x84, static_cast<uint8_t>(inner >> 24), static_cast<uint8_t>(inner >> 16),
                               static_cast<uint8_t>(inner >> 8), static_cast<uint8_t>(inner)});
  }
  bytes.insert(bytes.end(), {0x02, 0x01, 0x05});
  TZeltaMemory data;
  Load(&data, bytes);
  TZeltaTLV root;
  EXPECT_FALSE(root.Decode(&data));
}

TEST(TLVMalformedData, ModerateNestingDecodes) {
  std::vector<uint8_t> bytes = {0x02, 0x01, 0x05};
  // The largest wrapped content before the last wrap is 3 + 19 * 2 = 41 bytes, under 0x80. A
  // single short-form length byte therefore always fits.
  for (int i = 0; i < 20; ++i) {
    std::vector<uint8_t> wrapped = {0x30, static_cast<uint8_t>(bytes.size())};
    wrapped.insert(wrapped.end(), bytes.begin(), bytes.end());
    bytes = wrapped;
  }
  TZeltaMemory data;
  Load(&data, bytes);
  TZeltaTLV root;
  ASSERT_TRUE(root.Decode(&data));
  TZeltaTLV* node = &root;
  for (int i = 0; i < 20; ++i) {
    node = node->GetValueTLV(0x30, 0);
    ASSERT_NE(node, nullptr);
  }
  EXPECT_EQ(Describe(node), "2:05");
}

// ---- encoding: the length forms ----

struct LengthCase {
  const char* name;
  uint32_t length;
  const char* header;
  uint8_t code;
};

// Up to 0x7F the length is one byte. From 0x80 the expected header is a long form with a leading
// 00 byte: 200 gives 82 00 C8 and 300 gives 83 00 01 2C. The code counts the bytes after the first
// length byte, or 1 for the short form.
const LengthCase kLengthCases[] = {
    {"Zero", 0, "13 00", 1},
    {"Five", 5, "13 05", 1},
    {"Short7F", 0x7F, "13 7F", 1},
    {"Long80", 0x80, "13 82 00 80", 2},
    {"Long200", 200, "13 82 00 C8", 2},
    {"LongFF", 0xFF, "13 82 00 FF", 2},
    {"Long100", 0x100, "13 83 00 01 00", 3},
    {"Long300", 300, "13 83 00 01 2C", 3},
    {"LongFFFF", 0xFFFF, "13 83 00 FF FF", 3},
    {"Long10000", 0x10000, "13 84 00 01 00 00", 4},
    {"Long70000", 70000, "13 84 00 01 11 70", 4},
};

class TLVEncodeLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(TLVEncodeLength, WritesTheLengthFormAndDecodesBack) {
  const LengthCase& c = GetParam();
  std::vector<uint8_t> value(c.length);
  // Letters cycling A to Z make the value bytes non-uniform, so the round trip compares real
  // content.
  for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<uint8_t>('A' + i % 26);
  TZeltaTLV container;
  // The last argument is the reverse flag, shown by ReverseStoresTheBytesBackwards. With 0, the
  // bytes keep their order.
  ASSERT_TRUE(container.AddTag(0x13, value.data(), value.size(), 0));
  // QtdBytesOfLen is already set when AddTag stores the child, before Encode runs.
  EXPECT_EQ(container.GetItem(0)->QtdBytesOfLen, c.code);
  ASSERT_TRUE(container.Encode());

  std::vector<uint8_t> expected = FromHex(c.header);
  expected.insert(expected.end(), value.begin(), value.end());
  EXPECT_EQ(ToHex(container.TagValue), ToHex(expected.data(), expected.size()));

  TZeltaTLV decoded;
  ASSERT_TRUE(decoded.Decode(&container.TagValue));
  ASSERT_EQ(decoded.Count(), 1u);
  EXPECT_EQ(decoded.GetItem(0)->TagNumber, 0x13u);
  EXPECT_EQ(decoded.GetItem(0)->TagValueLen, c.length);
  EXPECT_EQ(ToHex(decoded.GetItem(0)->TagValue), ToHex(value.data(), value.size()));
}

INSTANTIATE_TEST_SUITE_P(Table, TLVEncodeLength, ::testing::ValuesIn(kLengthCases),
                         [](const ::testing::TestParamInfo<LengthCase>& row) { return row.param.name; });

// ---- encoding: trees ----

TEST(TLVEncode, NestedContainersRoundTrip) {
  // SEQUENCE { SET { SEQUENCE { OID 2.5.4.3, PrintableString "Ana" } }, INTEGER 0x80 }
  TZeltaTLV attribute;
  const uint8_t oid[] = {0x55, 0x04, 0x03};
  // The lengths nest as follows. 06 03 550403 and 13 03 416E61 make 10 bytes (30 0A). Wrapped,
  // that is 12 bytes (31 0C). With 02 02 0080 added, the outer length is 0x12 = 18.
  ASSERT_TRUE(attribute.AddTag(0x06, oid, sizeof(oid), 0));
  ASSERT_TRUE(attribute.AddTag(0x13, reinterpret_cast<const unsigned char*>("Ana"), 3, 0));
  ASSERT_TRUE(attribute.Encode());
  TZeltaTLV set;
  ASSERT_TRUE(set.AddTag(0x30, &attribute.TagValue));
  ASSERT_TRUE(set.Encode());
  TZeltaTLV body;
  ASSERT_TRUE(body.AddTag(0x31, &set.TagValue));
  // The leading 00 keeps the DER INTEGER 0x80 positive.
  const uint8_t serial[] = {0x00, 0x80};
  ASSERT_TRUE(body.AddTag(0x02, serial, sizeof(serial), 0));
  ASSERT_TRUE(body.Encode());
  TZeltaTLV outer;
  ASSERT_TRUE(outer.AddTag(0x30, &body.TagValue));
  ASSERT_TRUE(outer.Encode());

  EXPECT_EQ(ToHex(outer.TagValue), "3012310C300A06035504031303416E6102020080");
  // Adding a constructed value decoded it into children as well.
  EXPECT_EQ(Describe(&outer), "30{31{30{6:550403 13:416E61}} 2:0080}");

  TZeltaTLV decoded;
  // Decoding the encoded bytes must rebuild the same tree that AddTag built while encoding.
  ASSERT_TRUE(decoded.Decode(&outer.TagValue));
  EXPECT_EQ(Describe(&decoded), Describe(&outer));
}

TEST(TLVEncode, TwoByteTagRoundTrips) {
  TZeltaTLV container;
  const uint8_t value[] = {0x01, 0x02};
  // A tag number above one byte, such as 0x9F27, is stored with TagNumberLenBytes 2.
  ASSERT_TRUE(container.AddTag(0x9F27, value, sizeof(value), 0));
  EXPECT_EQ(container.GetItem(0)->TagNumberLenBytes, 2u);
  ASSERT_TRUE(container.Encode());
  EXPECT_EQ(ToHex(container.TagValue), "9F27020102");
  TZeltaTLV decoded;
  ASSERT_TRUE(decoded.Decode(&container.TagValue));
  ASSERT_NE(decoded.GetValueTLV(0x9F27, 0), nullptr);
}

TEST(TLVEncode, WithoutChildrenIsEmptyAndChildrenStay) {
  TZeltaTLV node;
  // Encode with no children succeeds and leaves an empty value.
  EXPECT_TRUE(node.Encode());
  EXPECT_EQ(node.TagValue.Count(), 0u);
  ASSERT_TRUE(node.AddTag(0x02, reinterpret_cast<const unsigned char*>("\x05"), 1, 0));
  ASSERT_TRUE(node.Encode());
  // A second Encode replaces TagValue rather than appending to it, and the child list is kept.
  ASSERT_TRUE(node.Encode());
  EXPECT_EQ(ToHex(node.TagValue), "020105");
  EXPECT_EQ(node.Count(), 1u);
}

TEST(TLVEncode, ReverseStoresTheBytesBackwards) {
  TZeltaTLV node;
  const uint8_t value[] = {0x01, 0x02, 0x03};
  ASSERT_TRUE(node.AddTag(0x04, value, sizeof(value), 1));
  EXPECT_EQ(ToHex(node.GetItem(0)->TagValue), "030201");
}

// ---- refused children ----

TEST(TLVAddTag, RefusedChildrenLeaveTheListUnchanged) {
  TZeltaTLV node;
  ASSERT_TRUE(node.AddTag(0x02, reinterpret_cast<const unsigned char*>("\x05"), 1, 0));
  // These bytes ask for 5 value bytes when only 1 follows, so a constructed tag cannot decode
  // them.
  const uint8_t bad[] = {0x02, 0x05, 0x01};
  EXPECT_FALSE(node.AddTag(0, bad, sizeof(bad), 0));             // tag 0
  EXPECT_FALSE(node.AddTag(0x30, bad, sizeof(bad), 0));          // constructed, undecodable value
  EXPECT_FALSE(node.AddTag(0x30, nullptr, 0, 0));                // constructed, empty
  EXPECT_FALSE(node.AddTag(0x02, nullptr));                      // null buffer
  EXPECT_FALSE(node.AddTag(0x02, nullptr, 4, 0));                // null data with a length
  // Only the first child remains after the five refused additions.
  EXPECT_EQ(node.Count(), 1u);
}

// ---- lookups and values ----

TEST(TLVLookup, TagAndIndexSelectTheChild) {
  TZeltaMemory data;
  Load(&data, FromHex("30 09 02 01 05 04 01 AA 02 01 07"));
  TZeltaTLV root;
  ASSERT_TRUE(root.Decode(&data));
  // Tag 0 returns the node itself. A nonzero tag selects among children with that tag by index.
  EXPECT_EQ(root.GetValueTLV(0, 0), &root);
  TZeltaTLV* sequence = root.GetValueTLV(0x30, 0);
  ASSERT_NE(sequence, nullptr);
  EXPECT_EQ(root.GetValueTLV(0x30, 1), nullptr);

  // Index 1 of tag 0x02 is the second integer, 07, even though a 0x04 element sits between the two
  // integers.
  ASSERT_NE(sequence->GetValueTLV(0x02, 1), nullptr);
  EXPECT_EQ(ToHex(sequence->GetValueTLV(0x02, 1)->TagValue), "07");
  EXPECT_TRUE(sequence->HasTag(0x04, 0));
  EXPECT_FALSE(sequence->HasTag(0x02, 2));
  EXPECT_FALSE(sequence->HasTag(0x13, 0));

  TZeltaMemory out;
  // GetValueData appends to what is already there. "x" (78), then 05, then AA gives 7805AA. The
  // failing calls leave out unchanged.
  ASSERT_TRUE(out.Add("x"));
  EXPECT_TRUE(sequence->GetValueData(&out, 0x02, 0));
  EXPECT_TRUE(sequence->GetValueData(&out, 0x04, 0));
  EXPECT_EQ(ToHex(out), "7805AA");
  EXPECT_FALSE(sequence->GetValueData(nullptr, 0x02, 0));
  EXPECT_FALSE(sequence->GetValueData(&out, 0x13, 0));
  EXPECT_EQ(ToHex(out), "7805AA");
}

TEST(TLVLookup, EmptyValueIsNotReturned) {
  TZeltaMemory data;
  Load(&data, FromHex("05 00"));
  TZeltaTLV root;
  ASSERT_TRUE(root.Decode(&data));
  TZeltaMemory out;
  // A zero-length value counts as not found, and nothing is written to out.
  EXPECT_FALSE(root.GetValueData(&out, 0x05, 0));
  EXPECT_EQ(out.Count(), 0u);
}

TEST(TLVClear, DestroysChildrenAndKeepsTheValue) {
  TZeltaMemory data;
  Load(&data, FromHex("30 03 02 01 05"));
  TZeltaTLV root;
  ASSERT_TRUE(root.Decode(&data));
  // The value given starts at offset 2, the "02 01 05" inside the sequence, and decodes into one
  // child.
  ASSERT_TRUE(root.SetValue(0x30, data.FileData + 2, 3, 0));
  EXPECT_EQ(root.Count(), 1u);
  // Clear empties the child list and resets the tag fields, but TagValue keeps its bytes.
  EXPECT_TRUE(root.Clear());
  EXPECT_EQ(root.Count(), 0u);
  EXPECT_EQ(root.TagNumber, 0u);
  EXPECT_EQ(root.TagValueLen, 0u);
  EXPECT_EQ(root.TagConstructed, 0u);
  EXPECT_EQ(ToHex(root.TagValue), "020105");
}

TEST(TLVFile, LoadsAndDecodesAFile) {
  char path[] = "/tmp/zelta_tlv_XXXXXX";
  // mkstemp makes a unique file and rewrites the X characters of path in place. After unlink, the
  // same path must fail to load.
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  std::vector<uint8_t> bytes = FromHex("30 06 02 01 05 02 01 07");
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
  TZeltaTLV root;
  EXPECT_TRUE(root.LoadFromFile(path));
  EXPECT_EQ(Describe(&root), "30{2:05 2:07}");
  unlink(path);
  TZeltaTLV missing;
  EXPECT_FALSE(missing.LoadFromFile(path));
  EXPECT_FALSE(missing.LoadFromFile(nullptr));
}

}  // namespace
