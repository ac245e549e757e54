// Result and attribute names of the trace lines: the set of named codes, the text forms, and one
// buffer per thread.
#include <gtest/gtest.h>

#include <p11-kit/pkcs11.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "TQVNamesPKCS11.h"

namespace {

// The codes that carry a name, as ranges of the Cryptoki 2.20 numbering.
struct Range {
  // Both ends are inclusive: Expand yields First and Last as well as every code between them.
  unsigned long First, Last;
};

// Flattens the ranges into single codes, in table order. For example {0x5, 0xA} yields the six
// values 5 through 10.
std::vector<unsigned long> Expand(const std::vector<Range>& ranges) {
  std::vector<unsigned long> values;
  for (const Range& r : ranges)
    for (unsigned long v = r.First; v <= r.Last; ++v) values.push_back(v);
  return values;
}

// The range sizes add up to the 87 checked below: 4 + 6 + 4 + 2 + 3 + 2 + 2 + 1 + 1 + 9 and so on.
const std::vector<Range> kNamedResults = {
    {0x0, 0x3},     {0x5, 0xA},     {0x10, 0x13},   {0x20, 0x21},   {0x30, 0x32},   {0x40, 0x41},
    {0x50, 0x51},   {0x54, 0x54},   {0x60, 0x60},   {0x62, 0x6A},   {0x70, 0x71},   {0x82, 0x82},
    {0x90, 0x91},   {0xA0, 0xA4},   {0xB0, 0xB1},   {0xB3, 0xB8},   {0xC0, 0xC1},   {0xD0, 0xD1},
    {0xE0, 0xE2},   {0xF0, 0xF2},   {0x100, 0x105}, {0x110, 0x110}, {0x112, 0x115}, {0x120, 0x121},
    {0x130, 0x130}, {0x150, 0x150}, {0x160, 0x160}, {0x170, 0x170}, {0x180, 0x180}, {0x190, 0x191},
    {0x1A0, 0x1A1}, {0x1B0, 0x1B1}, {0x200, 0x200},
};

// The sizes add up to 97. The last three entries lie far above the 0..0x600 sweep, so they are
// checked one by one after it.
const std::vector<Range> kNamedAttributes = {
    {0x0, 0x3},     {0x10, 0x12},   {0x80, 0x8B},   {0x90, 0x90},   {0x100, 0x10C}, {0x110, 0x111},
    {0x120, 0x128}, {0x130, 0x134}, {0x160, 0x166}, {0x170, 0x170}, {0x180, 0x181}, {0x200, 0x202},
    {0x210, 0x210}, {0x220, 0x227}, {0x22A, 0x22F}, {0x300, 0x302}, {0x400, 0x406}, {0x480, 0x482},
    {0x500, 0x503}, {0x40000211, 0x40000211}, {0x40000212, 0x40000212}, {0x40000600, 0x40000600},
};

TEST(P11Names, ExactlyTheStandardResultCodesHaveNames) {
  std::vector<unsigned long> named = Expand(kNamedResults);
  EXPECT_EQ(named.size(), 87u);  // CKR_OK and 86 failures
  // The sweep runs past the last named code (0x200), so names that appear above it are caught too.
  // A code counts as named exactly when its text differs from "UNKNOW".
  for (unsigned long v = 0; v <= 0x300; ++v) {
    bool expected = std::find(named.begin(), named.end(), v) != named.end();
    // std::hex makes the failure message show the failing code in hex.
    EXPECT_EQ(std::string(GetResultName(v)) != "UNKNOW", expected) << std::hex << v;
  }
  // CKR_VENDOR_DEFINED lies above the sweep, so it is checked on its own.
  EXPECT_STREQ(GetResultName(CKR_VENDOR_DEFINED), "UNKNOW");
}

TEST(P11Names, ExactlyTheStandardAttributeTypesHaveNames) {
  std::vector<unsigned long> named = Expand(kNamedAttributes);
  EXPECT_EQ(named.size(), 97u);
  for (unsigned long v = 0; v <= 0x600; ++v) {
    bool expected = std::find(named.begin(), named.end(), v) != named.end();
    EXPECT_EQ(std::string(GetAttributeTypeName(v)) != "UNKNOW", expected) << std::hex << v;
  }
  // These vendor-range codes do carry standard names, so they must not fall back to "UNKNOW".
  for (unsigned long v : {0x40000211UL, 0x40000212UL, 0x40000600UL}) EXPECT_STRNE(GetAttributeTypeName(v), "UNKNOW");
  // The module's own vendor types have no standard name.
  EXPECT_STREQ(GetAttributeTypeName(0x81000000UL), "UNKNOW");
  EXPECT_STREQ(GetAttributeTypeName(0xCE534352UL), "UNKNOW");
}

// One row of the parameterised test: name becomes the instance's suffix, and isResult chooses
// between GetResultDesc and GetAttributeTypeDesc.
struct DescCase {
  const char* name;
  bool isResult;
  unsigned long value;
  const char* text;
};

// The value is always printed with eight zero-padded hex digits. Results other than CKR_OK get the
// "DBERRO " prefix, for example 0x150 gives "DBERRO result=[0x00000150 : CKR_BUFFER_TOO_SMALL]".
// Attribute texts never get the prefix.
const DescCase kDescCases[] = {
    {"Ok", true, 0x0, "result=[0x00000000 : CKR_OK]"},
    {"BufferTooSmall", true, 0x150, "DBERRO result=[0x00000150 : CKR_BUFFER_TOO_SMALL]"},
    {"NotSupported", true, 0x54, "DBERRO result=[0x00000054 : CKR_FUNCTION_NOT_SUPPORTED]"},
    {"UnnamedGap", true, 0x4, "DBERRO result=[0x00000004 : UNKNOW]"},
    {"UnnamedAbove", true, 0x27, "DBERRO result=[0x00000027 : UNKNOW]"},
    {"LastNamed", true, 0x200, "DBERRO result=[0x00000200 : CKR_FUNCTION_REJECTED]"},
    {"VendorResult", true, 0x80000000UL, "DBERRO result=[0x80000000 : UNKNOW]"},
    {"AttributeId", false, 0x102, "type=[0x00000102 : CKA_ID]"},
    {"AttributeClass", false, 0x0, "type=[0x00000000 : CKA_CLASS]"},
    {"VendorFlag", false, 0x81000000UL, "type=[0x81000000 : UNKNOW]"},
    {"AllowedMechanisms", false, 0x40000600UL, "type=[0x40000600 : CKA_ALLOWED_MECHANISMS]"},
};

class P11NamesDesc : public ::testing::TestWithParam<DescCase> {};

TEST_P(P11NamesDesc, FormatsTheTraceText) {
  const DescCase& c = GetParam();
  EXPECT_STREQ(c.isResult ? GetResultDesc(c.value) : GetAttributeTypeDesc(c.value), c.text);
}

// The lambda names each instance after its row, such as Cases/P11NamesDesc.FormatsTheTraceText/Ok.
INSTANTIATE_TEST_SUITE_P(Cases, P11NamesDesc, ::testing::ValuesIn(kDescCases),
                         [](const ::testing::TestParamInfo<DescCase>& row) { return std::string(row.param.name); });

// Call frames format their last line outside the module lock: a thread's text must stay its own
// while other threads format theirs.
TEST(P11Names, ThreadsDoNotOverwriteEachOthersText) {
  // Each of the four threads formats a different code, so a buffer shared between threads would
  // show another code's text.
  const unsigned long codes[] = {CKR_OK, CKR_BUFFER_TOO_SMALL, CKR_ARGUMENTS_BAD, CKR_OBJECT_HANDLE_INVALID};
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &codes, &wrong] {
      // Copies the thread's first text into a std::string, which is then the reference for every
      // later call.
      std::string expected = GetResultDesc(codes[t]);
      for (int i = 0; i < 20000; ++i) {
        // Only the returned pointer is kept. The comparison reads through it after the yields, so
        // a later call by another thread would change what it points to if the buffer were shared.
        const char* text = GetResultDesc(codes[t]);
        // The yields widen the gap between getting the pointer and reading it, so that other
        // threads run in between.
        for (int k = 0; k < 3; ++k) std::this_thread::yield();
        // Each thread writes only its own wrong[t] entry, so the counters need no lock.
        if (expected != text) ++wrong[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

}  // namespace
