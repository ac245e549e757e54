// Lists: the pointer list, the owning buffer list and the name/value list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "TZeltaList.h"

namespace {

// Three distinct ints whose addresses serve as list items; only the addresses are compared, never
// the values.
int a = 1, b = 2, c = 3;

// Builds the string from the explicit length, not strlen, so embedded NUL bytes survive; a null
// buffer or one without a block gives an empty string, so any item can be compared.
std::string Content(const TZeltaMemory* m) {
  if (m == nullptr || m->FileData == nullptr) return std::string();
  return std::string(reinterpret_cast<const char*>(m->FileData), m->LenFileData);
}

}  // namespace

// ---- TZeltaList ----

TEST(TZeltaList, NullItemCountsButIsNeverFound) {
  TZeltaList list;
  // A null item is accepted and counted, yet IndexOf never reports it, so deleting null by pointer
  // returns false and the count stays at 1.
  EXPECT_TRUE(list.Add(nullptr));
  EXPECT_EQ(list.Count(), 1u);
  EXPECT_EQ(list.IndexOf(nullptr), -1);
  EXPECT_EQ(list.GetItem(0), nullptr);
  // The cast selects the pointer overload of Delete; the index overload takes uint64_t, and a bare
  // nullptr or 0 could not pick between them.
  EXPECT_FALSE(list.Delete(static_cast<void*>(nullptr)));
  EXPECT_EQ(list.Count(), 1u);
}

// IndexOf scans from the front and stops at the first match: with items a, b, a the search for a
// gives 0, not 2.
TEST(TZeltaList, IndexOfFindsFirstEqualPointer) {
  TZeltaList list;
  EXPECT_EQ(list.IndexOf(&a), -1);  // empty list
  list.Add(&a);
  list.Add(&b);
  list.Add(&a);
  EXPECT_EQ(list.IndexOf(&a), 0);
  EXPECT_EQ(list.IndexOf(&b), 1);
  EXPECT_EQ(list.IndexOf(&c), -1);
}

// Deletions by index from the list a, b, c. A valid index shifts the later entries down one slot.
// An index equal to Count, or any larger one, returns false and leaves the list unchanged.
TEST(TZeltaList, DeleteByIndexMovesLaterEntriesDown) {
  struct Case {
    const char* name;
    uint64_t index;
    bool result;
    std::vector<void*> after;
  };
  const Case cases[] = {
      {"first", 0, true, {&b, &c}},
      {"middle", 1, true, {&a, &c}},
      {"last", 2, true, {&a, &b}},
      {"index equal to count", 3, false, {&a, &b, &c}},
      {"far out of range", 1000, false, {&a, &b, &c}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    // Each case builds a fresh three-item list, so one case's deletion cannot leak into the next.
    TZeltaList list;
    list.Add(&a);
    list.Add(&b);
    list.Add(&c);
    EXPECT_EQ(list.Delete(tc.index), tc.result);
    ASSERT_EQ(list.Count(), tc.after.size());
    for (size_t i = 0; i < tc.after.size(); ++i) EXPECT_EQ(list.GetItem(i), tc.after[i]) << i;
    // Reading one past the new end must give null rather than a stale pointer left behind by the
    // shift.
    EXPECT_EQ(list.GetItem(tc.after.size()), nullptr);
  }
}

TEST(TZeltaList, DeleteByItem) {
  TZeltaList list;
  list.Add(&a);
  list.Add(&b);
  list.Add(&a);
  // Deleting a pointer that is not in the list returns false and changes nothing.
  EXPECT_FALSE(list.Delete(static_cast<void*>(&c)));
  EXPECT_TRUE(list.Delete(static_cast<void*>(&a)));  // only the first copy goes
  ASSERT_EQ(list.Count(), 2u);
  // The order b, a shows that the first a was removed and the later copy moved down into slot 1.
  EXPECT_EQ(list.GetItem(0), &b);
  EXPECT_EQ(list.GetItem(1), &a);
}

TEST(TZeltaList, DeletingTheOnlyEntryEmptiesTheList) {
  TZeltaList list;
  list.Add(&a);
  // After the last entry goes, a second delete at index 0 fails, and the next Add lands at index 0
  // again.
  EXPECT_TRUE(list.Delete(static_cast<uint64_t>(0)));
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_EQ(list.GetItem(0), nullptr);
  EXPECT_FALSE(list.Delete(static_cast<uint64_t>(0)));
  EXPECT_TRUE(list.Add(&b));
  EXPECT_EQ(list.Count(), 1u);
  EXPECT_EQ(list.GetItem(0), &b);
}

TEST(TZeltaList, ClearResults) {
  {
    TZeltaList list;
    // Clear's result depends on the free flag: Clear(true) on an empty list returns false, while
    // Clear(false) returns true.
    EXPECT_FALSE(list.Clear(true)) << "freeing an empty list";
    EXPECT_TRUE(list.Clear(false));
  }
  {
    TZeltaList list;
    list.Add(&a);
    EXPECT_TRUE(list.Clear(false));  // items not ours: nothing is freed
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(list.GetItem(0), nullptr);
  }
  {
    // Heap items, with a null among them; the sanitizer build catches a leak or a double free.
    TZeltaList list;
    // The null entry sits between two heap items, so Clear(true) has to get past a null slot while
    // releasing malloc and strdup memory.
    list.Add(malloc(16));
    list.Add(nullptr);
    list.Add(strdup("item"));
    EXPECT_TRUE(list.Clear(true));
    EXPECT_EQ(list.Count(), 0u);
    // A cleared list accepts new items again, starting at index 0.
    EXPECT_TRUE(list.Add(&a));
    EXPECT_EQ(list.GetItem(0), &a);
  }
}

// The test expects exactly 4 * 500 / 2 = 1000 items to remain, with each even-indexed one present.
// That holds only if concurrent Add and Delete calls never lose or corrupt an entry.
TEST(TZeltaList, ConcurrentAddsAndDeletesKeepEveryItem) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 500;
  TZeltaList list;
  // The vector is sized before any thread starts, so the addresses handed to the list stay valid
  // for the whole test.
  std::vector<int> values(kThreads * kPerThread);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop variable changes while the threads run; list and
    // values are shared by reference.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        int* item = &values[t * kPerThread + i];
        // An ASSERT inside the lambda only returns from that thread's function, so a failure stops
        // that worker's loop, not the whole test.
        ASSERT_TRUE(list.Add(item));
        // Every other item is removed again, racing with the other threads' adds.
        if (i % 2 == 1) {
          ASSERT_TRUE(list.Delete(static_cast<void*>(item)));
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  ASSERT_EQ(list.Count(), static_cast<uint64_t>(kThreads * kPerThread / 2));
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kPerThread; ++i) {
      // Each even-indexed address must still be found and each odd-indexed one must be gone.
      EXPECT_EQ(list.IndexOf(&values[t * kPerThread + i]) >= 0, i % 2 == 0) << t << "/" << i;
    }
  }
}

TEST(TZeltaListParent, ForwardsToTheEmbeddedList) {
  // The override counts calls. Calling Clear through the base reference shows that the call
  // dispatches to it.
  struct Counting : TZeltaListParent {
    int clears = 0;
    void Clear() override {
      ++clears;
      // Chaining to the base Clear is what empties the list. Without it the final count would stay
      // at 1, the b left after deleting a.
      TZeltaListParent::Clear();
    }
  };
  Counting list;
  TZeltaListParent& base = list;
  EXPECT_TRUE(base.Add(&a));
  EXPECT_TRUE(base.Add(&b));
  EXPECT_EQ(base.Count(), 2u);
  EXPECT_EQ(base.IndexOf(&b), 1);
  EXPECT_EQ(base.GetItem(0), &a);
  EXPECT_TRUE(base.Delete(&a));
  EXPECT_EQ(base.GetItem(0), &b);
  base.Clear();
  EXPECT_EQ(list.clears, 1);
  EXPECT_EQ(base.Count(), 0u);
}

// ---- TZeltaMemoryList ----

TEST(TZeltaMemoryList, AddBufferStoresAPrivateCopy) {
  // Add stores a private copy of the buffer. Appending "def" to the source afterwards leaves the
  // stored item at "abc", and the item is a different object from the source.
  TZeltaMemoryList list;
  TZeltaMemory source;
  source.Add("abc");
  ASSERT_TRUE(list.Add(&source));
  source.Add("def");
  EXPECT_EQ(Content(list.GetItem(0)), "abc");
  EXPECT_NE(list.GetItem(0), &source);

  // An empty source still yields a new, empty item, while a null source is refused and not
  // counted.
  TZeltaMemory empty;
  ASSERT_TRUE(list.Add(&empty));
  EXPECT_EQ(list.GetItem(1)->LenFileData, 0u);
  EXPECT_FALSE(list.Add(static_cast<const TZeltaMemory*>(nullptr)));
  EXPECT_EQ(list.Count(), 2u);
}

TEST(TZeltaMemoryList, AddText) {
  TZeltaMemoryList list;
  // A length of -1 measures the text up to its NUL; an explicit 3 takes just the prefix "hel".
  EXPECT_TRUE(list.Add("hello", -1));
  EXPECT_TRUE(list.Add("hello", 3));
  EXPECT_TRUE(list.Add("a\0b", 3));  // an explicit length keeps a NUL byte
  // Null text is refused, so only three items exist.
  EXPECT_FALSE(list.Add(static_cast<const char*>(nullptr), 3));
  ASSERT_EQ(list.Count(), 3u);
  EXPECT_EQ(Content(list.GetItem(0)), "hello");
  EXPECT_EQ(Content(list.GetItem(1)), "hel");
  EXPECT_EQ(Content(list.GetItem(2)), std::string("a\0b", 3));
}

TEST(TZeltaMemoryList, AddToHex) {
  struct Case {
    const char* text;
    std::string bytes;
  };
  // AddToHex decodes two hex digits per byte. Any non-hex character empties the whole result, even
  // after a valid first pair as in "0AzB". A single trailing digit is dropped.
  const Case cases[] = {
      {"0A1b", std::string("\x0A\x1B", 2)},
      {"00ff10", std::string("\x00\xFF\x10", 3)},
      {"0A1", std::string("\x0A", 1)},  // odd last digit ignored
      {"zz", ""},                       // not hex: an empty item
      {"0AzB", ""},
      {"A", ""},                        // too short
      {"", ""},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.text);
    TZeltaMemoryList list;
    // Even when nothing decodes, the call returns true and adds one item; only a null text is
    // refused.
    ASSERT_TRUE(list.AddToHex(tc.text));
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(Content(list.GetItem(0)), tc.bytes);
  }
  TZeltaMemoryList list;
  EXPECT_FALSE(list.AddToHex(nullptr));
  EXPECT_EQ(list.Count(), 0u);
}

TEST(TZeltaMemoryList, AddToHexAscii) {
  TZeltaMemoryList list;
  const unsigned char bytes[] = {0x01, 0xAB, 0x00, 0x7F};
  // Bytes are written as uppercase two-digit hex with no separators. The 0x00 byte is encoded, not
  // treated as an end, because the length 4 is given.
  EXPECT_TRUE(list.AddToHexAscii(bytes, 4, 1, true));  // line and prefix arguments are not used
  // With -1 the text is measured: 'A' is 0x41 and 'Z' is 0x5A, giving "415A".
  EXPECT_TRUE(list.AddToHexAscii("AZ", -1, 0, false));
  EXPECT_FALSE(list.AddToHexAscii(nullptr, 4, 0, false));
  ASSERT_EQ(list.Count(), 2u);
  EXPECT_EQ(Content(list.GetItem(0)), "01AB007F");
  EXPECT_EQ(Content(list.GetItem(1)), "415A");
}

// Growing appends empty, non-null items. Shrinking drops items from the end and keeps the earlier
// item objects at the same addresses, as first shows.
TEST(TZeltaMemoryList, ResizeAppendsEmptyItemsAndDropsFromTheEnd) {
  TZeltaMemoryList list;
  EXPECT_TRUE(list.Resize(3));
  ASSERT_EQ(list.Count(), 3u);
  for (uint64_t i = 0; i < 3; ++i) {
    ASSERT_NE(list.GetItem(i), nullptr);
    EXPECT_EQ(list.GetItem(i)->LenFileData, 0u);
  }
  TZeltaMemory* first = list.GetItem(0);
  first->Add("keep");
  EXPECT_TRUE(list.Resize(1));
  ASSERT_EQ(list.Count(), 1u);
  EXPECT_EQ(list.GetItem(0), first);
  EXPECT_EQ(list.GetItem(1), nullptr);
  EXPECT_EQ(Content(first), "keep");
  // Resizing to the current count still succeeds.
  EXPECT_TRUE(list.Resize(1));
  EXPECT_TRUE(list.Clear());
  EXPECT_EQ(list.Count(), 0u);
}

TEST(TZeltaMemoryList, DeleteItem) {
  TZeltaMemoryList list;
  list.Add("zero", -1);
  list.Add("one", -1);
  list.Add("two", -1);
  // Index 3 equals the count, so the delete fails; deleting index 1 then moves "two" down to index
  // 1.
  EXPECT_FALSE(list.DeleteItem(3));
  EXPECT_TRUE(list.DeleteItem(1));
  ASSERT_EQ(list.Count(), 2u);
  EXPECT_EQ(Content(list.GetItem(0)), "zero");
  EXPECT_EQ(Content(list.GetItem(1)), "two");
  EXPECT_EQ(list.GetItem(2), nullptr);
}

// ---- TZeltaMemoryListInfo ----

TEST(TZeltaMemoryListInfo, StoredValueTexts) {
  TZeltaMemory withNul;
  withNul.Add("ab\0cd", 5);
  TZeltaMemory noBlock;
  TZeltaMemory raw;
  raw.Add("\x01\xFE", 2);
  const unsigned char bytes[] = {0x00, 0xFF, 0x10};

  struct Case {
    const char* name;
    std::function<bool(TZeltaMemoryListInfo&)> add;
    const char* value;
  };
  // Notable expectations: a buffer value is cut at its first NUL, so "ab\0cd" stores "ab". Any
  // nonzero int8_t, including -1, gives "Sim", and zero gives "Não". The hex form lists the low
  // byte first, so 0x0102 gives "0201" and 0x0A0B0C0D gives "0D0C0B0A". The decimal form is
  // unsigned, so 0xFFFFFFFF prints as 4294967295.
  const Case cases[] = {
      {"text", [](TZeltaMemoryListInfo& l) { return l.Add("k", "valor"); }, "valor"},
      {"null text", [](TZeltaMemoryListInfo& l) { return l.Add("k", static_cast<const char*>(nullptr)); }, ""},
      {"buffer stops at NUL", [&](TZeltaMemoryListInfo& l) { return l.Add("k", &withNul); }, "ab"},
      {"buffer without block", [&](TZeltaMemoryListInfo& l) { return l.Add("k", &noBlock); }, ""},
      {"flag set", [](TZeltaMemoryListInfo& l) { return l.Add("k", static_cast<int8_t>(1)); }, "Sim"},
      {"flag negative", [](TZeltaMemoryListInfo& l) { return l.Add("k", static_cast<int8_t>(-1)); }, "Sim"},
      {"flag clear", [](TZeltaMemoryListInfo& l) { return l.Add("k", static_cast<int8_t>(0)); }, "Não"},
      {"16-bit hex 0x0102", [](TZeltaMemoryListInfo& l) { return l.Add("k", static_cast<uint16_t>(0x0102), true); }, "0201"},
      {"16-bit hex 0x1234", [](TZeltaMemoryListInfo& l) { return l.Add("k", static_cast<uint16_t>(0x1234), true); }, "3412"},
      {"16-bit decimal", [](TZeltaMemoryListInfo& l) { return l.Add("k", static_cast<uint16_t>(0xFFFF), false); }, "65535"},
      {"32-bit hex", [](TZeltaMemoryListInfo& l) { return l.Add("k", static_cast<uint32_t>(0x0A0B0C0D), true); }, "0D0C0B0A"},
      {"32-bit decimal", [](TZeltaMemoryListInfo& l) { return l.Add("k", static_cast<uint32_t>(1234), false); }, "1234"},
      {"32-bit 2^31 unsigned", [](TZeltaMemoryListInfo& l) { return l.Add("k", static_cast<uint32_t>(0x80000000u), false); }, "2147483648"},
      {"32-bit max unsigned", [](TZeltaMemoryListInfo& l) { return l.Add("k", static_cast<uint32_t>(0xFFFFFFFFu), false); }, "4294967295"},
      {"hex of bytes", [&](TZeltaMemoryListInfo& l) { return l.AddToHexAscii("k", bytes, 3); }, "00FF10"},
      {"hex of null bytes", [](TZeltaMemoryListInfo& l) { return l.AddToHexAscii("k", nullptr, 3); }, ""},
      {"hex of buffer", [&](TZeltaMemoryListInfo& l) { return l.AddToHexAscii("k", &raw); }, "01FE"},
      {"hex of buffer without block", [&](TZeltaMemoryListInfo& l) { return l.AddToHexAscii("k", &noBlock); }, ""},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    TZeltaMemoryListInfo info;
    // The "first" entry puts the new one at index 1, which checks that names and values stay
    // paired.
    info.Add("first", "1");
    EXPECT_TRUE(tc.add(info));
    ASSERT_EQ(info.Count(), 2u);
    // Descs is a separate list that must grow in step with the values.
    EXPECT_EQ(info.Descs.Count(), 2u);
    EXPECT_STREQ(info.GetDesc(1), "k");
    EXPECT_STREQ(info.GetValue(1), tc.value);
    ASSERT_NE(info.GetValueMem(1), nullptr);
    // The value buffer holds exactly the same bytes as the value text.
    EXPECT_EQ(Content(info.GetValueMem(1)), tc.value);
  }
}

TEST(TZeltaMemoryListInfo, NullNameOrBufferAddsNothing) {
  TZeltaMemory value;
  value.Add("x");
  // Each call passes a null name or a null buffer. Each must return false and add to neither list,
  // so no half-added entry is left.
  const std::function<bool(TZeltaMemoryListInfo&)> adds[] = {
      [](TZeltaMemoryListInfo& l) { return l.Add(nullptr, "v"); },
      [&](TZeltaMemoryListInfo& l) { return l.Add(nullptr, &value); },
      [](TZeltaMemoryListInfo& l) { return l.Add("k", static_cast<const TZeltaMemory*>(nullptr)); },
      [](TZeltaMemoryListInfo& l) { return l.Add(nullptr, static_cast<int8_t>(1)); },
      [](TZeltaMemoryListInfo& l) { return l.Add(nullptr, static_cast<uint16_t>(1), true); },
      [](TZeltaMemoryListInfo& l) { return l.Add(nullptr, static_cast<uint32_t>(1), false); },
      [](TZeltaMemoryListInfo& l) { return l.AddToHexAscii(nullptr, "ab", 2); },
      [&](TZeltaMemoryListInfo& l) { return l.AddToHexAscii(nullptr, &value); },
      [](TZeltaMemoryListInfo& l) { return l.AddToHexAscii("k", static_cast<const TZeltaMemory*>(nullptr)); },
  };
  for (size_t i = 0; i < sizeof(adds) / sizeof(adds[0]); ++i) {
    SCOPED_TRACE(i);
    TZeltaMemoryListInfo info;
    EXPECT_FALSE(adds[i](info));
    EXPECT_EQ(info.Count(), 0u);
    EXPECT_EQ(info.Descs.Count(), 0u);
  }
}

TEST(TZeltaMemoryListInfo, LookupAndClear) {
  TZeltaMemoryListInfo info;
  info.Add("nome", "Maria");
  // The false flag selects decimal text, so 40 is stored as "40".
  info.Add("idade", static_cast<uint32_t>(40), false);
  EXPECT_EQ(info.Count(), 2u);
  EXPECT_STREQ(info.GetDesc(0), "nome");
  EXPECT_STREQ(info.GetValue(0), "Maria");
  EXPECT_STREQ(info.GetDesc(1), "idade");
  EXPECT_STREQ(info.GetValue(1), "40");
  // An index past the end gives null from all three getters.
  EXPECT_EQ(info.GetDesc(2), nullptr);
  EXPECT_EQ(info.GetValue(2), nullptr);
  EXPECT_EQ(info.GetValueMem(2), nullptr);
  // Clear empties both the value list and Descs.
  EXPECT_TRUE(info.Clear());
  EXPECT_EQ(info.Count(), 0u);
  EXPECT_EQ(info.Descs.Count(), 0u);
  EXPECT_EQ(info.GetValue(0), nullptr);
}
