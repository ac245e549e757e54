// The handle list's index: lookups by pointer and by number agree with a plain model through
// long runs of adds and removals (runs that wrap around the table, regrowth, re-adds), and the
// list still gives the numbers of the first-free rule.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "TQVVarnHandleControlList.h"
#include "TQVVarnHandleControlListIndex.h"

namespace {

void* Address(uint64_t i) { return reinterpret_cast<void*>(static_cast<uintptr_t>(0x7f0000200000ULL + 16 * i)); }

struct IndexCase {
  const char* name;
  uint64_t keys;      // distinct entries that may be in the index
  uint64_t steps;     // random inserts and removals
  uint64_t handleMod; // handles drawn below this: small values crowd the same home slots
};

const IndexCase kIndexCases[] = {
    {"few entries, many turns", 8, 5000, 16},
    {"grows past several sizes", 3000, 20000, 65536},
    {"crowded handle numbers", 600, 20000, 1024},
    {"sequential handles", 700, 10000, 0},
};

class P11HandleIndex : public ::testing::TestWithParam<IndexCase> {};

TEST_P(P11HandleIndex, AgreesWithAModelThroughAddsAndRemovals) {
  const IndexCase& c = GetParam();
  std::mt19937_64 random(12345);
  std::vector<TQVVarnHandleControl> entries(c.keys);
  std::set<uint64_t> usedHandles;
  for (uint64_t i = 0; i < c.keys; ++i) {
    uint64_t handle = c.handleMod ? random() % c.handleMod : i + 1;
    while (usedHandles.count(handle)) handle = (handle + 1) % (c.handleMod ? c.handleMod : UINT64_MAX);
    usedHandles.insert(handle);
    entries[i] = {handle, Address(i)};
  }
  TQVVarnHandleIndex index;
  std::vector<bool> present(c.keys, false);
  uint64_t count = 0;
  for (uint64_t step = 0; step < c.steps; ++step) {
    uint64_t k = random() % c.keys;
    if (present[k]) {
      ASSERT_TRUE(index.Remove(&entries[k])) << c.name << " step " << step;
      ASSERT_FALSE(index.Remove(&entries[k])) << c.name;
      --count;
    } else {
      ASSERT_TRUE(index.Insert(&entries[k])) << c.name << " step " << step;
      ASSERT_FALSE(index.Insert(&entries[k])) << c.name << ": a key is held once";
      ++count;
    }
    present[k] = !present[k];
    ASSERT_EQ(index.Count(), count) << c.name;
    // A full check now and then, and at the end.
    if (step % 997 != 0 && step + 1 != c.steps) continue;
    for (uint64_t i = 0; i < c.keys; ++i) {
      TQVVarnHandleControl* expected = present[i] ? &entries[i] : nullptr;
      ASSERT_EQ(index.FindInternal(entries[i].internal), expected) << c.name << " entry " << i;
      ASSERT_EQ(index.FindHandle(entries[i].handle), expected) << c.name << " entry " << i;
    }
  }
  index.Clear();
  EXPECT_EQ(index.Count(), 0u);
  EXPECT_EQ(index.FindHandle(entries[0].handle), nullptr);
  EXPECT_TRUE(index.Insert(&entries[0])) << "usable again after Clear";
}

INSTANTIATE_TEST_SUITE_P(Cases, P11HandleIndex, ::testing::ValuesIn(kIndexCases),
                         [](const ::testing::TestParamInfo<IndexCase>& row) { return std::to_string(row.index); });

TEST(P11HandleIndexEdges, NullAndUnknownEntries) {
  TQVVarnHandleIndex index;
  TQVVarnHandleControl entry = {7, Address(1)};
  TQVVarnHandleControl sameHandle = {7, Address(2)};
  TQVVarnHandleControl samePointer = {8, Address(1)};
  EXPECT_FALSE(index.Insert(nullptr));
  EXPECT_FALSE(index.Remove(nullptr));
  EXPECT_FALSE(index.Remove(&entry)) << "nothing in an empty index";
  EXPECT_EQ(index.FindHandle(7), nullptr);
  ASSERT_TRUE(index.Insert(&entry));
  EXPECT_FALSE(index.Insert(&sameHandle));
  EXPECT_FALSE(index.Insert(&samePointer));
  EXPECT_FALSE(index.Remove(&sameHandle)) << "another entry under a held key is not removed";
  EXPECT_EQ(index.FindHandle(7), &entry);
  EXPECT_EQ(index.FindInternal(Address(1)), &entry);
  EXPECT_EQ(index.Count(), 1u);
}

// The numbers the list gives follow the first-free rule from the address's CRC, whatever was
// added and removed before, as a linear search over the entries gave them.
TEST(P11HandleListNumbers, FollowTheFirstFreeRuleThroughAddsAndRemovals) {
  const uint64_t kAddresses = 1500;
  std::mt19937_64 random(777);
  TQVVarnHandleControlList list;
  std::map<uint64_t, uint64_t> model;  // address index -> number
  std::set<uint64_t> taken;
  for (int step = 0; step < 12000; ++step) {
    uint64_t k = random() % kAddresses;
    auto it = model.find(k);
    if (it != model.end()) {
      ASSERT_TRUE(step % 2 ? list.Delete(it->second) : list.Delete(static_cast<const void*>(Address(k))));
      taken.erase(it->second);
      model.erase(it);
      continue;
    }
    uint64_t expected = 0;
    ASSERT_TRUE(TQVVarnHandleControlList::HandleFromAddress(Address(k), &expected));
    while (expected == 0 || taken.count(expected)) expected = (expected + 1) & 0xFFFF;
    ASSERT_TRUE(list.Add(Address(k)));
    uint64_t given = 0;
    ASSERT_TRUE(list.SetHandle(Address(k), &given));
    ASSERT_EQ(given, expected) << "step " << step;
    model[k] = given;
    taken.insert(given);
  }
  ASSERT_EQ(list.Count(), model.size());
  for (const auto& [k, number] : model) {
    TQVVarnHandleControl* entry = nullptr;
    ASSERT_TRUE(list.Find(number, &entry));
    EXPECT_EQ(entry->internal, Address(k));
  }
  // Creation order is kept for the index-based reads.
  std::set<void*> listed;
  for (uint64_t i = 0; i < list.Count(); ++i) listed.insert(list.GetItemHandle(i));
  EXPECT_EQ(listed.size(), model.size());
}

}  // namespace
