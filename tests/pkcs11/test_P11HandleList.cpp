// The handle list: numbers follow the address, stay unique inside a list, and 0 is never given.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <cstdint>
#include <vector>

#include "TQVVarnHandleControlList.h"

namespace {

uint64_t Preferred(const void* address) {
  uint64_t handle = 0;
  EXPECT_TRUE(TQVVarnHandleControlList::HandleFromAddress(address, &handle));
  return handle;
}

// The list never reads through its pointers: plain numbers serve as addresses, so the same
// addresses (with their CRC collisions and CRC value 0) come back in every run.
class P11HandleList : public ::testing::Test {
 protected:
  static void* At(size_t i) { return reinterpret_cast<void*>(static_cast<uintptr_t>(0x7f0000100000ULL + i)); }
  static const size_t kScan = 2000000;
};

TEST_F(P11HandleList, TheSameAddressGetsTheSameNumberAfterRemovalAndReAdd) {
  TQVVarnHandleControlList list;
  ASSERT_TRUE(list.Add(At(10)));
  uint64_t first = 0;
  ASSERT_TRUE(list.SetHandle(At(10), &first));
  EXPECT_EQ(first, Preferred(At(10)) == 0 ? 1u : Preferred(At(10)));
  ASSERT_TRUE(list.Delete(static_cast<const void*>(At(10))));
  EXPECT_FALSE(list.Find(static_cast<const void*>(At(10))));
  ASSERT_TRUE(list.Add(At(10)));
  uint64_t again = 0;
  ASSERT_TRUE(list.SetHandle(At(10), &again));
  EXPECT_EQ(again, first);
  // Adding a listed address keeps its one entry.
  ASSERT_TRUE(list.Add(At(10)));
  EXPECT_EQ(list.Count(), 1u);
}

TEST_F(P11HandleList, CollidingAddressesAndTheZeroCrcGetUniqueNonZeroNumbers) {
  // Find two addresses with the same preferred number and one whose preferred number is 0.
  std::map<uint64_t, size_t> seen;
  size_t a = 0, b = 0, zero = SIZE_MAX;
  bool collision = false;
  for (size_t i = 0; i < kScan && (!collision || zero == SIZE_MAX); ++i) {
    uint64_t h = Preferred(At(i));
    if (h == 0 && zero == SIZE_MAX) zero = i;
    auto it = seen.find(h);
    if (!collision && it != seen.end()) a = it->second, b = i, collision = true;
    seen.emplace(h, i);
  }
  ASSERT_TRUE(collision);
  ASSERT_NE(zero, SIZE_MAX) << "no address with CRC 0 in the block";

  TQVVarnHandleControlList list;
  ASSERT_TRUE(list.Add(At(a)));
  ASSERT_TRUE(list.Add(At(b)));
  ASSERT_TRUE(list.Add(At(zero)));
  uint64_t ha = 0, hb = 0, hz = 0;
  ASSERT_TRUE(list.SetHandle(At(a), &ha));
  ASSERT_TRUE(list.SetHandle(At(b), &hb));
  ASSERT_TRUE(list.SetHandle(At(zero), &hz));
  EXPECT_EQ(ha, Preferred(At(a)));
  EXPECT_NE(ha, hb);
  EXPECT_NE(hz, 0u);
  EXPECT_NE(hb, 0u);
  // Each number leads back to its own address.
  TQVVarnHandleControl* entry = nullptr;
  ASSERT_TRUE(list.Find(hb, &entry));
  EXPECT_EQ(entry->internal, At(b));
  ASSERT_TRUE(list.Find(hz, &entry));
  EXPECT_EQ(entry->internal, At(zero));
  EXPECT_FALSE(list.Find(static_cast<uint64_t>(0)));
}

TEST_F(P11HandleList, ManyEntriesAllUniqueAndNonZero) {
  TQVVarnHandleControlList list;
  std::set<uint64_t> numbers;
  const size_t count = 4000;
  for (size_t i = 0; i < count; ++i) ASSERT_TRUE(list.Add(At(i * 8)));
  for (size_t i = 0; i < count; ++i) {
    uint64_t h = 0;
    ASSERT_TRUE(list.SetHandle(At(i * 8), &h));
    EXPECT_NE(h, 0u);
    EXPECT_LE(h, 0xFFFFu);
    numbers.insert(h);
  }
  EXPECT_EQ(numbers.size(), count);
}

struct LookupCase {
  const char* name;
  int added;        // entries added (addresses 0..added-1)
  int64_t index;    // GetItemHandle index
  bool itemFound;
};

const LookupCase kLookupCases[] = {
    {"FirstOfThree", 3, 0, true},
    {"LastOfThree", 3, 2, true},
    {"IndexEqualToCount", 3, 3, false},
    {"EmptyList", 0, 0, false},
};

class P11HandleListLookup : public P11HandleList, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(P11HandleListLookup, GetItemHandleAndSetHandle) {
  const LookupCase& c = GetParam();
  TQVVarnHandleControlList list;
  for (int i = 0; i < c.added; ++i) ASSERT_TRUE(list.Add(At(i)));
  void* item = list.GetItemHandle(static_cast<uint64_t>(c.index));
  EXPECT_EQ(item != nullptr, c.itemFound);
  if (c.itemFound) {
    EXPECT_EQ(item, At(static_cast<size_t>(c.index)));
  }
  // An address never added: SetHandle fails and leaves the caller's value.
  uint64_t untouched = 0x1234;
  EXPECT_FALSE(list.SetHandle(At(1000), &untouched));
  EXPECT_EQ(untouched, 0x1234u);
  EXPECT_FALSE(list.Delete(static_cast<const void*>(At(1000))));
}

INSTANTIATE_TEST_SUITE_P(Cases, P11HandleListLookup, ::testing::ValuesIn(kLookupCases),
                         [](const ::testing::TestParamInfo<LookupCase>& row) { return std::string(row.param.name); });

TEST_F(P11HandleList, NullAddressIsRefusedAndClearEmptiesTheList) {
  TQVVarnHandleControlList list;
  EXPECT_FALSE(list.Add(nullptr));
  ASSERT_TRUE(list.Add(At(1)));
  uint64_t h = 0;
  ASSERT_TRUE(list.SetHandle(At(1), &h));
  EXPECT_TRUE(list.Delete(h));
  EXPECT_EQ(list.Count(), 0u);
  ASSERT_TRUE(list.Add(At(2)));
  EXPECT_TRUE(list.Clear());
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_EQ(list.GetItemHandle(0), nullptr);
}

}  // namespace
