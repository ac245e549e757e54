// JSON document: building and compact writing, the reader (accepted texts, escapes, malformed
// texts), lookups, Update/Sum, the escaped-unicode form, locale-free numbers, the AES and DES
// cipher paths, files and the result file.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "FileTestSupport.h"
#include "TZeltaAppSteps.h"
#include "TZeltaJSON.h"
#include "TZeltaRotPadroes.h"
#include "TZeltaJSON_Internal.h"
#include "TZeltaList.h"

namespace fs = std::filesystem;

namespace {

// Copies a memory block into a std::string using its stored length rather than a terminating NUL,
// so embedded zero bytes survive; a block with no data gives an empty string.
std::string Text(const TZeltaMemory& m) {
  return m.FileData ? std::string(reinterpret_cast<const char*>(m.FileData), m.LenFileData) : std::string();
}

// Encodes the document and returns DataJSON as text. The encode result is checked here, so a
// failed encode shows up as its own test failure and not only as a wrong string.
std::string Encoded(TZeltaJSON& json, bool forceArray) {
  EXPECT_TRUE(json.EncodeJSON(forceArray));
  return Text(json.DataJSON);
}

// Parses exactly these bytes from a block of that size, so that AddressSanitizer sees any read
// past the end (a TZeltaMemory always keeps a NUL byte behind its content, which would hide it).
bool ParseExact(TZeltaJSON& json, const std::string& bytes) {
  // malloc(0) may return null, so an empty input still gets one byte; the memcpy of zero bytes
  // then copies nothing and the reader is told the length is 0.
  uint8_t* block = static_cast<uint8_t*>(malloc(bytes.size() ? bytes.size() : 1));
  memcpy(block, bytes.data(), bytes.size());
  // The block is lent to the TZeltaMemory by setting its fields directly instead of adding to it,
  // so the reader sees exactly bytes.size() bytes and no trailing NUL.
  TZeltaMemory text;
  text.FileData = block;
  text.LenFileData = bytes.size();
  bool result = json.LoadFromMemory(&text);
  // Clears the borrowed pointer and length before the block is freed, so text no longer refers to
  // that memory when it goes out of scope at the end of the function.
  text.FileData = nullptr;
  text.LenFileData = 0;
  free(block);
  return result;
}

// Reads the whole file in binary mode. A missing file gives an empty string, because the failed
// stream makes both iterators equal at once.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// File tests use the scratch-folder fixture: Path() gives names for the files, and root is used as
// LOCPATH by the locale fixture below.
class TZeltaJSONFiles : public filetest::ScratchFolderTest {};

}  // namespace

// ---- building and writing ----

TEST(TZeltaJSONWrite, BuiltDocumentsAreWrittenCompactInMemberOrder) {
  // Each case builds a fresh document through its own callback and checks both DataJSON and
  // DataJSONPlain. With no cipher set, the two must hold the same text.
  struct Case {
    const char* name;
    std::function<void(TZeltaJSON&)> build;
    bool forceArray;
    const char* expected;
  };
  // Captured by reference in the two nested-document cases, so it must outlive the cases array.
  // Its two members are written either as a one-element array or as a bare object.
  TZeltaJSON nestedSource;
  nestedSource.Add("x", 1);
  nestedSource.Add("y", "z");
  const Case cases[] = {
      {"empty document", [](TZeltaJSON&) {}, false, ""},
      {"empty document as array", [](TZeltaJSON&) {}, true, "[]"},
      {"result code", [](TZeltaJSON& j) { j.Add("ResultCode", 0); }, true, "[{\"ResultCode\":0}]"},
      {"result code without array", [](TZeltaJSON& j) { j.Add("ResultCode", 0); }, false, "{\"ResultCode\":0}"},
      {"member order kept", [](TZeltaJSON& j) { j.Add("b", 2); j.Add("a", 1); j.Add("c", "3"); }, false,
       "{\"b\":2,\"a\":1,\"c\":\"3\"}"},
      {"number kinds",
       [](TZeltaJSON& j) {
         // One call per overload: signed int, unsigned int, 64-bit unsigned, float and bool. The
         // unsigned maxima 4294967295 and 18446744073709551615 must be printed in full with no
         // sign, so they are not read as signed values.
         j.Add("i", -7);
         j.Add("u", 4294967295u);
         j.Add("l", static_cast<uint64_t>(UINT64_MAX));
         j.Add("f", 2.5f);
         j.Add("t", true);
         j.Add("n", false);
       },
       false, "{\"i\":-7,\"u\":4294967295,\"l\":18446744073709551615,\"f\":2.50,\"t\":true,\"n\":false}"},
      {"empty and null strings are null",
       [](TZeltaJSON& j) { j.Add("e", ""); j.Add("n", static_cast<const char*>(nullptr)); }, false,
       "{\"e\":null,\"n\":null}"},
      {"quote and backslash escaped", [](TZeltaJSON& j) { j.Add("s", "a\"b\\c"); }, false,
       "{\"s\":\"a\\\"b\\\\c\"}"},
      {"control characters escaped", [](TZeltaJSON& j) { j.Add("s", "\b\f\n\r\t\x01\x1f"); }, false,
       "{\"s\":\"\\b\\f\\n\\r\\t\\u0001\\u001f\"}"},
      {"marker text kept as it is", [](TZeltaJSON& j) { j.Add("s", "$//$"); }, false, "{\"s\":\"$//$\"}"},
      {"UTF-8 and DEL written as they are", [](TZeltaJSON& j) { j.Add("s", "\xc3\xa9\x7f"); }, false,
       "{\"s\":\"\xc3\xa9\x7f\"}"},
      {"names escaped too", [](TZeltaJSON& j) { j.Add("a\"b", 1); }, false, "{\"a\\\"b\":1}"},
      {"nested document as array", [&](TZeltaJSON& j) { j.Add("o", &nestedSource); }, false,
       "{\"o\":[{\"x\":1,\"y\":\"z\"}]}"},
      {"nested document as object", [&](TZeltaJSON& j) { j.Add("o", &nestedSource, false); }, false,
       "{\"o\":{\"x\":1,\"y\":\"z\"}}"},
      {"two objects give an array",
       [](TZeltaJSON& j) {
         // NewArray starts a second object. With two objects the text becomes an array even though
         // forceArray is false.
         j.Add("a", 1);
         j.NewArray();
         j.Add("b", 2);
       },
       false, "[{\"a\":1},{\"b\":2}]"},
      {"object without members", [](TZeltaJSON& j) { j.NewArray(); }, false, "{}"},
      {"CloseAllArray sends members back to object 0",
       [](TZeltaJSON& j) {
         // CloseAllArray keeps the empty second object but sends later Adds back to object 0. So
         // "b" lands after "a", and the output still ends with an empty {} object.
         j.Add("a", 1);
         j.NewArray();
         j.CloseAllArray();
         j.Add("b", 2);
       },
       false, "[{\"a\":1,\"b\":2},{}]"},
      {"hex text", [](TZeltaJSON& j) { const uint8_t b[] = {0x00, 0xAB, 0x1f}; j.AddToHexAscii("h", b, 3); }, false,
       "{\"h\":\"00AB1F\"}"},
      {"char adds nothing", [](TZeltaJSON& j) { EXPECT_TRUE(j.Add("c", 'x')); EXPECT_FALSE(j.Add("d", '\0')); },
       true, "[]"},
      {"not-a-number written as null", [](TZeltaJSON& j) { j.Add("f", NAN); j.Add("g", -INFINITY); }, false,
       "{\"f\":null,\"g\":null}"},
  };
  // A new document per case, so no member or array state carries over from one case to the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TZeltaJSON json;
    c.build(json);
    EXPECT_EQ(Encoded(json, c.forceArray), c.expected);
    EXPECT_EQ(Text(json.DataJSONPlain), c.expected);
  }
}

// Each invalid call returns false. GetQtdArray staying at 0 shows that a failed call does not
// create even an empty object.
TEST(TZeltaJSONWrite, InvalidArgumentsAddNothing) {
  TZeltaJSON json;
  EXPECT_FALSE(json.Add(nullptr, 1));
  EXPECT_FALSE(json.Add("a", static_cast<TZeltaJSON*>(nullptr)));
  EXPECT_FALSE(json.AddToHexAscii("h", nullptr, 3));
  EXPECT_EQ(Encoded(json, false), "");
  EXPECT_EQ(json.GetQtdArray(), 0u);
}

// AddIfDiff returns true whether or not it writes, and it writes only when the values differ,
// keeping call order. Two null strings count as equal. NaN never equals NaN, so "f3" is written,
// as null. The hex variant compares the bytes first: x and z differ in their second byte, so the
// new bytes are written as "0102".
TEST(TZeltaJSONWrite, AddIfDiffAddsOnlyDifferences) {
  TZeltaJSON json;
  const uint8_t x[] = {1, 2}, y[] = {1, 2}, z[] = {1, 3};
  EXPECT_TRUE(json.AddIfDiff("s1", "same", "same"));
  EXPECT_TRUE(json.AddIfDiff("s2", "new", "old"));
  EXPECT_TRUE(json.AddIfDiff("s3", static_cast<const char*>(nullptr), nullptr));
  EXPECT_TRUE(json.AddIfDiff("i1", 5, 5));
  EXPECT_TRUE(json.AddIfDiff("i2", 5, 6));
  EXPECT_TRUE(json.AddIfDiff("f1", 1.5f, 1.5f));
  EXPECT_TRUE(json.AddIfDiff("f2", 1.5f, 2.0f));
  EXPECT_TRUE(json.AddIfDiff("f3", NAN, NAN));  // unordered counts as different: written as null
  EXPECT_TRUE(json.AddIfDiffHexAscii("h1", x, y, 2));
  EXPECT_TRUE(json.AddIfDiffHexAscii("h2", x, z, 2));
  EXPECT_EQ(Encoded(json, false), "{\"s2\":\"new\",\"i2\":5,\"f2\":1.50,\"f3\":null,\"h2\":\"0102\"}");
}

// Update searches object 0 only, ignoring letter case. On a match it replaces both the value and
// the stored spelling, so "Name" becomes "NAME". With no match it appends to the current object,
// which is object 1 after NewArray.
TEST(TZeltaJSONWrite, UpdateReplacesInObjectZeroOrAddsToCurrentObject) {
  TZeltaJSON json;
  json.Add("Name", "old");
  json.Add("keep", 1);
  json.NewArray();
  json.Add("other", 2);
  EXPECT_TRUE(json.Update("NAME", 42));           // other letter case: replaced, name takes it
  EXPECT_TRUE(json.Update("fresh", "x"));         // absent from object 0: added to object 1
  EXPECT_TRUE(json.Update("keep", true));
  EXPECT_EQ(Encoded(json, false), "[{\"NAME\":42,\"keep\":true},{\"other\":2,\"fresh\":\"x\"}]");
  EXPECT_FALSE(json.Update(nullptr, 1));
}

// Trace: "count" is absent, so it becomes 10 + 3 = 13. "COUNT" then matches it ignoring case: 13 -
// 20 = -7, and the name takes the new spelling. For "big", INT_MAX + 1 gives INT_MIN.
TEST(TZeltaJSONWrite, SumAddsToTheValueOrTheDefault) {
  TZeltaJSON json;
  EXPECT_TRUE(json.Sum("count", 3, 10));  // absent: default + delta
  EXPECT_EQ(json.GetValue_Int("count"), 13);
  EXPECT_TRUE(json.Sum("COUNT", -20, 0));
  EXPECT_EQ(json.GetValue_Int("count"), -7);
  json.Update("big", INT_MAX);
  EXPECT_TRUE(json.Sum("big", 1, 0));  // wraps instead of overflowing
  EXPECT_EQ(json.GetValue_Int("big"), INT_MIN);
  EXPECT_EQ(Encoded(json, false), "{\"COUNT\":-7,\"big\":-2147483648}");
}

// Clear drops the objects, the current index and the encoded text, but keeps UseScapeUnicode, the
// algorithm and the key bytes, so one document can be reused with the same settings.
TEST(TZeltaJSONWrite, ClearKeepsFlagsAndCipher) {
  TZeltaJSON json;
  // Sixteen key bytes: the first is 1 and the rest are zero-initialized.
  const uint8_t key[16] = {1};
  json.UseScapeUnicode = 1;
  ASSERT_TRUE(json.SetKeyCipher(TCA_AES, key, sizeof(key)));
  json.Add("a", "b");
  EXPECT_TRUE(json.Clear());
  EXPECT_EQ(json.GetQtdArray(), 0u);
  EXPECT_EQ(json.IndiceAddArray, 0u);
  EXPECT_EQ(json.DataJSON.Count(), 0u);
  EXPECT_EQ(json.UseScapeUnicode, 1);
  EXPECT_EQ(json.CryptoAlgoritm, TCA_AES);
  EXPECT_EQ(json.KeyCipher.Count(), sizeof(key));
}

// ---- escaped-unicode form ----

TEST(TZeltaJSONScapeUnicode, EveryByteOutsideTheKeptSetIsEscaped) {
  struct Case {
    const char* input;
    const char* expected;
  };
  const Case cases[] = {
      {"AZaz09 ()+,-./=", "AZaz09 ()+,-./="},
      {"\xc3\xa9", "\\u00c3\\u00a9"},
      {"a\"b\\c", "a\\u0022b\\u005cc"},
      {"\n:_", "\\u000a\\u003a\\u005f"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    TZeltaMemory out;
    out.Add("previous");
    EXPECT_TRUE(TValueJSON::ScapeUnicode(c.input, &out));
    EXPECT_EQ(Text(out), c.expected);
  }
  TZeltaMemory out;
  // A null input or a null output buffer is refused with false.
  EXPECT_FALSE(TValueJSON::ScapeUnicode(nullptr, &out));
  EXPECT_FALSE(TValueJSON::ScapeUnicode("x", nullptr));
}

TEST(TZeltaJSONScapeUnicode, StringsAddedWhileSetAreStoredEscaped) {
  TZeltaJSON json;
  json.UseScapeUnicode = 1;
  json.Add("s", "\xc3\xa9!");
  json.Add("n", 5);  // raw values are never escaped
  EXPECT_STREQ(json.GetValue("s"), "\\u00c3\\u00a9\\u0021");
  // The stored backslashes are written doubled, as every backslash of a string.
  EXPECT_EQ(Encoded(json, false), "{\"s\":\"\\\\u00c3\\\\u00a9\\\\u0021\",\"n\":5}");
}

// ---- reading: accepted texts ----

TEST(TZeltaJSONRead, AcceptedTextsAndTheirCanonicalForm) {
  // After loading, DataJSON holds a canonical compact form. Blanks outside strings are dropped,
  // nested values are kept byte for byte (inner blanks included), and a single-object array is
  // written as a bare object. "[]" stays "[]", but "[{}]" becomes "{}".
  struct Case {
    const char* name;
    std::string input;
    const char* canonical;
  };
  const Case cases[] = {
      {"plain object", "{\"a\":1,\"b\":\"x\"}", "{\"a\":1,\"b\":\"x\"}"},
      {"tab, CR and LF are blanks", "\t{\r\n \"a\"\t:\n1 ,\r\"b\" : \"x\"\n}\n", "{\"a\":1,\"b\":\"x\"}"},
      {"blank before the comma is not kept", "{\"a\":1 ,\"b\":2}", "{\"a\":1,\"b\":2}"},
      {"empty object", "{}", "{}"},
      {"empty object with blanks", "{ \n }", "{}"},
      {"empty array", "[]", "[]"},
      {"empty array with blanks", " [ \n ] ", "[]"},
      {"array of one empty object", "[{}]", "{}"},
      {"array of one object is written as object", "[{\"a\":1}]", "{\"a\":1}"},
      {"array of two objects", "[ {\"a\":1} ,\n{\"b\":2} ]", "[{\"a\":1},{\"b\":2}]"},
      {"literals and numbers", "{\"t\":true,\"f\":false,\"n\":null,\"z\":-0,\"d\":0.25,\"e\":1.5E+10,\"g\":2e-3}",
       "{\"t\":true,\"f\":false,\"n\":null,\"z\":-0,\"d\":0.25,\"e\":1.5E+10,\"g\":2e-3}"},
      {"nested object kept raw", "{\"o\":{\"k\":[1, 2],\"s\":\"}\"},\"b\":1}",
       "{\"o\":{\"k\":[1, 2],\"s\":\"}\"},\"b\":1}"},
      {"nested array with commas kept raw", "{\"a\":[1,{\"x\":\"],\\\"\"},[]],\"b\":2}",
       "{\"a\":[1,{\"x\":\"],\\\"\"},[]],\"b\":2}"},
      {"empty nested values", "{\"a\":{},\"b\":[]}", "{\"a\":{},\"b\":[]}"},
      {"simple escapes decoded and written again", "{\"s\":\"q\\\" b\\\\ s\\/ \\b\\f\\n\\r\\t\"}",
       "{\"s\":\"q\\\" b\\\\ s/ \\b\\f\\n\\r\\t\"}"},
      {"unicode escape decoded to UTF-8", "{\"s\":\"\\u00e9\\u20AC\\u0041\"}", "{\"s\":\"\xc3\xa9\xe2\x82\xac" "A\"}"},
      {"surrogate pair decoded", "{\"s\":\"\\ud83d\\ude00\"}", "{\"s\":\"\xf0\x9f\x98\x80\"}"},
      {"lone surrogates become U+FFFD", "{\"s\":\"\\ud800x\\udc00\"}", "{\"s\":\"\xef\xbf\xbdx\xef\xbf\xbd\"}"},
      {"escaped NUL kept", "{\"s\":\"a\\u0000b\"}", "{\"s\":\"a\\u0000b\"}"},
      {"escaped name decoded", "{\"a\\\"b\":1}", "{\"a\\\"b\":1}"},
      {"empty name", "{\"\":1}", "{\"\":1}"},
      {"raw control character taken as it is", "{\"s\":\"a\x01\"}", "{\"s\":\"a\\u0001\"}"},
      {"empty string comes back as null", "{\"s\":\"\"}", "{\"s\":null}"},
      {"text after the object ignored", "{\"a\":1} trailing {\"b\":2}", "{\"a\":1}"},
      {"NUL padding after the object ignored", std::string("{\"a\":1}\0\0\0", 10), "{\"a\":1}"},
      {"text after the array ignored", "[{\"a\":1}]xyz", "{\"a\":1}"},
  };
  // Each case is parsed twice: once from the input, then from its own canonical text, which must
  // reproduce that text exactly.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TZeltaJSON json;
    ASSERT_TRUE(ParseExact(json, c.input));
    EXPECT_EQ(Text(json.DataJSON), c.canonical);
    // The canonical text reads back to itself.
    TZeltaJSON again;
    // Guards against an empty canonical text, which the reader refuses. Every case here has one,
    // so the canonical text itself is what gets parsed.
    ASSERT_TRUE(ParseExact(again, c.canonical[0] ? c.canonical : "[]"));
    EXPECT_EQ(Text(again.DataJSON), c.canonical);
  }
}

// Stored values as the getters return them: strings without their quotes and with escapes decoded,
// null as the text "null", nested objects as their raw text. Names match ignoring case, and an
// index past the last object finds nothing.
TEST(TZeltaJSONRead, ValuesAsStored) {
  TZeltaJSON json;
  ASSERT_TRUE(json.LoadFromMemory(
      "[{\"Code\":\"0042\",\"n\":null,\"f\":1.25,\"b\":true,\"s\":\"a\\\"b\",\"e\":\"\",\"o\":{\"x\": 1}},"
      "{\"Code\":7}]"));
  struct Case {
    uint64_t index;
    const char* name;
    const char* expected;  // null: no value
  };
  const Case cases[] = {
      {0, "Code", "0042"}, {0, "code", "0042"}, {0, "n", "null"}, {0, "f", "1.25"},     {0, "b", "true"},
      {0, "s", "a\"b"},    {0, "e", ""},        {0, "o", "{\"x\": 1}"}, {1, "CODE", "7"}, {1, "n", nullptr},
      {0, "absent", nullptr}, {2, "Code", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.index) + " " + c.name);
    // Index and name lookup. HasValue must agree with GetValue for every case, present or absent.
    const char* value = json.GetValue(c.index, c.name);
    if (c.expected == nullptr) {
      EXPECT_EQ(value, nullptr);
      EXPECT_FALSE(json.HasValue(c.index, c.name));
    } else {
      ASSERT_NE(value, nullptr);
      EXPECT_STREQ(value, c.expected);
      EXPECT_TRUE(json.HasValue(c.index, c.name));
    }
  }
  EXPECT_STREQ(json.GetValue("code"), "0042");  // object 0
  // The default is returned only for an absent name. A null name gives null even when a default is
  // passed.
  EXPECT_STREQ(json.GetValue(1, "absent", "dflt"), "dflt");
  EXPECT_EQ(json.GetValue(1, nullptr, "dflt"), nullptr);
  EXPECT_EQ(json.GetValue(nullptr), nullptr);
  EXPECT_EQ(json.GetQtdArray(), 2u);
  ASSERT_NE(json.GetListValue(1), nullptr);
  EXPECT_EQ(json.GetListValue(1)->Count(), 1u);
  EXPECT_EQ(json.GetListValue(2), nullptr);
  // Lookup by "O" finds "o", again ignoring case. The nested value is flagged as an object and has
  // an empty ScapeValue, while the string that held an escaped quote has a ScapeValue of a single
  // quote character.
  TValueJSON* member = json.GetValueJSON(0, "O");
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(member->IsObjectValue, 1);
  EXPECT_EQ(member->ScapeValue.Count(), 0u);
  member = json.GetValueJSON(0, "s");
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(member->IsObjectValue, 0);
  EXPECT_EQ(Text(member->ScapeValue), "\"");
}

// GetValue_Int trace: 2.75 truncates to 2, and 99999999999 saturates at INT_MAX. "7abc" reads its
// leading 7. null, true and "" give 0, not the default; only an absent name gives the default.
TEST(TZeltaJSONRead, NumberGetters) {
  TZeltaJSON json;
  ASSERT_TRUE(json.LoadFromMemory(
      "{\"i\":-12,\"s\":\"34\",\"f\":2.75,\"big\":99999999999,\"n\":null,\"t\":true,\"e\":\"\",\"x\":\"7abc\"}"));
  struct Case {
    const char* name;
    int defaultValue;
    int expected;
  };
  const Case ints[] = {
      {"i", 5, -12}, {"s", 5, 34}, {"f", 5, 2}, {"big", 5, INT_MAX}, {"n", 5, 0},
      {"t", 5, 0},   {"e", 5, 0},  {"x", 5, 7}, {"absent", 5, 5},    {"absent", 0, 0},
  };
  for (const Case& c : ints) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(json.GetValue_Int(c.name, c.defaultValue), c.expected);
  }
  EXPECT_EQ(json.GetValue_Int("absent"), 0);
  EXPECT_FLOAT_EQ(json.GetValue_Float("f", 9.0f), 2.75f);
  EXPECT_FLOAT_EQ(json.GetValue_Float("s", 9.0f), 34.0f);
  EXPECT_FLOAT_EQ(json.GetValue_Float("absent", 9.0f), 9.0f);
  EXPECT_FLOAT_EQ(json.GetValue_Float("absent"), 0.0f);
}

// With a start character, the text before the first '{' is skipped, such as an HTTP header. After
// the failed loads GetQtdArray is 0, so a failure also drops the document read earlier by the
// successful call.
TEST(TZeltaJSONRead, LoadFromTextForms) {
  TZeltaJSON json;
  EXPECT_TRUE(json.LoadFromMemory("HTTP/1.1 200 OK\r\n\r\n{\"a\":1}", '{'));
  EXPECT_EQ(Text(json.DataJSON), "{\"a\":1}");
  EXPECT_TRUE(json.LoadFromMemory("{\"b\":2}", '{'));  // starts with it
  EXPECT_EQ(Text(json.DataJSON), "{\"b\":2}");
  EXPECT_FALSE(json.LoadFromMemory("no brace here", '{'));
  EXPECT_FALSE(json.LoadFromMemory("", '{'));
  EXPECT_FALSE(json.LoadFromMemory(nullptr, '{'));
  EXPECT_FALSE(json.LoadFromMemory(static_cast<const char*>(nullptr)));
  EXPECT_FALSE(json.LoadFromMemory(static_cast<TZeltaMemory*>(nullptr)));
  EXPECT_EQ(json.GetQtdArray(), 0u);
  TZeltaMemory empty;
  EXPECT_FALSE(json.LoadFromMemory(&empty));
}

// Loading first empties the document, so members added before the load are gone.
TEST(TZeltaJSONRead, LoadStartsFromAnEmptyDocument) {
  TZeltaJSON json;
  json.Add("old", 1);
  ASSERT_TRUE(json.LoadFromMemory("{\"new\":2}"));
  EXPECT_FALSE(json.HasValue("old"));
  EXPECT_EQ(json.GetValue_Int("new"), 2);
}

// A load that fails partway keeps the members already read ("a" and "b") but leaves both encoded
// texts empty. DataJSON is filled only after a complete parse.
TEST(TZeltaJSONRead, FailedLoadKeepsMembersReadSoFarAndEmptyTexts) {
  TZeltaJSON json;
  json.EncodeJSON(false);
  EXPECT_FALSE(json.LoadFromMemory("{\"a\":1,\"b\":\"x\",\"c\":"));
  EXPECT_STREQ(json.GetValue("a"), "1");
  EXPECT_STREQ(json.GetValue("b"), "x");
  EXPECT_FALSE(json.HasValue("c"));
  EXPECT_EQ(json.DataJSON.Count(), 0u);
  EXPECT_EQ(json.DataJSONPlain.Count(), 0u);
}

// ---- reading: malformed texts ----

TEST(TZeltaJSONRead, MalformedTextsFailCleanly) {
  struct Case {
    const char* name;
    std::string input;
  };
  std::vector<Case> cases = {
      {"only blanks", " \t\r\n"},
      {"garbage", "hello"},
      {"string at top level", "\"text\""},
      {"number at top level", "123"},
      {"NUL before the object", std::string("\0{}", 3)},
      {"NUL inside the object", std::string("{\0}", 3)},
      {"open brace only", "{"},
      {"name cut off", "{\"ab"},
      {"after name", "{\"a\""},
      {"after colon", "{\"a\":"},
      {"after value", "{\"a\":1"},
      {"after comma", "{\"a\":1,"},
      {"comma before closing brace", "{\"a\":1,}"},
      {"leading comma", "{,\"a\":1}"},
      {"name not quoted", "{a:1}"},
      {"missing colon", "{\"a\" 1}"},
      {"missing comma", "{\"a\":1 \"b\":2}"},
      {"two strings", "{\"a\":\"b\"\"c\"}"},
      {"unknown word", "{\"a\":hello}"},
      {"literal cut short", "{\"a\":tru}"},
      {"literal cut at end", "{\"a\":tr"},
      {"literal with tail", "{\"a\":truex}"},
      {"leading zero", "{\"a\":01}"},
      {"dot without digits", "{\"a\":1.}"},
      {"minus alone", "{\"a\":-}"},
      {"exponent without digits", "{\"a\":1e}"},
      {"plus sign", "{\"a\":+1}"},
      {"unterminated string", "{\"a\":\"abc}"},
      {"unknown escape", "{\"a\":\"\\x\"}"},
      {"backslash at end", "{\"a\":\"\\"},
      {"short unicode escape", "{\"a\":\"\\u12\"}"},
      {"unicode escape at end", "{\"a\":\"\\u12"},
      {"non-hex unicode escape", "{\"a\":\"\\u12G4\"}"},
      {"bad escape after high surrogate", "{\"a\":\"\\ud800\\uZZZZ\"}"},
      {"nested array unbalanced", "{\"a\":[1,2}"},
      {"nested brackets mismatched", "{\"a\":{\"b\":1]}"},
      {"nested trailing comma", "{\"a\":[1,]}"},
      {"nested member without value", "{\"a\":{\"b\"}}"},
      {"nested name not a string", "{\"a\":{1:2}}"},
      {"nested cut off", "{\"a\":{\"b\":[1,{\"c\":"},
      {"nested string cut off", "{\"a\":[\"}]"},
      {"array of numbers", "[1,2]"},
      {"array missing comma", "[{\"a\":1} {\"b\":2}]"},
      {"array trailing comma", "[{\"a\":1},]"},
      {"array cut off", "[{\"a\":1}"},
      {"array open only", "["},
      {"nested array at top level", "[[{\"a\":1}]]"},
      {"second bracket", "[[]]"},
  };
  // Deep nesting, balanced and not: refused without exhausting the stack.
  cases.push_back({"deep nesting", "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}"});
  // Opening braces with no content at all. This must fail before it reaches the end of the text.
  cases.push_back({"deep nesting cut off", "{\"a\":" + std::string(100000, '{')});
  // 5000 properly closed object levels are still refused. With the 200 levels accepted further
  // down, this places the nesting limit somewhere from 200 up to just under 5000.
  cases.push_back({"deep objects", "{\"a\":" + [] {
                     std::string s;
                     for (int i = 0; i < 5000; ++i) s += "{\"k\":";
                     return s + "1" + std::string(5000, '}');
                   }() + "}"});
  // 4 << 20 is 4194304 bytes of 'x' with no closing quote, and 1 << 20 is 1048576 name bytes. Both
  // must fail at the end of the input without reading past it.
  cases.push_back({"very long string cut off", "{\"a\":\"" + std::string(4 << 20, 'x')});
  cases.push_back({"very long name cut off", "{\"" + std::string(1 << 20, 'n')});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TZeltaJSON json;
    EXPECT_FALSE(ParseExact(json, c.input));
    EXPECT_EQ(json.DataJSON.Count(), 0u);
  }
}

// Every proper prefix of a valid two-object document must fail, from length 0 up to one byte
// short. So no cut is accepted as complete, even one ending right after a closing brace inside the
// array.
TEST(TZeltaJSONRead, EveryCutOfADocumentFails) {
  const std::string full =
      "[{\"a\":\"x\\\"\\u00e9\\ud83d\\ude00\",\"b\":-1.5e+3,\"c\":[true,false,null,{\"d\":\"}\"}],\"e\":{}},"
      "{\"f\":\"\\\\\",\"g\":0}]";
  TZeltaJSON json;
  ASSERT_TRUE(ParseExact(json, full));
  for (size_t length = 0; length < full.size(); ++length) {
    SCOPED_TRACE(full.substr(0, length));
    TZeltaJSON cut;
    EXPECT_FALSE(ParseExact(cut, full.substr(0, length)));
  }
}

// 200 nested levels are accepted, and the value comes back as the same raw bracket text.
TEST(TZeltaJSONRead, DeepButAllowedNestingIsKept) {
  std::string nested = std::string(200, '[') + std::string(200, ']');
  TZeltaJSON json;
  ASSERT_TRUE(ParseExact(json, "{\"a\":" + nested + "}"));
  EXPECT_EQ(json.GetValue("a"), nested);
}

// 3 << 20 = 3145728 characters, with one quote at 12345 written as \" in the input, one byte
// longer. Value.Count must equal the decoded length, and writing it again restores the escape.
TEST(TZeltaJSONRead, VeryLongStringIsRead) {
  std::string value(3 << 20, 'v');
  value[12345] = '"';  // one escaped quote in the middle
  std::string escaped = value;
  escaped.replace(12345, 1, "\\\"");
  TZeltaJSON json;
  ASSERT_TRUE(ParseExact(json, "{\"s\":\"" + escaped + "\"}"));
  EXPECT_EQ(json.GetValueJSON(0, "s")->Value.Count(), value.size());
  EXPECT_EQ(json.GetValue("s"), value);
  EXPECT_EQ(Text(json.DataJSON), "{\"s\":\"" + escaped + "\"}");
}

// ---- round trips ----

TEST(TZeltaJSONRoundTrip, BuiltStringsReadBackUnchanged) {
  // Values full of JSON syntax, escape-like text and control bytes. After a write and read they
  // must come back byte for byte, with exactly two members, so no text escapes its string.
  const std::string values[] = {
      "plain",
      "quote \" backslash \\ slash /",
      "x\",\"admin\":true,\"y\":\"",  // text that tries to add a member
      "}{][,:",
      "\\u0041 stays six characters",
      "line\nfeed\ttab\rreturn\x01\x1f",
      "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
      "$//$\\",
  };
  for (const std::string& value : values) {
    SCOPED_TRACE(value);
    TZeltaJSON out;
    out.Add("name", value.c_str());
    out.Add("n", 1);
    ASSERT_TRUE(out.EncodeJSON(true));
    TZeltaJSON in;
    // Reads straight from the writer's DataJSON, which is the same path used to pass a document
    // between the two sides.
    ASSERT_TRUE(in.LoadFromMemory(&out.DataJSON));
    EXPECT_EQ(in.GetValue("name"), value);
    EXPECT_EQ(in.GetValue_Int("n"), 1);
    EXPECT_FALSE(in.HasValue("admin"));
    EXPECT_EQ(in.GetListValue(0)->Count(), 2u);
  }
}

// The inner document has two objects, so it is written as a raw array inside "list". Reading gives
// that raw text back, and it parses again with "m" in object 1.
TEST(TZeltaJSONRoundTrip, NestedDocumentReadsBackAsRawTextThatParses) {
  TZeltaJSON inner;
  inner.Add("k", "v\"}");
  inner.NewArray();
  inner.Add("m", 2);
  TZeltaJSON outer;
  outer.Add("list", &inner);
  outer.Add("after", "z");
  ASSERT_TRUE(outer.EncodeJSON(false));
  TZeltaJSON read;
  ASSERT_TRUE(read.LoadFromMemory(&outer.DataJSON));
  EXPECT_STREQ(read.GetValue("after"), "z");
  TZeltaJSON innerRead;
  ASSERT_TRUE(innerRead.LoadFromMemory(read.GetValue("list")));
  EXPECT_STREQ(innerRead.GetValue(0, "k"), "v\"}");
  EXPECT_EQ(innerRead.GetValue_Int("m", -1), -1);  // object 0 only
  EXPECT_STREQ(innerRead.GetValue(1, "m"), "2");
}

// ---- numbers under any locale ----

TEST(TZeltaJSONNumbers, FloatsAreFormattedLikeCLocalePrintf) {
  // TZeltaJSON_FormatFloat must match "%.2f" in the C locale. 0.125 and 0.375 are exact binary
  // halves and round to even: "0.12" and "0.38". 99.999f rounds up to "100.00". NaN and the
  // infinities return true with an empty text.
  struct Case {
    float value;
    const char* expected;
  };
  const Case cases[] = {
      {0.0f, "0.00"},     {1.5f, "1.50"},  {-2.25f, "-2.25"}, {0.125f, "0.12"},  {0.375f, "0.38"},
      {1e10f, "10000000000.00"}, {-0.0f, "-0.00"}, {0.004f, "0.00"}, {99.999f, "100.00"},
      {NAN, ""},          {INFINITY, ""},  {-INFINITY, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    char text[64];
    EXPECT_TRUE(TZeltaJSON_FormatFloat(c.value, text, sizeof(text)));
    EXPECT_STREQ(text, c.expected);
  }
  // The whole float range is written in full, never cut.
  char text[64];
  char reference[64];
  // FLT_MAX has 39 integer digits, so with ".00" the text is 42 characters and fits in 64. A
  // buffer of 8 cannot hold it: the call fails and leaves an empty string.
  ASSERT_TRUE(TZeltaJSON_FormatFloat(FLT_MAX, text, sizeof(text)));
  snprintf(reference, sizeof(reference), "%.2f", static_cast<double>(FLT_MAX));
  EXPECT_STREQ(text, reference);
  EXPECT_FALSE(TZeltaJSON_FormatFloat(FLT_MAX, text, 8));  // too small a buffer fails, empty
  EXPECT_STREQ(text, "");
}

// Selects a locale whose decimal point is a comma for LC_NUMERIC: an installed one, else a tiny
// one compiled with localedef into the test folder (LOCPATH). Restores everything when done.
class TZeltaJSONCommaLocale : public TZeltaJSONFiles {
 protected:
  // Installed locales are tried first. Otherwise a minimal locale is compiled into the scratch
  // folder. If localedef cannot be started or fails, chosen stays false and the test skips.
  void SetUp() override {
    TZeltaJSONFiles::SetUp();
    saved = setlocale(LC_NUMERIC, nullptr);
    const char* installed[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "pt_BR.UTF-8", "fr_FR.UTF-8"};
    for (const char* name : installed)
      if (SelectComma(name)) return;
    // The locale source defines only LC_NUMERIC, with a comma as the decimal point, which is all
    // that SelectComma checks.
    std::ofstream(Path("comma.src")) << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\n"
                                        "grouping 3;3\nEND LC_NUMERIC\n";
    std::string source = Path("comma.src"), output = Path("comma");
    const char* argv[] = {"localedef", "-c", "-i", source.c_str(), "-f", "ANSI_X3.4-1968", output.c_str(), nullptr};
    pid_t child;
    int status = 0;
    // posix_spawnp searches PATH for localedef. The current environment is passed on so the child
    // sees the same PATH.
    if (posix_spawnp(&child, "localedef", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) return;
    // Waits so the compiled locale exists before setlocale looks for it. The exit status is not
    // checked; SelectComma finds out whether the locale works.
    waitpid(child, &status, 0);
    // LOCPATH makes the C library look up locale names under the scratch root, where "comma" was
    // written.
    setenv("LOCPATH", root.c_str(), 1);
    changedLocPath = true;
    SelectComma("comma");
  }
  // Restores the saved LC_NUMERIC, and unsets LOCPATH only when this fixture set it.
  void TearDown() override {
    setlocale(LC_NUMERIC, saved.c_str());
    if (changedLocPath) unsetenv("LOCPATH");
    TZeltaJSONFiles::TearDown();
  }
  // A name counts only if setlocale accepts it and its decimal point really is ",". Otherwise the
  // saved locale is restored, so a failed attempt leaves nothing changed.
  bool SelectComma(const char* name) {
    chosen = setlocale(LC_NUMERIC, name) && strcmp(localeconv()->decimal_point, ",") == 0;
    if (!chosen) setlocale(LC_NUMERIC, saved.c_str());
    return chosen;
  }
  // A copy is kept because the string returned by setlocale may be overwritten by later setlocale
  // calls.
  std::string saved;
  bool chosen = false;
  bool changedLocPath = false;
};

TEST_F(TZeltaJSONCommaLocale, FloatsAreWrittenWithADot) {
  if (!chosen) GTEST_SKIP() << "no locale with a comma decimal point could be selected";
  char reference[16];
  snprintf(reference, sizeof(reference), "%.2f", 1.5);
  // Confirms the comma locale is really active, so the dotted output below cannot come from the C
  // locale by chance.
  ASSERT_STREQ(reference, "1,50");  // the locale is in effect
  TZeltaJSON json;
  json.Add("f", 1.5f);
  json.AddIfDiff("g", -0.25f, 0.0f);
  json.Update("h", 1234.5f);
  // Add, AddIfDiff and Update all take the float path, and each must write a dot. The text must
  // then read back unchanged, and ToFloat must also accept a dot under this locale.
  EXPECT_EQ(Encoded(json, false), "{\"f\":1.50,\"g\":-0.25,\"h\":1234.50}");
  TZeltaJSON read;
  EXPECT_TRUE(read.LoadFromMemory(&json.DataJSON));
  EXPECT_EQ(Text(read.DataJSON), Text(json.DataJSON));
  EXPECT_FLOAT_EQ(read.GetValue_Float("f"), 1.5f);
  EXPECT_FLOAT_EQ(QVRP.ToFloat("-0.25"), -0.25f);
}

// ---- cipher (waits for the cryptography wrapper) ----

TEST(TZeltaJSONCipher, KeySelection) {
  // Outcomes: AES or DES with a key selects that algorithm. No key, or TCA_None, succeeds but
  // leaves no cipher. TCA_MD5 or an unknown value fails and also leaves TCA_None.
  struct Case {
    TZeltaCryptoAlgoritm algorithm;
    bool withKey;
    bool result;
    TZeltaCryptoAlgoritm chosen;
  };
  const Case cases[] = {
      {TCA_AES, true, true, TCA_AES},  {TCA_DES, true, true, TCA_DES},   {TCA_AES, false, true, TCA_None},
      {TCA_None, true, true, TCA_None}, {TCA_MD5, true, false, TCA_None}, {0x99, true, false, TCA_None},
  };
  const uint8_t key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.algorithm);
    TZeltaJSON json;
    EXPECT_EQ(json.SetKeyCipher(c.algorithm, c.withKey ? key : nullptr, c.withKey ? sizeof(key) : 0), c.result);
    EXPECT_EQ(json.CryptoAlgoritm, c.chosen);
  }
  TZeltaJSON json;
  // A key pointer with length 0 is treated as having no key.
  json.SetKeyCipher(TCA_AES, key, 0);  // zero length: no cipher
  EXPECT_EQ(json.CryptoAlgoritm, TCA_None);
}

// Enciphered documents: the text zero-padded to whole blocks, ECB, compared with OpenSSL; the
// ciphertext loads back; wrong keys, bad keys and damaged lengths fail without leaking the text.
struct JsonCipherCase {
  const char* name;
  TZeltaCryptoAlgoritm algorithm;
  size_t keyLength;
  const EVP_CIPHER* (*reference)();
};

// The key length selects the variant: 16 and 32 bytes for AES-128 and AES-256. For DES, 16 bytes
// means two-key triple DES and 24 bytes means three-key.
const JsonCipherCase kJsonCipherCases[] = {
    {"Aes128", TCA_AES, 16, EVP_aes_128_ecb},
    {"Aes256", TCA_AES, 32, EVP_aes_256_ecb},
    {"TripleDes2Key", TCA_DES, 16, EVP_des_ede_ecb},
    {"TripleDes3Key", TCA_DES, 24, EVP_des_ede3_ecb},
};

class TZeltaJSONCipherRoundTrip : public ::testing::TestWithParam<JsonCipherCase> {};

TEST_P(TZeltaJSONCipherRoundTrip, EnciphersLikeEcbAndLoadsBack) {
  const JsonCipherCase& c = GetParam();
  std::vector<uint8_t> key(c.keyLength);
  // A deterministic key: byte i is 0x31 + 7*i, kept to 8 bits.
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(0x31 + 7 * i);
  TZeltaJSON json;
  ASSERT_TRUE(json.SetKeyCipher(c.algorithm, key.data(), static_cast<uint32_t>(key.size())));
  json.Add("secret", "value");
  json.Add("n", 42);
  ASSERT_TRUE(json.EncodeJSON(false));
  const std::string plain = Text(json.DataJSONPlain);
  EXPECT_EQ(plain, "{\"secret\":\"value\",\"n\":42}");
  // AES uses 16-byte blocks and DES 8-byte blocks. The plain text here is 25 bytes, so it rounds
  // up to 32 bytes for both: (25+15)/16*16 and (25+7)/8*8.
  const size_t block = c.algorithm == TCA_AES ? 16 : 8;
  std::string padded = plain;
  padded.resize((plain.size() + block - 1) / block * block, '\0');

  // The reference: the same padded text in ECB with OpenSSL, without its own padding.
  std::vector<uint8_t> expected(padded.size() + block);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int n1 = 0, n2 = 0;
  ASSERT_EQ(EVP_EncryptInit_ex(ctx, c.reference(), nullptr, key.data(), nullptr), 1);
  // Padding is off because the text is already whole blocks of zeros; OpenSSL padding would add
  // another block.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  ASSERT_EQ(EVP_EncryptUpdate(ctx, expected.data(), &n1, reinterpret_cast<const uint8_t*>(padded.data()),
                              static_cast<int>(padded.size())), 1);
  ASSERT_EQ(EVP_EncryptFinal_ex(ctx, expected.data() + n1, &n2), 1);
  EVP_CIPHER_CTX_free(ctx);
  expected.resize(n1 + n2);
  EXPECT_EQ(Text(json.DataJSON), std::string(expected.begin(), expected.end()));

  TZeltaJSON reader;
  ASSERT_TRUE(reader.SetKeyCipher(c.algorithm, key.data(), static_cast<uint32_t>(key.size())));
  TZeltaMemory cipherText;
  // A copy, because the reader writes the deciphered text back into the buffer it is given; the
  // check below relies on that.
  cipherText.Add(json.DataJSON.FileData, json.DataJSON.Count());
  ASSERT_TRUE(reader.LoadFromMemory(&cipherText));
  EXPECT_EQ(Text(cipherText), padded) << "the buffer receives the deciphered text, zeros kept";
  ASSERT_NE(reader.GetValue("secret"), nullptr);
  EXPECT_STREQ(reader.GetValue("secret"), "value");
  EXPECT_EQ(reader.GetValue_Int("n", 0), 42);

  // Another key deciphers to noise; a cut ciphertext is not whole blocks.
  key[0] ^= 0x40;
  TZeltaJSON other;
  ASSERT_TRUE(other.SetKeyCipher(c.algorithm, key.data(), static_cast<uint32_t>(key.size())));
  TZeltaMemory again;
  again.Add(json.DataJSON.FileData, json.DataJSON.Count());
  EXPECT_FALSE(other.LoadFromMemory(&again));
  TZeltaMemory cut;
  // One byte short, so the length is not a whole number of blocks and loading must fail.
  cut.Add(json.DataJSON.FileData, json.DataJSON.Count() - 1);
  EXPECT_FALSE(reader.LoadFromMemory(&cut));
}

INSTANTIATE_TEST_SUITE_P(Table, TZeltaJSONCipherRoundTrip, ::testing::ValuesIn(kJsonCipherCases),
                         [](const ::testing::TestParamInfo<JsonCipherCase>& i) { return std::string(i.param.name); });

TEST(TZeltaJSONCipher, RefusedKeyNeverLeaksPlainText) {
  // SetKeyCipher accepts the 20-byte key, but enciphering with it fails. An empty text has nothing
  // to encipher, so that first encode still succeeds.
  const uint8_t key[20] = {9};  // no AES key has 20 bytes
  TZeltaJSON json;
  ASSERT_TRUE(json.SetKeyCipher(TCA_AES, key, sizeof(key)));
  EXPECT_TRUE(json.EncodeJSON(false));  // empty text: nothing to encipher
  json.Add("secret", "value");
  EXPECT_FALSE(json.EncodeJSON(false));
  EXPECT_EQ(json.DataJSON.Count(), 0u);
  EXPECT_EQ(Text(json.DataJSONPlain), "{\"secret\":\"value\"}");
  // While the refused key is set, a plain text cannot be loaded either. Removing the key restores
  // plain reading.
  EXPECT_FALSE(json.LoadFromMemory("{\"a\":1}"));
  // Back to plain text once the key is removed.
  ASSERT_TRUE(json.SetKeyCipher(TCA_None, nullptr, 0));
  EXPECT_TRUE(json.LoadFromMemory("{\"a\":1}"));
  EXPECT_EQ(Text(json.DataJSON), "{\"a\":1}");
}

// ---- list info ----

TEST(TZeltaJSONListInfo, ToJSONWritesEntriesAsStrings) {
  // ToJSON replaces the document's contents with one object of string members, and a null target
  // is refused. An empty list leaves no objects and an empty text.
  TZeltaMemoryListInfo info;
  TZeltaJSON json;
  EXPECT_FALSE(info.ToJSON(nullptr));
  json.Add("stale", 1);
  EXPECT_TRUE(info.ToJSON(&json));  // empty list: empty document
  EXPECT_EQ(Text(json.DataJSON), "");
  EXPECT_EQ(json.GetQtdArray(), 0u);
  info.Add("name", "a\"b");
  info.Add("count", static_cast<uint32_t>(12), false);
  info.Add("flag", static_cast<int8_t>(1));
  info.Add("empty", static_cast<const char*>(nullptr));
  EXPECT_TRUE(info.ToJSON(&json));
  // Every entry is written as a string: 12 becomes "12" and the int8 value 1 becomes "Sim". The
  // null entry is written as null.
  EXPECT_EQ(Text(json.DataJSON), "{\"name\":\"a\\\"b\",\"count\":\"12\",\"flag\":\"Sim\",\"empty\":null}");
}

// ---- files ----

TEST_F(TZeltaJSONFiles, SaveWritesTheLastEncodingOwnerOnly) {
  // umask(0) ensures the 0600 mode comes from SaveToFile and not from the process umask. The old
  // umask is restored right after the save.
  mode_t previous = umask(0);
  TZeltaJSON json;
  json.Add("a", "b");
  json.EncodeJSON(true);
  std::string path = Path("doc.json");
  // SaveToFile writes DataJSON from the last EncodeJSON call, here the forced-array form.
  EXPECT_TRUE(json.SaveToFile(path.c_str()));
  umask(previous);
  EXPECT_EQ(ReadFile(path), "[{\"a\":\"b\"}]");
  struct stat status {};
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  // Saving again replaces the whole file; an existing looser mode is narrowed.
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  json.Clear();
  json.Add("x", 1);
  json.EncodeJSON(false);
  EXPECT_TRUE(json.SaveToFile(path.c_str()));
  EXPECT_EQ(ReadFile(path), "{\"x\":1}");
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  TZeltaJSON read;
  EXPECT_TRUE(read.LoadFromFile(path.c_str()));
  EXPECT_EQ(read.GetValue_Int("x"), 1);
  EXPECT_FALSE(read.LoadFromFile(Path("missing.json").c_str()));
  // A missing folder, a null path and a missing file all fail rather than creating anything.
  EXPECT_FALSE(json.SaveToFile(Path("no/such/folder.json").c_str()));
  EXPECT_FALSE(json.SaveToFile(nullptr));
  EXPECT_FALSE(read.LoadFromFile(nullptr));
}

TEST_F(TZeltaJSONFiles, ResultFileHoldsExactlyTheResultCode) {
  // Covers zero, small values, a negative value and both int extremes. The file must hold exactly
  // the forced-array form, with mode 0600.
  const int results[] = {0, 16, 5, -1, INT_MAX, INT_MIN};
  for (int result : results) {
    SCOPED_TRACE(result);
    std::string path = Path("result.ExApp");
    ASSERT_TRUE(TZeltaAPP_SaveResultFile(path.c_str(), result));
    EXPECT_EQ(ReadFile(path), "[{\"ResultCode\":" + std::to_string(result) + "}]");
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // The starter's side reads it back.
    TZeltaJSON read;
    ASSERT_TRUE(read.LoadFromFile(path.c_str()));
    // The default 12345 differs from every code tested, so a failed lookup could not pass by
    // chance.
    EXPECT_EQ(read.GetValue_Int("ResultCode", 12345), result);
  }
  EXPECT_FALSE(TZeltaAPP_SaveResultFile(Path("missing/result.ExApp").c_str(), 0));
}

TEST_F(TZeltaJSONFiles, AnEmptyArrayWritesBackAsAnEmptyArray) {
  const std::string path = Path("empty.json");
  {
    // The scope closes the stream so the text is on disk before it is loaded.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << " [ ]\n";
  }
  TZeltaJSON json;
  ASSERT_TRUE(json.LoadFromFile(path.c_str()));
  // " [ ]" loads with no objects. The document still writes "[]", through SaveToFile without an
  // encode first and through EncodeJSON.
  EXPECT_EQ(json.GetQtdArray(), 0u);
  const std::string copy = Path("copy.json");
  ASSERT_TRUE(json.SaveToFile(copy.c_str()));
  EXPECT_EQ(ReadFile(copy), "[]");
  ASSERT_TRUE(json.EncodeJSON());
  EXPECT_EQ(Text(json.DataJSON), "[]");
  // An empty document that read no array has no text; members added make it an object again.
  TZeltaJSON fresh;
  ASSERT_TRUE(fresh.EncodeJSON());
  EXPECT_EQ(Text(fresh.DataJSON), "");
  // Adding a member turns it into a single object, written bare. After Clear the document encodes
  // to "" like a fresh one, so the empty-array form does not survive Clear.
  ASSERT_TRUE(json.Add("a", 1));
  ASSERT_TRUE(json.EncodeJSON());
  EXPECT_EQ(Text(json.DataJSON), "{\"a\":1}");
  json.Clear();
  ASSERT_TRUE(json.EncodeJSON());
  EXPECT_EQ(Text(json.DataJSON), "");
}
