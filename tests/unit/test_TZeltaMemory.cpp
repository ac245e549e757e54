// The byte buffer: appends and the length limit (by bytes and by lines), inserts, removals, text
// searches and replacement, field and marker extraction, trims, the line cursor, hex and wide
// conversions, files, and appends from several threads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "TZeltaMemory.h"

namespace {

// Builds the string from LenFileData, so embedded NULs and high bytes are kept; a buffer without a
// block compares as empty.
std::string Content(const TZeltaMemory& m) {
  if (m.FileData == nullptr) return std::string();
  return std::string(reinterpret_cast<const char*>(m.FileData), m.LenFileData);
}

// The block always ends with a NUL after the content, and the limit is always kept.
void ExpectInvariants(const TZeltaMemory& m) {
  // Reading FileData[LenFileData] checks the terminator one past the content. Without a block the
  // length must be 0.
  if (m.FileData != nullptr) {
    EXPECT_EQ(m.FileData[m.LenFileData], 0);
  } else {
    EXPECT_EQ(m.LenFileData, 0u);
  }
  // A limit of 0 means no limit, so the bound is only checked when a limit is set.
  if (m.MaxLenFileData != 0) {
    EXPECT_LE(m.LenFileData, m.MaxLenFileData);
  }
}

// The explicit size keeps embedded NULs. The ASSERT only returns from this helper, so a failed
// load does not stop the calling test.
void Load(TZeltaMemory& m, const std::string& text) { ASSERT_TRUE(m.LoadFromMemory(text.data(), text.size())); }

// Builds byte strings from numbers. This avoids hex escapes that would swallow following hex
// letters, and lets 0x00 bytes through.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

}  // namespace

// ---- life cycle and appends ----

TEST(TZeltaMemory, NewBufferIsEmptyWithoutBlock) {
  TZeltaMemory m;
  EXPECT_EQ(m.FileData, nullptr);
  EXPECT_EQ(m.Count(), 0u);
  EXPECT_EQ(m.MaxLenFileData, 0u);
  EXPECT_EQ(m.TrimByLine, 0);
  // Text() on a buffer without a block gives an empty C string, not null.
  EXPECT_STREQ(m.Text(), "");
}

// Appending zero bytes still allocates a block holding only the terminator, so FileData becomes
// non-null while the length stays 0.
TEST(TZeltaMemory, AppendingZeroBytesCreatesOneByteBlock) {
  TZeltaMemory m;
  EXPECT_TRUE(m.Add("", 0));
  ASSERT_NE(m.FileData, nullptr);
  EXPECT_EQ(m.LenFileData, 0u);
  EXPECT_EQ(m.FileData[0], 0);
}

TEST(TZeltaMemory, ClearKeepsLimitAndLineModeButResetsCursor) {
  TZeltaMemory m;
  // The true flag puts trimming in line mode, which shows up as TrimByLine 1 after Clear.
  m.SetMaxLenFileData(8, true);
  Load(m, "ab\ncd");
  m.FirstLine();
  m.NextLine();
  EXPECT_TRUE(m.Clear());
  EXPECT_EQ(m.FileData, nullptr);
  EXPECT_EQ(m.LenFileData, 0u);
  EXPECT_EQ(m.LineStart, 0u);
  EXPECT_EQ(m.LineSize, 0u);
  EXPECT_EQ(m.MaxLenFileData, 8u);
  EXPECT_EQ(m.TrimByLine, 1);
}

// Each case starts from "ab" and compares the return value and the appended bytes. A null void
// source with length 3 appends three zero bytes and returns true, whereas null char, wide or
// buffer sources are refused. Appending the buffer to itself doubles it to "abab".
TEST(TZeltaMemory, AppendVariants) {
  TZeltaMemory other;
  Load(other, "OT");
  const uint8_t key[] = {0x01, 0x02};
  struct Case {
    const char* name;
    std::function<bool(TZeltaMemory&)> op;
    bool ok;
    std::string expected;  // appended to "ab"
  } cases[] = {
      {"text", [](TZeltaMemory& m) { return m.Add("xyz"); }, true, "xyz"},
      {"null text", [](TZeltaMemory& m) { return m.Add(static_cast<const char*>(nullptr)); }, false, ""},
      {"bytes with NUL", [](TZeltaMemory& m) { return m.Add("a\0b", 3); }, true, std::string("a\0b", 3)},
      {"null source gives zeros", [](TZeltaMemory& m) { return m.Add(static_cast<const void*>(nullptr), 3); }, true,
       std::string(3, '\0')},
      {"char", [](TZeltaMemory& m) { return m.Add('q'); }, true, "q"},
      {"unsigned char", [](TZeltaMemory& m) { return m.Add(static_cast<unsigned char>(0xFE)); }, true, Bytes({0xFE})},
      {"other buffer", [&](TZeltaMemory& m) { return m.Add(&other); }, true, "OT"},
      {"null other buffer", [](TZeltaMemory& m) { return m.Add(static_cast<const TZeltaMemory*>(nullptr)); }, false, ""},
      {"itself", [](TZeltaMemory& m) { return m.Add(&m); }, true, "ab"},
      {"wide with count", [](TZeltaMemory& m) { return m.Add(L"AB", 1); }, true, Bytes({'A', 0, 0, 0})},
      {"wide text", [](TZeltaMemory& m) { return m.Add(L"AB"); }, true, Bytes({'A', 0, 0, 0, 'B', 0, 0, 0})},
      {"null wide text", [](TZeltaMemory& m) { return m.Add(static_cast<const wchar_t*>(nullptr)); }, false, ""},
      {"reversed", [](TZeltaMemory& m) { return m.AddInverterBytes("123", 3); }, true, "321"},
      {"alloc", [](TZeltaMemory& m) { return m.Alloc(2); }, true, std::string(2, '\0')},
      {"xor with cyclic key", [&](TZeltaMemory& m) { return m.AddWithXOR(0, key, 2, "\x10\x20\x30", 3, false); }, true,
       Bytes({0x11, 0x22, 0x31})},
      {"xor ignores position and reverse", [&](TZeltaMemory& m) { return m.AddWithXOR(1, key, 2, "\x10\x20", 2, true); },
       true, Bytes({0x11, 0x22})},
      {"format", [](TZeltaMemory& m) { return m.AddFormat("%s=%d;", "k", 42); }, true, "k=42;"},
      {"empty format", [](TZeltaMemory& m) { return m.AddFormat("%s", ""); }, true, ""},
  };
  // The wide cases copy raw wchar_t bytes, 4 per character as expected here. The XOR key cycles
  // over the source: 0x10^0x01=0x11, 0x20^0x02=0x22, 0x30^0x01=0x31. With no position, the reverse
  // flag has no effect.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TZeltaMemory m;
    Load(m, "ab");
    EXPECT_EQ(c.op(m), c.ok);
    EXPECT_EQ(Content(m), "ab" + c.expected);
    ExpectInvariants(m);
  }
}

// For AddWithXOR, position 0 or any position at or past the end appends. A position inside inserts
// before that byte, and reverse inserts the bytes backwards: "XY" at 1 gives "aYXbcd". A null key
// of length 0 leaves the bytes unchanged.
TEST(TZeltaMemory, AppendCorePositions) {
  struct Case {
    const char* name;
    uint64_t pos;
    bool reverse;
    std::string expected;
  } cases[] = {
      {"position 0 appends", 0, false, "abcdXY"},
      {"inside inserts", 2, false, "abXYcd"},
      {"inside reversed", 1, true, "aYXbcd"},
      {"at the end appends", 4, false, "abcdXY"},
      {"past the end appends", 99, false, "abcdXY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TZeltaMemory m;
    Load(m, "abcd");
    EXPECT_TRUE(m.AddWithXOR(c.pos, nullptr, 0, "XY", 2, c.reverse));
    EXPECT_EQ(Content(m), c.expected);
    ExpectInvariants(m);
  }
  TZeltaMemory m;
  Load(m, "abcd");
  // AddInPosStart inserts before index 3; a null text is refused.
  EXPECT_TRUE(m.AddInPosStart(3, "-"));
  EXPECT_EQ(Content(m), "abc-d");
  EXPECT_FALSE(m.AddInPosStart(1, nullptr));
}

// Insert at or past the end appends. A null source or zero length returns false and leaves "abcd"
// as it was.
TEST(TZeltaMemory, Insert) {
  struct Case {
    const char* name;
    uint64_t pos;
    const char* source;
    uint64_t length;
    bool ok;
    std::string expected;
  } cases[] = {
      {"at the front", 0, "XY", 2, true, "XYabcd"},
      {"in the middle", 2, "XY", 2, true, "abXYcd"},
      {"at the end appends", 4, "XY", 2, true, "abcdXY"},
      {"past the end appends", 50, "XY", 2, true, "abcdXY"},
      {"null source", 1, nullptr, 2, false, "abcd"},
      {"zero length", 1, "XY", 0, false, "abcd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TZeltaMemory m;
    Load(m, "abcd");
    EXPECT_EQ(m.Insert(c.pos, c.source, c.length), c.ok);
    EXPECT_EQ(Content(m), c.expected);
    ExpectInvariants(m);
  }
}

// Each size would wrap 64-bit arithmetic. For example, 3 bytes plus UINT64_MAX - 2 plus a
// terminator wraps to 0, and UINT64_MAX/2 wide chars times 4 bytes, or bytes times two hex digits,
// overflow. Each call must fail and leave "abc".
TEST(TZeltaMemory, SizesThatWouldOverflowAreRefused) {
  TZeltaMemory m;
  Load(m, "abc");
  EXPECT_FALSE(m.Alloc(UINT64_MAX - 2));
  EXPECT_FALSE(m.Add(static_cast<const wchar_t*>(L"x"), UINT64_MAX / 2));
  EXPECT_FALSE(m.DeleteBytes(UINT64_MAX, 2));
  EXPECT_FALSE(m.DeleteBytes(1, UINT64_MAX));
  EXPECT_FALSE(m.AddToHexAscii("x", UINT64_MAX / 2, 0, false));
  EXPECT_EQ(Content(m), "abc");
}

// ---- the limit ----

TEST(TZeltaMemory, LimitDropsOldestBytes) {
  struct Case {
    const char* name;
    uint64_t max;
    bool byLine;
    std::string initial;
    std::string added;
    std::string expected;
  } cases[] = {
      {"two over ten", 10, false, "0123456789", "ab", "23456789ab"},
      {"incoming alone over the limit", 10, false, "xyz", "ABCDEFGHIJKLMNO", "FGHIJKLMNO"},
      {"into an empty buffer", 10, false, "", "ABCDEFGHIJKLMNO", "FGHIJKLMNO"},
      {"exactly the limit", 10, false, "01234", "56789", "0123456789"},
      {"first line with CR LF leaves whole", 20, true, "abcde\r\n123456", "ABCDEFGHIJ", "123456ABCDEFGHIJ"},
      {"first line with LF CR leaves whole", 20, true, "abcde\n\r123456", "ABCDEFGHIJ", "123456ABCDEFGHIJ"},
      {"first line with CR only", 20, true, "abcde\r123456X", "ABCDEFGHIJ", "123456XABCDEFGHIJ"},
      {"excess longer than first line", 10, true, "a\n345678", "XYZWVU", "5678XYZWVU"},
      {"no line end keeps the excess", 10, true, "0123456789", "ab", "23456789ab"},
      {"NUL ends the line search", 10, true, std::string("01\0" "3\n56789", 10), "ab", std::string("\0" "3\n56789ab", 10)},
      {"line mode, incoming over the limit", 5, true, "a\nb", "0123456789", "56789"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TZeltaMemory m;
    Load(m, c.initial);
    // The limit is set after loading, so the initial content is not trimmed; it takes effect at
    // the Add.
    m.SetMaxLenFileData(c.max, c.byLine);
    EXPECT_TRUE(m.Add(c.added.data(), c.added.size()));
    EXPECT_EQ(Content(m), c.expected);
    ExpectInvariants(m);
  }
}

TEST(TZeltaMemory, LimitKeepsNewestBytesOfTransformedAppends) {
  const uint8_t key[] = {0x0F, 0xF0, 0x55};
  const std::string source = "0123456789AB";
  TZeltaMemory unlimited, limited;
  limited.SetMaxLenFileData(10, false);
  unlimited.AddWithXOR(0, key, 3, source.data(), source.size(), false);
  limited.AddWithXOR(0, key, 3, source.data(), source.size(), false);
  // The limited buffer keeps the newest 10 of the 12 transformed bytes, which equals the unlimited
  // result without its first 2.
  EXPECT_EQ(Content(limited), Content(unlimited).substr(2));

  TZeltaMemory reversed;
  reversed.SetMaxLenFileData(10, false);
  reversed.AddInverterBytes(source.data(), source.size());
  // "0123456789AB" reversed is "BA9876543210"; the limit keeps its last 10 bytes.
  EXPECT_EQ(Content(reversed), "9876543210");

  TZeltaMemory inside;
  Load(inside, "0123456789");
  inside.SetMaxLenFileData(10, false);
  EXPECT_TRUE(inside.AddInPosStart(5, "ab"));
  // Unlike Insert, AddInPosStart trims from the front: "01234ab56789" is 12 bytes and loses "01".
  EXPECT_EQ(Content(inside), "234ab56789");
}

TEST(TZeltaMemory, LimitAppliesToLoadsAndInserts) {
  TZeltaMemory m;
  m.SetMaxLenFileData(4, false);
  // A load of 8 bytes under a limit of 4 keeps the last 4.
  Load(m, "abcdefgh");
  EXPECT_EQ(Content(m), "efgh");

  struct Case {
    const char* name;
    uint64_t pos;
    std::string inserted;
    std::string expected;
  } cases[] = {
      // An insert keeps the front and drops the end.
      {"end dropped", 2, "ab", "01ab234567"},
      {"new bytes beyond the limit cut", 8, "abcdef", "01234567ab"},
      {"more than the limit", 1, "ABCDEFGHIJKLMNO", "0ABCDEFGHI"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TZeltaMemory b;
    Load(b, "0123456789");
    b.SetMaxLenFileData(10, false);
    // Insert keeps the front and truncates the tail: "01ab23456789" becomes "01ab234567", and
    // inserting "abcdef" at 8 leaves only "ab" of it.
    EXPECT_TRUE(b.Insert(c.pos, c.inserted.data(), c.inserted.size()));
    EXPECT_EQ(Content(b), c.expected);
    ExpectInvariants(b);
  }
}

TEST(TZeltaMemory, LoweredLimitAppliesAtNextLengthChange) {
  TZeltaMemory m;
  Load(m, "0123456789");
  m.SetMaxLenFileData(5, false);
  EXPECT_EQ(Content(m), "0123456789");
  // The lower limit trims nothing until the length changes again: the delete leaves 9 bytes
  // "012345678", and then the first 4 are dropped.
  EXPECT_TRUE(m.DeleteEndBytes(1));
  EXPECT_EQ(Content(m), "45678");
}

// Every line is 8 bytes against a limit of 50. Six lines use 48 bytes; a seventh makes 56, and the
// excess of 6 fits in the first line, so one whole line goes. The content therefore always starts
// with "line ".
TEST(TZeltaMemory, RollingLogKeepsWholeLines) {
  TZeltaMemory m;
  m.SetMaxLenFileData(50, true);
  char line[32];
  for (int i = 0; i < 100; i++) {
    snprintf(line, sizeof(line), "line %02d\n", i);
    ASSERT_TRUE(m.Add(line));
    ExpectInvariants(m);
    std::string content = Content(m);
    EXPECT_EQ(content.compare(0, 5, "line "), 0) << content;
    EXPECT_EQ(content.substr(content.size() - 8), line);
  }
  EXPECT_EQ(Content(m), "line 94\nline 95\nline 96\nline 97\nline 98\nline 99\n");
}

// Many growing and shrinking steps against a plain string model; under the sanitizers this
// also proves that each new block is exactly sized and each old one released.
TEST(TZeltaMemory, GrowAndShrinkMatchModel) {
  // A fixed seed makes the run repeatable, so a reported failing step can be replayed.
  std::mt19937 random(1234);
  TZeltaMemory m;
  std::string model;
  for (int step = 0; step < 3000; step++) {
    // Chunks are 0 to 39 random bytes and may be empty.
    std::string chunk(random() % 40, '\0');
    for (char& ch : chunk) ch = static_cast<char>(random() % 256);
    // pos ranges over 0..size, so it can point one past the end.
    uint64_t pos = model.empty() ? 0 : random() % (model.size() + 1);
    switch (random() % 5) {
      case 0:
      case 1:
        ASSERT_TRUE(m.Add(chunk.data(), chunk.size()));
        model += chunk;
        break;
      case 2:
        // Insert refuses empty chunks, and a position at the end appends, so such steps are
        // skipped; continue also skips this step's comparison.
        if (chunk.empty() || pos >= model.size()) continue;
        ASSERT_TRUE(m.Insert(pos, chunk.data(), chunk.size()));
        model.insert(pos, chunk);
        break;
      case 3: {
        // Deletes at most 30 bytes and never past the end. At pos == size, n is 0, which
        // DeleteBytes accepts.
        uint64_t n = model.size() - pos > 30 ? 30 : model.size() - pos;
        ASSERT_TRUE(m.DeleteBytes(pos, n));
        model.erase(pos, n);
        break;
      }
      case 4:
        // DeleteEndBytes fails when asked for more than the length, so it only runs once more than
        // 5 bytes exist.
        if (model.size() > 5) {
          ASSERT_TRUE(m.DeleteEndBytes(5));
          model.resize(model.size() - 5);
        }
        break;
    }
    ASSERT_EQ(Content(m), model) << "step " << step;
    if (m.FileData != nullptr) {
      ASSERT_EQ(m.FileData[m.LenFileData], 0);
    }
  }
}

// ---- removals ----

TEST(TZeltaMemory, DeleteBytes) {
  // A range ending exactly at the end succeeds, and so does zero length at position 6. A range
  // past the end (5 + 2) or a position beyond it (7) fails and leaves the content.
  struct Case {
    uint64_t pos, length;
    bool ok;
    std::string expected;
  } cases[] = {
      {0, 2, true, "cdef"}, {4, 2, true, "abcd"}, {2, 2, true, "abef"}, {0, 6, true, ""},
      {6, 0, true, "abcdef"}, {5, 2, false, "abcdef"}, {7, 0, false, "abcdef"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pos << "+" << c.length);
    TZeltaMemory m;
    Load(m, "abcdef");
    EXPECT_EQ(m.DeleteBytes(c.pos, c.length), c.ok);
    EXPECT_EQ(Content(m), c.expected);
    ExpectInvariants(m);
  }
  TZeltaMemory m;
  Load(m, "abcdef");
  EXPECT_TRUE(m.DeleteEndBytes(2));
  EXPECT_EQ(Content(m), "abcd");
  // Removing 5 trailing bytes from 4 fails and keeps "abcd".
  EXPECT_FALSE(m.DeleteEndBytes(5));
  EXPECT_EQ(Content(m), "abcd");
}

// The arguments are length, then position. Failures are a range past the end, zero length, and
// UINT64_MAX - 1 + 2, which wraps.
TEST(TZeltaMemory, CopyAndDeleteBytes) {
  struct Case {
    const char* name;
    uint64_t length, pos;
    bool ok;
    std::string copied, left;
  } cases[] = {
      {"front", 2, 0, true, "ab", "cde"},
      {"range ending at the end", 2, 3, true, "de", "abc"},
      {"whole content", 5, 0, true, "abcde", ""},
      {"past the end", 2, 4, false, "", "abcde"},
      {"zero bytes", 0, 1, false, "", "abcde"},
      {"position overflowing", 2, UINT64_MAX - 1, false, "", "abcde"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TZeltaMemory m, dest;
    Load(m, "abcde");
    Load(dest, "stale");
    EXPECT_EQ(m.CopyAndDeleteBytes(&dest, c.length, c.pos), c.ok);
    // With a nonzero length, dest is expected to hold exactly the copied bytes. That means "stale"
    // is gone even when the call fails.
    if (c.length != 0) {
      EXPECT_EQ(Content(dest), c.copied);
    }
    EXPECT_EQ(Content(m), c.left);

    TZeltaMemory raw;
    Load(raw, "abcde");
    char out[8] = {};
    // The raw overload writes into the caller's array; 8 bytes cover the longest copy of 5.
    EXPECT_EQ(raw.CopyAndDeleteBytes(reinterpret_cast<uint8_t*>(out), c.length, c.pos), c.ok);
    if (c.ok) {
      EXPECT_EQ(std::string(out, c.length), c.copied);
    }
    EXPECT_EQ(Content(raw), c.left);
  }
  TZeltaMemory m;
  Load(m, "abcde");
  EXPECT_FALSE(m.CopyAndDeleteBytes(static_cast<TZeltaMemory*>(nullptr), 1, 0));
  EXPECT_FALSE(m.CopyAndDeleteBytes(static_cast<uint8_t*>(nullptr), 1, 0));
  // Copying a buffer into itself is refused, and the content stays whole.
  EXPECT_FALSE(m.CopyAndDeleteBytes(&m, 1, 0));
  EXPECT_EQ(Content(m), "abcde");
}

TEST(TZeltaMemory, DeleteString) {
  struct Case {
    std::string content;
    const char* text;
    bool ok;
    std::string expected;
  } cases[] = {
      {"a--b--c", "--", true, "abc"},
      {"aabb", "ab", true, ""},  // a removal can join a new occurrence
      {"abc", "z", true, "abc"},
      {"abc", "", true, "abc"},
      {"abc", nullptr, false, "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    TZeltaMemory m;
    Load(m, c.content);
    EXPECT_EQ(m.DeleteString(c.text), c.ok);
    EXPECT_EQ(Content(m), c.expected);
  }
}

TEST(TZeltaMemory, ChangeString) {
  struct Case {
    const char* name;
    std::string content;
    const char* search;
    const char* replacement;
    uint32_t result;
    std::string expected;
  } cases[] = {
      {"each occurrence", "a-b-c", "-", "+", 3, "a+b+c"},
      {"longer replacement", "a-b", "-", "<->", 2, "a<->b"},
      {"replacement holds the search text", "xx", "x", "xx", 3, "xxxx"},
      {"replacement around the search text", "aaa", "a", "bab", 4, "babbabbab"},
      {"null replacement deletes", "abcb", "b", nullptr, 3, "ac"},
      {"empty replacement deletes", "abc", "b", "", 2, "ac"},
      {"no occurrence", "abc", "z", "y", 1, "abc"},
      {"at the end", "abc", "c", "CC", 2, "abCC"},
      {"null search", "abc", nullptr, "y", 0, "abc"},
      {"empty search", "abc", "", "y", 0, "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TZeltaMemory m;
    Load(m, c.content);
    EXPECT_EQ(m.ChangeString(c.search, c.replacement), c.result);
    EXPECT_EQ(Content(m), c.expected);
    ExpectInvariants(m);
  }
}

// ---- searches ----

TEST(TZeltaMemory, FindInData) {
  TZeltaMemory empty;
  // A buffer without a block finds nothing and counts 0.
  EXPECT_EQ(empty.FindInData("a"), nullptr);
  EXPECT_EQ(empty.FindInDataCount("a"), 0u);

  TZeltaMemory m;
  Load(m, "abcabc");
  ASSERT_NE(m.FindInData("bc"), nullptr);
  // The result points into FileData at the first match, offset 1.
  EXPECT_EQ(m.FindInData("bc"), reinterpret_cast<char*>(m.FileData) + 1);
  EXPECT_EQ(m.FindInData("zz"), nullptr);
  EXPECT_EQ(m.FindInData(nullptr), nullptr);
  EXPECT_EQ(m.FindInDataCount("bc"), 2u);
  EXPECT_EQ(m.FindInDataCount(nullptr), 0u);

  Load(m, "aaaaa");
  // The search resumes after each match, so "aaaaa" holds two.
  EXPECT_EQ(m.FindInDataCount("aa"), 2u);  // non-overlapping
}

TEST(TZeltaMemory, FindInDataBetween) {
  struct Case {
    const char* name;
    const char* start;
    const char* stop;
    bool ok;
    std::string result;
    long outStart;  // -1: not set
  } cases[] = {
      {"both markers", "[", "]", true, "abc", 1},
      {"start only takes the rest", "[", nullptr, true, "abc]y", 1},
      {"stop only from the beginning", nullptr, "]", true, "x[abc", 0},
      {"empty between", "]", "y", true, "", 5},
      {"neither", nullptr, nullptr, false, "", 0},
      {"start missing", "{", "]", false, "", -1},
      {"stop missing", "[", "}", false, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TZeltaMemory m, result;
    Load(m, "x[abc]y");
    Load(result, "stale");
    char* outStart = nullptr;
    EXPECT_EQ(m.FindInDataBetween(c.start, c.stop, &result, &outStart), c.ok);
    EXPECT_EQ(Content(result), c.result);
    char* expectedStart = c.outStart < 0 ? nullptr : reinterpret_cast<char*>(m.FileData) + c.outStart;
    EXPECT_EQ(outStart, expectedStart);
  }
  TZeltaMemory empty, result;
  EXPECT_FALSE(empty.FindInDataBetween("[", "]", &result, nullptr));
}

TEST(TZeltaMemory, FindInDataBetweenData) {
  struct Case {
    const char* name;
    std::string content;
    const char* second;
    bool stopAtEnd;
    long expected;  // offset returned, -1 for null
  } cases[] = {
      {"third before second", "<a>x</a><b>", "<b>", false, 8},
      {"second before third", "<a><b>x</a>", "<b>", false, -1},
      {"second missing", "<a>x</a>", "<b>", false, 8},
      {"second missing, stop at end", "<a>x</a>", "<b>", true, 8},
      {"no second given", "<a>x</a>", nullptr, false, 8},
      {"third missing", "<a>x", "<b>", false, -1},
      {"first missing", "x</a>", "<b>", false, -1},
      {"third before first ignored", "</a><a>x", "<b>", false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TZeltaMemory m;
    Load(m, c.content);
    char* found = m.FindInDataBetweenData("<a>", c.second, "</a>", c.stopAtEnd);
    char* expected = c.expected < 0 ? nullptr : reinterpret_cast<char*>(m.FileData) + c.expected;
    EXPECT_EQ(found, expected);
  }
}

TEST(TZeltaMemory, GetInDataBetweenFields) {
  struct Case {
    const char* name;
    std::string content;
    const char* delimiter;
    uint32_t index;
    std::string field;
    bool reachedEnd;
  } cases[] = {
      {"middle field", "a,b,c", ",", 1, "b", false},
      {"first field", "a,b,c", ",", 0, "a", false},
      {"last field", "a,b,c", ",", 2, "c", true},
      {"trailing delimiter stays in last field", "a,b,", ",", 1, "b,", true},
      {"missing field", "a,b,c", ",", 5, "", true},
      {"empty first field", ",a", ",", 0, "", false},
      {"longer delimiter", "a::bb::c", "::", 1, "bb", false},
      {"delimiter longer than content", "a", "::", 0, "a", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TZeltaMemory m, result;
    Load(m, c.content);
    Load(result, "stale");
    // Starting from the opposite value proves that the call wrote reachedEnd.
    bool reachedEnd = !c.reachedEnd;
    EXPECT_TRUE(m.GetInDataBetween(c.delimiter, c.index, &result, &reachedEnd));
    EXPECT_EQ(Content(result), c.field);
    EXPECT_EQ(reachedEnd, c.reachedEnd);
  }
  TZeltaMemory m, result, empty;
  Load(m, "a,b");
  // A null or empty delimiter, a null result, a missing block and empty content each return false.
  EXPECT_FALSE(m.GetInDataBetween(nullptr, 0, &result, nullptr));
  EXPECT_FALSE(m.GetInDataBetween("", 0, &result, nullptr));
  EXPECT_FALSE(m.GetInDataBetween(",", 0u, static_cast<TZeltaMemory*>(nullptr), static_cast<bool*>(nullptr)));
  EXPECT_FALSE(empty.GetInDataBetween(",", 0, &result, nullptr));
  Load(empty, "");
  EXPECT_FALSE(empty.GetInDataBetween(",", 0, &result, nullptr));
}

TEST(TZeltaMemory, GetInDataBetweenMarkers) {
  struct Case {
    const char* name;
    std::string content;
    const char* searchStart;
    const char* start;
    const char* stop;
    bool ok;
    std::string result;
  } cases[] = {
      {"brackets", "x[abc]y", nullptr, "[", "]", true, "abc"},
      {"closing bracket missing", "x[abc", nullptr, "[", "]", false, ""},
      {"opening bracket missing", "xabc]", nullptr, "[", "]", false, ""},
      {"search start first", "a[1] k=[2]", "k=", "[", "]", true, "2"},
      {"search start missing", "a[1]", "k=", "[", "]", false, ""},
      {"no stop takes the rest", "k=value", nullptr, "k=", nullptr, true, "value"},
      {"no markers takes all", "whole", nullptr, nullptr, nullptr, true, "whole"},
      {"quoted value", "\"Model\" = \"Disk X\"", "\"Model\"", "\"", "\"", true, "Disk X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TZeltaMemory m, result;
    Load(m, c.content);
    Load(result, "stale");
    EXPECT_EQ(m.GetInDataBetween(c.searchStart, c.start, c.stop, &result), c.ok);
    EXPECT_EQ(Content(result), c.result);
  }
  TZeltaMemory m, result, empty;
  Load(m, "x[a]");
  EXPECT_FALSE(m.GetInDataBetween(nullptr, "[", "]", nullptr));
  EXPECT_FALSE(empty.GetInDataBetween(nullptr, "[", "]", &result));
  Load(empty, "");
  EXPECT_FALSE(empty.GetInDataBetween(nullptr, "[", "]", &result));
}

// ---- trims ----

TEST(TZeltaMemory, Trims) {
  enum Kind { Left, Right, Both };
  struct Case {
    const char* name;
    Kind kind;
    std::string content;
    const char* pattern;
    int64_t length;
    uint64_t removed;
    std::string expected;
  } cases[] = {
      {"left leaves one copy", Left, "aaa", "a", 0, 2, "a"},
      {"right down to empty", Right, "aaa", "a", 0, 3, ""},
      {"left", Left, "--x--", "-", -1, 2, "x--"},
      {"right", Right, "--x--", "-", -1, 2, "--x"},
      {"both", Both, "--x--", "-", 0, 4, "x"},
      {"both on copies only", Both, "aaa", "a", 0, 3, ""},
      {"multi-byte pattern", Left, "ababxy", "ab", 0, 4, "xy"},
      {"left never takes the last pattern length", Left, "ababx", "ab", 0, 2, "abx"},
      {"explicit length uses a prefix", Left, "aab", "aZ", 1, 2, "b"},
      {"left, content not longer than pattern", Left, "ab", "ab", 0, 0, "ab"},
      {"right, content equal to pattern", Right, "ab", "ab", 0, 2, ""},
      {"right, content shorter than pattern", Right, "a", "ab", 0, 0, "a"},
      {"no match", Both, "xyz", "a", 0, 0, "xyz"},
      {"null pattern", Both, "aaa", nullptr, 0, 0, "aaa"},
      {"empty content", Both, "", "a", 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TZeltaMemory m;
    Load(m, c.content);
    // Selects which trim to call from the case kind.
    uint64_t removed = c.kind == Left    ? m.TrimLeft(c.pattern, c.length)
                       : c.kind == Right ? m.TrimRight(c.pattern, c.length)
                                         : m.Trim(c.pattern, c.length);
    EXPECT_EQ(removed, c.removed);
    EXPECT_EQ(Content(m), c.expected);
    ExpectInvariants(m);
  }
}

// ---- line cursor ----

TEST(TZeltaMemory, LineLoop) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> lines;
  } cases[] = {
      {"leading empty line", "\nabc\n", {"", "abc"}},
      {"last line without LF", "a\nb", {"a", "b"}},
      {"CR stays", "a\r\nb\n", {"a\r", "b"}},
      {"single line", "abc", {"abc"}},
      {"empty lines", "\n\n", {"", ""}},
      {"empty content", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TZeltaMemory m, line;
    Load(m, c.content);
    std::vector<std::string> seen;
    m.FirstLine();
    while (m.GetLine(&line) && seen.size() < 10) {
      seen.push_back(Content(line));
      m.NextLine();
    }
    EXPECT_EQ(seen, c.lines);
  }
  TZeltaMemory m;
  // GetLine without an output buffer fails; FirstLine on a buffer without a block sets the cursor
  // to 0 and 0.
  EXPECT_FALSE(m.GetLine(nullptr));
  m.FirstLine();
  EXPECT_EQ(m.LineStart, 0u);
  EXPECT_EQ(m.LineSize, 0u);
}

TEST(TZeltaMemory, CountLines) {
  struct Case {
    std::string content;
    uint32_t lines;
  } cases[] = {{"a\nb", 2}, {"a\n", 2}, {"", 1}, {"abc", 1}, {"\n\n\n", 4}};
  for (const Case& c : cases) {
    TZeltaMemory m;
    Load(m, c.content);
    EXPECT_EQ(m.CountLines(), c.lines) << c.content;
  }
  TZeltaMemory none;
  EXPECT_EQ(none.CountLines(), 0xFFFFFFFFu);
}

// ---- hex and character conversions ----

TEST(TZeltaMemory, AddToHexAscii) {
  struct Case {
    const char* name;
    std::string bytes;
    uint32_t lineEvery;
    bool prefixed;
    std::string expected;
  } cases[] = {
      {"plain", Bytes({0x01, 0xAB}), 0, false, "01AB"},
      {"prefixed", Bytes({0x01, 0xAB}), 0, true, "0x01,0xAB"},
      {"lines of two", Bytes({1, 2, 3, 4, 5}), 2, false, "0102\n0304\n05"},
      {"no break after the last byte", Bytes({1, 2, 3, 4}), 2, false, "0102\n0304"},
      {"prefixed lines", Bytes({1, 2, 3}), 2, true, "0x01,0x02,\n0x03"},
      {"line every byte skips the first", Bytes({1, 2, 3}), 1, false, "0102\n03"},
      {"empty", "", 2, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TZeltaMemory m;
    Load(m, ">");
    EXPECT_TRUE(m.AddToHexAscii(c.bytes.data(), c.bytes.size(), c.lineEvery, c.prefixed));
    EXPECT_EQ(Content(m), ">" + c.expected);
  }
  TZeltaMemory m;
  EXPECT_FALSE(m.AddToHexAscii(nullptr, 1, 0, false));
}

TEST(TZeltaMemory, HexTextToBytes) {
  struct Case {
    const char* name;
    bool strict;  // AddToHex, else AddHexAsciiToChar
    const char* text;
    int64_t length;
    bool ok;
    std::string expected;
  } cases[] = {
      {"pairs", false, "01aBff", -1, true, Bytes({0x01, 0xAB, 0xFF})},
      {"given length", false, "01aBff", 2, true, Bytes({0x01})},
      {"odd length", false, "01a", -1, false, ""},
      {"zero length", false, "01", 0, false, ""},
      {"non-hex counts as 0", false, "1G", -1, true, Bytes({0x10})},
      {"null", false, nullptr, -1, false, ""},
      {"strict pairs", true, "0aFF", 0, true, Bytes({0x0A, 0xFF})},
      {"strict odd digit ignored", true, "abc", 0, true, Bytes({0xAB})},
      {"strict single digit", true, "a", 0, true, ""},
      {"strict non-hex", true, "12z4", 0, false, ""},
      {"strict null", true, nullptr, 0, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TZeltaMemory m;
    bool ok = c.strict ? m.AddToHex(c.text) : m.AddHexAsciiToChar(c.text, c.length);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(Content(m), c.expected);
  }
  // Longer than one chunk.
  std::string bytes;
  for (int i = 0; i < 55; i++) bytes.push_back(static_cast<char>(i * 7));
  TZeltaMemory hex, back;
  // 55 bytes give 110 hex characters, and decoding them back must return every byte, including
  // values that wrap past 255.
  ASSERT_TRUE(hex.AddToHexAscii(bytes.data(), bytes.size(), 0, false));
  ASSERT_TRUE(back.AddHexAsciiToChar(hex.Text(), -1));
  EXPECT_EQ(Content(back), bytes);
}

TEST(TZeltaMemory, InPlaceConversions) {
  TZeltaMemory m;
  // Without a block, or with empty content, the in-place conversions report QVERR_NO_INPUT.
  EXPECT_EQ(m.ToHex(), QVERR_NO_INPUT);
  EXPECT_EQ(m.ToHexAscii(), QVERR_NO_INPUT);
  EXPECT_EQ(m.ToUpper(), QVERR_NO_INPUT);
  Load(m, "");
  EXPECT_EQ(m.ToUpper(), QVERR_NO_INPUT);

  Load(m, "414243");
  // ToHex decodes hex text in place and ToHexAscii encodes it back.
  EXPECT_EQ(m.ToHex(), QVERR_SUCCESS);
  EXPECT_EQ(Content(m), "ABC");
  EXPECT_EQ(m.ToHexAscii(), QVERR_SUCCESS);
  EXPECT_EQ(Content(m), "414243");

  Load(m, "xyz");
  // Text that is not hex still reports success but leaves empty content.
  EXPECT_EQ(m.ToHex(), QVERR_SUCCESS);
  EXPECT_EQ(Content(m), "");

  Load(m, std::string("ab\xe9z1", 5));
  // Only ASCII letters change case; byte 0xE9 and the digit stay as they were.
  EXPECT_EQ(m.ToUpper(), QVERR_SUCCESS);
  EXPECT_EQ(Content(m), std::string("AB\xe9Z1", 5));
}

TEST(TZeltaMemory, ResultHexAscii) {
  TZeltaMemory m;
  EXPECT_STREQ(m.GetResultHexAscii(), "");
  Load(m, Bytes({0x01, 0xFE, 0x7A}));
  // Returns the hex of the content without changing it; an empty buffer gives "".
  char* first = m.GetResultHexAscii();
  EXPECT_STREQ(first, "01FE7A");
  EXPECT_EQ(Content(m), Bytes({0x01, 0xFE, 0x7A}));  // content untouched
}

TEST(TZeltaMemory, WideAndNarrow) {
  TZeltaMemory m;
  const wchar_t wide[] = {L'A', 0x141, L'z', 0};
  // Each wide character becomes one byte: 0x141 becomes 'A', its low byte 0x41. A count of 0 or a
  // null source is refused.
  EXPECT_TRUE(m.AddToChar(wide, 3));
  EXPECT_EQ(Content(m), "AAz");
  EXPECT_FALSE(m.AddToChar(wide, 0));
  EXPECT_FALSE(m.AddToChar(nullptr, 2));

  TZeltaMemory w;
  // Each byte widens as unsigned, so 0xE9 stays 0xE9, and a wide NUL is appended and counted in
  // the length.
  EXPECT_TRUE(w.AddToWCHAR("a\xe9", 2));
  ASSERT_EQ(w.Count(), 3 * sizeof(wchar_t));  // the wide NUL counts
  const wchar_t* text = reinterpret_cast<const wchar_t*>(w.FileData);
  EXPECT_EQ(text[0], L'a');
  EXPECT_EQ(text[1], static_cast<wchar_t>(0xE9));
  EXPECT_EQ(text[2], L'\0');
  EXPECT_FALSE(w.AddToWCHAR("a", 0));
  EXPECT_FALSE(w.AddToWCHAR(nullptr, 1));
}

TEST(TZeltaMemory, HashAndCompressionNotAvailable) {
  TZeltaMemory m;
  Load(m, "abc");
  // Hashing and both compression calls report failure here.
  EXPECT_FALSE(m.HashCalc(1, 256));
  EXPECT_FALSE(m.CompressZLib());
  EXPECT_FALSE(m.UnCompressZLib());
}

// ---- loads, files ----

TEST(TZeltaMemory, LoadFromOwnContent) {
  TZeltaMemory m;
  Load(m, "abcdefg");
  // The source lies inside the buffer's own block, and the load must still yield "cde".
  EXPECT_TRUE(m.LoadFromMemory(m.FileData + 2, 3));
  EXPECT_EQ(Content(m), "cde");
}

TEST(TZeltaMemory, FileRoundTrip) {
  char folder[] = "/tmp/tzmemXXXXXX";
  // mkdtemp fills in the XXXXXX part in place, giving a fresh directory.
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string path = std::string(folder) + "/data.bin";
  // The data includes a NUL and 0xFF to prove the file keeps raw bytes.
  const std::string data("line\n\0bin\xff", 10);

  TZeltaMemory out, in;
  Load(out, data);
  EXPECT_TRUE(out.SaveToFile(path.c_str()));
  EXPECT_TRUE(in.LoadFromFile(path.c_str()));
  EXPECT_EQ(Content(in), data);

  TZeltaMemory limited;
  limited.SetMaxLenFileData(4, false);
  EXPECT_TRUE(limited.LoadFromFile(path.c_str()));
  // A limit of 4 keeps the last 4 of the 10 bytes, offsets 6 to 9.
  EXPECT_EQ(Content(limited), data.substr(6));

  TZeltaMemory missing;
  Load(missing, "kept");
  EXPECT_FALSE(missing.LoadFromFile((std::string(folder) + "/none").c_str()));
  EXPECT_FALSE(out.SaveToFile((std::string(folder) + "/no/such/folder").c_str()));

  // The file is removed first because rmdir only removes an empty directory.
  unlink(path.c_str());
  rmdir(folder);
}

// ---- the lock ----

TEST(TZeltaMemory, ConcurrentAppendsKeepWholeRecords) {
  // Each record "T%d-%04d\n" is exactly 8 bytes for these thread and index ranges. Unlimited, that
  // gives 4 * 500 * 8 = 16000 bytes. With the 400-byte line limit, trimming must drop whole
  // records, so the length stays a multiple of 8.
  const int threads = 4, perThread = 500;
  for (uint64_t limit : {uint64_t{0}, uint64_t{400}}) {
    SCOPED_TRACE(limit);
    TZeltaMemory m;
    m.SetMaxLenFileData(limit, true);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++)
      workers.emplace_back([&m, t] {
        for (int i = 0; i < perThread; i++) m.AddFormat("T%d-%04d\n", t, i);
      });
    for (std::thread& w : workers) w.join();
    ExpectInvariants(m);
    std::string content = Content(m);
    if (limit == 0) {
      EXPECT_EQ(content.size(), static_cast<size_t>(threads * perThread * 8));
    }
    // Every record arrived whole: the content is a sequence of "Tn-nnnn\n".
    ASSERT_EQ(content.size() % 8, 0u);
    // Checking every 8-byte slot shows that no record was split or interleaved with another.
    for (size_t i = 0; i < content.size(); i += 8) {
      EXPECT_EQ(content[i], 'T');
      EXPECT_EQ(content[i + 2], '-');
      EXPECT_EQ(content[i + 7], '\n');
    }
  }
}
