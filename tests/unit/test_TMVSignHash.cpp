// The blocks of a signature request: ids checked against OpenSSL's MD5 of "ID<n>" and the input,
// the Base64 text against OpenSSL's encoder, signature decoding, clearing, and the request list
// (lookup by id, borrowed items that the list must never destroy).
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CryptoTestSupport.h"
#include "LogCapture.h"
#include "TMVSignHash.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// HashID is compared in upper case, so the reference hex is uppercased; for example the byte 0xab
// becomes "AB".
std::string UpperHex(const Bytes& bytes) {
  std::string hex = cryptotest::Hex(bytes);
  for (char& c : hex) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return hex;
}

// Uses Count rather than the terminator, so embedded zero bytes or a missing terminator cannot
// shorten the text.
std::string Text(const TZeltaMemory& memory) { return std::string(memory.Text(), memory.Count()); }
Bytes Content(const TZeltaMemory& memory) { return Bytes(memory.FileData, memory.FileData + memory.Count()); }

// Builds an independent reference for HashID: the MD5 of the ASCII text "ID", then the decimal
// index, then the input bytes, written as hex. For example, index 12 with input "abc" hashes
// "ID12abc". A failed digest is recorded and the test goes on.
std::string OpenSslIdOf(uint32_t index, const Bytes& input) {
  Bytes joined = cryptotest::Bytes("ID" + std::to_string(index));
  joined.insert(joined.end(), input.begin(), input.end());
  Bytes digest(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  EXPECT_EQ(EVP_Digest(joined.data(), joined.size(), digest.data(), &length, EVP_md5(), nullptr), 1);
  digest.resize(length);
  return UpperHex(digest);
}

// EVP_EncodeBlock writes four characters for every three bytes, rounded up, with no line breaks,
// plus a NUL. For 256 bytes that is 4 * 86 = 344 characters plus one; the string is then cut to
// the returned length.
std::string OpenSslBase64(const Bytes& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]), bytes.data(), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(length));
  return out;
}

// Gives deterministic bytes. Because 101 is odd, the 101 * i step alone repeats every 256 bytes;
// adding i >> 8 shifts each later block so long inputs do not repeat.
Bytes Pattern(size_t n, uint8_t seed) {
  Bytes v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + 101 * i + (i >> 8));
  return v;
}

// Clearing first makes each load a replacement. An empty vector leaves the memory empty and skips
// Add.
void Load(TZeltaMemory* memory, const Bytes& bytes) {
  memory->Clear();
  if (!bytes.empty()) {
    ASSERT_TRUE(memory->Add(bytes.data(), bytes.size()));
  }
}

// ---- ids and Base64 text ----

struct IdCase {
  const char* name;
  uint32_t index;
  Bytes input;
  Bytes padded;
};

// The padded lengths 1, 2, 3, 256, 512 and 513 cover every Base64 remainder. The largest index
// checks that the index is written unsigned, and the zero bytes check that the input is not cut at
// a NUL.
const IdCase kIdCases[] = {
    {"ThreeBytesAtIndexZero", 0, {0x61, 0x62, 0x63}, Pattern(256, 1)},
    {"IndexWithTwoDigits", 12, {0x61, 0x62, 0x63}, Pattern(256, 1)},
    {"LargestIndexIsUnsigned", 4294967295u, {0x61}, Pattern(1, 2)},
    {"EmptyInput", 3, {}, Pattern(2, 3)},
    {"InputWithZeroBytes", 1, {0x00, 0x00, 0x41, 0x00}, Pattern(3, 4)},
    {"Sha512DigestInfoIn4096BitBlock", 7, Pattern(83, 5), Pattern(512, 5)},
    {"LongInput", 2, Pattern(100000, 6), Pattern(513, 6)},
};

class TMVSignHashId : public ::testing::TestWithParam<IdCase> {};

TEST_P(TMVSignHashId, IdIsMd5OfIndexAndInputAndTextIsBase64OfPaddedBlock) {
  const IdCase& c = GetParam();
  TDataEncryptDecrypt item;
  Load(&item.DataValue, c.input);
  Load(&item.DataValuePadded, c.padded);
  // One call fills both HashID and DataValuePaddedBase64.
  ASSERT_TRUE(item.ComputeHashID(c.index));
  EXPECT_EQ(Text(item.HashID), OpenSslIdOf(c.index, c.input));
  EXPECT_EQ(Text(item.DataValuePaddedBase64), OpenSslBase64(c.padded));
  // Computing again replaces both texts rather than extending them.
  ASSERT_TRUE(item.ComputeHashID(c.index));
  EXPECT_EQ(Text(item.HashID), OpenSslIdOf(c.index, c.input));
  EXPECT_EQ(Text(item.DataValuePaddedBase64), OpenSslBase64(c.padded));
  // The input and the block are left as they were.
  EXPECT_EQ(Content(item.DataValue), c.input);
  EXPECT_EQ(Content(item.DataValuePadded), c.padded);
}

INSTANTIATE_TEST_SUITE_P(Table, TMVSignHashId, ::testing::ValuesIn(kIdCases),
                         [](const ::testing::TestParamInfo<IdCase>& row) { return std::string(row.param.name); });

TEST(TMVSignHash, SpelledOutIdOfAbcAtIndexZero) {
  // MD5 of the six bytes 49 44 30 61 62 63 ("ID0abc"), from OpenSSL.
  TDataEncryptDecrypt item;
  Load(&item.DataValue, {0x61, 0x62, 0x63});
  Load(&item.DataValuePadded, {0x01});
  ASSERT_TRUE(item.ComputeHashID(0));
  Bytes digest(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  const uint8_t six[] = {0x49, 0x44, 0x30, 0x61, 0x62, 0x63};
  ASSERT_EQ(EVP_Digest(six, sizeof(six), digest.data(), &length, EVP_md5(), nullptr), 1);
  digest.resize(length);
  EXPECT_EQ(Text(item.HashID), UpperHex(digest));
  // 32 characters are the 16 MD5 bytes in hex.
  EXPECT_EQ(item.HashID.Count(), 32u);
}

// The index is part of the hashed text, so equal blocks at positions 0 and 1 get different ids
// while their Base64 text stays the same.
TEST(TMVSignHash, SameBlockAtTwoPositionsGetsTwoIds) {
  TDataEncryptDecrypt first, second;
  for (TDataEncryptDecrypt* item : {&first, &second}) {
    Load(&item->DataValue, Pattern(32, 9));
    Load(&item->DataValuePadded, Pattern(256, 9));
  }
  ASSERT_TRUE(first.ComputeHashID(0));
  ASSERT_TRUE(second.ComputeHashID(1));
  EXPECT_NE(Text(first.HashID), Text(second.HashID));
  EXPECT_EQ(Text(first.DataValuePaddedBase64), Text(second.DataValuePaddedBase64));
}

TEST(TMVSignHash, BlockWithoutPaddedFormFailsAndDropsTheOldText) {
  TDataEncryptDecrypt item;
  Load(&item.DataValue, {0x61});
  Load(&item.DataValuePadded, Pattern(16, 1));
  // A first good call leaves a non-empty text, so the failing call can be seen to drop it.
  ASSERT_TRUE(item.ComputeHashID(0));
  ASSERT_NE(item.DataValuePaddedBase64.Count(), 0u);
  item.DataValuePadded.Clear();
  LogCapture log;
  EXPECT_FALSE(item.ComputeHashID(0));
  EXPECT_EQ(item.DataValuePaddedBase64.Count(), 0u);
  EXPECT_TRUE(log.Has("Falha na PlatHash - TCA_BASE64")) << log.Text();
}

// ---- signature decoding ----

struct DecodeCase {
  const char* name;
  const char* text;
  bool ok;
  const char* hex;  // decoded bytes when ok
};

// Only the standard alphabet with padding is accepted. CR and LF are skipped, the remaining length
// must be a multiple of four, and pads may appear only at the end, at most two of them. An empty
// text is refused.
const DecodeCase kDecodeCases[] = {
    {"NoPadding", "AAECAwQF", true, "000102030405"},
    {"SymbolsAndHighBits", "/+7dzA==", true, "ffeeddcc"},
    {"TwoPads", "YWJjZA==", true, "61626364"},
    {"OnePadGroup", "YWJjZGU=", true, "6162636465"},
    {"LineBreaksSkipped", "YWJj\r\nZGVm\n", true, "616263646566"},
    {"NotAlphabet", "YW*j", false, nullptr},
    {"UrlSafeAlphabet", "-_-_", false, nullptr},
    {"LengthNotMultipleOfFour", "YWJjZ", false, nullptr},
    {"PadInTheMiddle", "YQ==YWJj", false, nullptr},
    {"ThreePads", "Y===", false, nullptr},
    {"Empty", "", false, nullptr},
};

class TMVSignHashDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(TMVSignHashDecode, ReplacesTheResultOrLeavesTheItemUnsigned) {
  const DecodeCase& c = GetParam();
  TDataEncryptDecrypt item;
  // An earlier signature must never survive a new load.
  ASSERT_TRUE(item.LoadDataResultBase64("c3RhbGU="));
  ASSERT_EQ(item.IsSigned, 1);
  LogCapture log;
  EXPECT_EQ(item.LoadDataResultBase64(c.text), c.ok);
  if (c.ok) {
    EXPECT_EQ(item.IsSigned, 1);
    EXPECT_EQ(cryptotest::Hex(Content(item.DataResult)), c.hex);
  } else {
    EXPECT_EQ(item.IsSigned, 0);
    EXPECT_EQ(item.DataResult.Count(), 0u);
    EXPECT_TRUE(log.Has("Falha ao Decodificar SetDataResultBase64=[")) << log.Text();
  }
}

INSTANTIATE_TEST_SUITE_P(Table, TMVSignHashDecode, ::testing::ValuesIn(kDecodeCases),
                         [](const ::testing::TestParamInfo<DecodeCase>& row) { return std::string(row.param.name); });

TEST(TMVSignHash, DecodesWhatOpenSslEncodes) {
  // Lengths 1, 2 and 3 cover each padding form; 256 and 512 are key-sized signatures.
  for (size_t length : {1u, 2u, 3u, 255u, 256u, 512u}) {
    SCOPED_TRACE(length);
    const Bytes signature = Pattern(length, static_cast<uint8_t>(length));
    TDataEncryptDecrypt item;
    ASSERT_TRUE(item.LoadDataResultBase64(OpenSslBase64(signature).c_str()));
    EXPECT_EQ(Content(item.DataResult), signature);
  }
}

TEST(TMVSignHash, NullTextIsRefused) {
  TDataEncryptDecrypt item;
  LogCapture log;
  EXPECT_FALSE(item.LoadDataResultBase64(nullptr));
  EXPECT_EQ(item.IsSigned, 0);
  EXPECT_TRUE(log.Has("Parametro invalido, SetDataResultBase64=")) << log.Text();
}

// ---- clearing ----

void Fill(TDataEncryptDecrypt* item, uint32_t index) {
  // Fills every buffer that Clear must empty: the input, the padded block, the id and its Base64
  // text, a decoded result, and the MD5 engine's result.
  Load(&item->DataValue, Pattern(20, static_cast<uint8_t>(index)));
  Load(&item->DataValuePadded, Pattern(128, static_cast<uint8_t>(index)));
  ASSERT_TRUE(item->ComputeHashID(index));
  ASSERT_TRUE(item->LoadDataResultBase64(OpenSslBase64(Pattern(128, 0x77)).c_str()));
  ASSERT_TRUE(item->hashMD5.Config(TCA_MD5, static_cast<TZeltaCryptoAlgoritmSHA>(0)));
  ASSERT_TRUE(item->hashMD5.Add(&item->DataValue));
  ASSERT_TRUE(item->hashMD5.Compute(0));
}

// ClearSignature drops only the result and IsSigned and keeps the id and the Base64 text, whereas
// Clear empties everything, including the engine buffers.
TEST(TMVSignHash, ClearSignatureKeepsTheIdAndClearEmptiesEverything) {
  TDataEncryptDecrypt item;
  Fill(&item, 4);
  const std::string id = Text(item.HashID);
  item.ClearSignature();
  EXPECT_EQ(item.IsSigned, 0);
  EXPECT_EQ(item.DataResult.Count(), 0u);
  EXPECT_EQ(Text(item.HashID), id);
  EXPECT_NE(item.DataValuePaddedBase64.Count(), 0u);

  Fill(&item, 5);
  // Add feeds PlatHash.DataInput, so the check that Clear also empties the engine input has data
  // to clear.
  ASSERT_TRUE(item.Add(reinterpret_cast<const uint8_t*>("xyz"), 3));
  item.Clear();
  for (const TZeltaMemory* memory : {&item.HashID, &item.DataValue, &item.DataValuePadded,
                                     &item.DataValuePaddedBase64, &item.DataResult, &item.PlatHash.DataInput,
                                     &item.PlatHash.DataResult, &item.hashMD5.DataResult}) {
    EXPECT_EQ(memory->Count(), 0u);
  }
  EXPECT_EQ(item.IsSigned, 0);
}

TEST(TMVSignHash, AddAppendsToTheEngineInput) {
  TDataEncryptDecrypt item;
  const Bytes zeros = {0x00, 0x01, 0x00};
  ASSERT_TRUE(item.Add(zeros.data(), zeros.size()));
  ASSERT_TRUE(item.Add(zeros.data(), zeros.size()));
  EXPECT_EQ(cryptotest::Hex(Content(item.PlatHash.DataInput)), "000100000100");
  // A null pointer is refused even when a non-zero length is given.
  EXPECT_FALSE(item.Add(nullptr, 1));
}

// ---- request list ----

TEST(TListSignHash, FindsItemsByTheirExactId) {
  TListSignHash list;
  std::vector<std::string> ids;
  for (uint32_t i = 0; i < 3; ++i) {
    TDataEncryptDecrypt* item = list.AddNewHash();
    ASSERT_NE(item, nullptr);
    Fill(item, i);
    ids.push_back(Text(item->HashID));
  }
  EXPECT_EQ(list.Count(), 3u);
  EXPECT_EQ(list.Get(3), nullptr);
  // Each id leads back to the item at the same index.
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(list.GetFromHashID(ids[i].c_str()), list.Get(i));

  std::string lower = ids[1];
  for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  // The id must contain hex letters for the lower-case miss to differ from it.
  ASSERT_NE(lower, ids[1]);
  // Matching is exact: a different letter case, a shorter, a longer, a half-length or an empty id
  // all miss.
  const std::string misses[] = {lower, ids[1].substr(0, 31), ids[1] + "0", ids[1].substr(0, 16), ""};
  for (const std::string& miss : misses) EXPECT_EQ(list.GetFromHashID(miss.c_str()), nullptr) << miss;

  LogCapture log;
  EXPECT_EQ(list.GetFromHashID(nullptr), nullptr);
  EXPECT_TRUE(log.Has("Parametro HashIDFind é NULO")) << log.Text();
}

TEST(TListSignHash, TheFirstOfTwoEqualIdsIsFound) {
  TListSignHash list;
  TDataEncryptDecrypt* first = list.AddNewHash();
  TDataEncryptDecrypt* second = list.AddNewHash();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  Fill(first, 0);
  Fill(second, 0);
  // With equal ids the search returns the earlier item in list order.
  EXPECT_EQ(list.GetFromHashID(Text(second->HashID).c_str()), first);
}

TEST(TListSignHash, ClearSignatureReachesEveryItem) {
  TListSignHash list;
  for (uint32_t i = 0; i < 3; ++i) Fill(list.AddNewHash(), i);
  list.ClearSignature();
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(list.Get(i)->IsSigned, 0);
    EXPECT_EQ(list.Get(i)->DataResult.Count(), 0u);
    // The ids survive, still 32 characters each.
    EXPECT_EQ(list.Get(i)->HashID.Count(), 32u);
  }
}

TEST(TListSignHash, BorrowingListNeverDestroysItsItems) {
  // Items on the stack: a list that deleted them would crash the allocator, with or without the
  // address sanitizer.
  TDataEncryptDecrypt items[2];
  Fill(&items[0], 0);
  Fill(&items[1], 1);
  const std::string id = Text(items[1].HashID);
  {
    TListSignHash borrowed;
    // Setting ClearInDestroy to 0 makes the list borrow its items, so neither Clear nor the
    // destructor deletes them.
    borrowed.ClearInDestroy = 0;
    ASSERT_TRUE(borrowed.Add(&items[0]));
    ASSERT_TRUE(borrowed.Add(&items[1]));
    EXPECT_EQ(borrowed.GetFromHashID(id.c_str()), &items[1]);
    EXPECT_TRUE(borrowed.Clear());
    EXPECT_EQ(borrowed.Count(), 0u);
    // items[1] is added again and left in the list, so the destructor must also leave it alone.
    ASSERT_TRUE(borrowed.Add(&items[1]));
  }
  EXPECT_EQ(Text(items[1].HashID), id);
  EXPECT_EQ(items[1].IsSigned, 1);
}

TEST(TListSignHash, OwningListDestroysItsItems) {
  // Leaks would show under the sanitizer's leak check.
  TListSignHash list;
  // By default the list owns its items.
  EXPECT_EQ(list.ClearInDestroy, 1);
  Fill(list.AddNewHash(), 0);
  // A heap item handed to Add is owned by the list; Add(nullptr) returns false and does not count.
  ASSERT_TRUE(list.Add(new TDataEncryptDecrypt()));
  EXPECT_FALSE(list.Add(nullptr));
  EXPECT_EQ(list.Count(), 2u);
  EXPECT_TRUE(list.Clear());
  EXPECT_EQ(list.Count(), 0u);
  // This item is left for the list's destructor to free.
  Fill(list.AddNewHash(), 1);
}

}  // namespace
