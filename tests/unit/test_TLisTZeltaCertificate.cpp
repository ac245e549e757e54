// TLisTZeltaCertificate: the search by device name, certificate name, serial number and SHA-1
// print, and who destroys the certificates (ASan reports a leak, double free or use after free).
#include <gtest/gtest.h>

#include <string>

#include "CertTestSupport.h"
#include "TLisTZeltaCertificate.h"
#include "TZeltaCertificate.h"

using certtest::CertTest;
using certtest::Text;

namespace {

// The list searched: 0 ee2048 (device "DevA"), 1 ee4096, 2 ee2048 again (device "DevB"), 3 ca.
class CertListSearch : public CertTest {
 protected:
  // The load order fixes the indices the search table uses. Indices 0 and 2 hold the same
  // certificate in two encodings, so they share serial and print and differ only by device name.
  void SetUp() override {
    CertTest::SetUp();
    const char* files[] = {"ee2048.pem", "ee4096.der", "ee2048.der", "ca.pem"};
    for (const char* file : files) {
      TZeltaCertificate* certificate = list.AddNewCert();
      ASSERT_NE(certificate, nullptr);
      ASSERT_TRUE(certificate->LoadCert_FromFile(Path(file).c_str(), nullptr));
    }
    ASSERT_TRUE(list.Get(0)->DeviceName.Add("DevA"));
    ASSERT_TRUE(list.Get(2)->DeviceName.Add("DevB"));
  }
  // The print of the index-th certificate, null for -1.
  const char* PrintOf(int index) { return index < 0 ? nullptr : list.Get(index)->PrintSHA1.Text(); }
  // The found pointer is mapped back to its index by identity. Null or a pointer not in the list
  // both give -1.
  int IndexOf(TZeltaCertificate* found) {
    for (unsigned long i = 0; i < list.Count(); ++i)
      if (list.Get(i) == found) return static_cast<int>(i);
    return -1;
  }
  // The list owns the loaded certificates and frees them when the fixture is destroyed.
  TLisTZeltaCertificate list;
};

struct SearchCase {
  const char* name;
  const char* deviceName;
  // The print text is passed as the certificate name, so rows can name a certificate without
  // knowing its name field.
  int certNameOf;  // CertName = the print of this certificate (-1: none)
  // This flag and the next say whether the device name or certificate name is required.
  signed char needDeviceName;
  signed char needCertName;
  const char* serial;
  int printOf;  // PrintSHA1 of this certificate (-1: none)
  int expected;  // index found, -1 for none
};

// Serial "80" matches indices 0 and 2, and the first is returned. Serials compare
// case-sensitively. A serial and a print must point to the same certificate. Given "DevA" but not
// required, the search passes over index 0, which carries it, and returns 2. A required field with
// no text, no criteria at all, or only empty texts finds nothing.
const SearchCase kSearchCases[] = {
    {"SerialFindsTheFirstOfTwo", nullptr, -1, 0, 0, "80", -1, 0},
    {"SerialIsCaseSensitive", nullptr, -1, 0, 0, "7f", -1, -1},
    {"SerialUpperCase", nullptr, -1, 0, 0, "7F", -1, 1},
    {"UnknownSerial", nullptr, -1, 0, 0, "99", -1, -1},
    {"SerialAndPrintBothMatch", nullptr, -1, 0, 0, "7F", 1, 1},
    {"SameCertificateTwiceGivesTheFirst", nullptr, -1, 0, 0, "80", 2, 0},
    {"SerialAndPrintOfDifferentCertificates", nullptr, -1, 0, 0, "7F", 0, -1},
    {"PrintAlone", nullptr, -1, 0, 0, nullptr, 3, 3},
    {"DeviceNameNeeded", "DevB", -1, 1, 0, nullptr, -1, 2},
    {"DeviceNameGivenButNotNeededSkipsItsOwner", "DevA", -1, 0, 0, "80", -1, 2},
    {"NeedWithoutText", nullptr, -1, 1, 0, nullptr, -1, -1},
    {"CertNameNeeded", nullptr, 1, 0, 1, nullptr, -1, 1},
    {"CertNameAndDeviceName", "DevB", 2, 1, 1, nullptr, -1, 2},
    {"CertNameOfAnotherCertificate", "DevB", 1, 1, 1, nullptr, -1, -1},
    {"NoCriteriaFindsNothing", nullptr, -1, 0, 0, nullptr, -1, -1},
    {"EmptyTextsAreNoCriteria", "", -1, 1, 0, "", -1, -1},
};

class CertListSearchTable : public CertListSearch, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(CertListSearchTable, FindsTheFirstExactScore) {
  const SearchCase& c = GetParam();
  TZeltaCertificate* found =
      list.Search(c.deviceName, PrintOf(c.certNameOf), c.needDeviceName, c.needCertName, c.serial, PrintOf(c.printOf));
  EXPECT_EQ(IndexOf(found), c.expected);
  // A -1 index could also come from a pointer outside the list, so a miss must also be a null
  // pointer.
  if (c.expected < 0) {
    EXPECT_EQ(found, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, CertListSearchTable, ::testing::ValuesIn(kSearchCases),
                         [](const ::testing::TestParamInfo<SearchCase>& row) { return row.param.name; });

TEST(CertListEmpty, SearchAndGetFindNothing) {
  TLisTZeltaCertificate list;
  EXPECT_EQ(list.Search(nullptr, nullptr, 0, 0, nullptr, nullptr), nullptr);
  EXPECT_EQ(list.Search(nullptr, nullptr, 0, 0, "80", nullptr), nullptr);
  EXPECT_EQ(list.Get(0), nullptr);
  EXPECT_EQ(list.Count(), 0u);
  // Clearing an empty list still reports success.
  EXPECT_TRUE(list.Clear());
}

// ---- ownership ----

TEST_F(CertTest, OwningListDestroysOnDeleteClearAndDestruction) {
  // Passing requires ASan to see each certificate from AddNewCert or Add freed exactly once,
  // whether by Delete, Clear or the list's destructor.
  TLisTZeltaCertificate list;
  TZeltaCertificate* first = list.AddNewCert();
  TZeltaCertificate* second = list.AddNewCert();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(list.Get(0), first);
  EXPECT_EQ(list.Get(1), second);
  EXPECT_EQ(list.Get(2), nullptr);
  ASSERT_TRUE(second->LoadCert_FromFile(Path("bundle.p7b").c_str(), nullptr));

  EXPECT_TRUE(list.Delete(first));
  EXPECT_EQ(list.Count(), 1u);
  EXPECT_EQ(list.Get(0), second);
  // Null is refused, and the count stays the same.
  EXPECT_FALSE(list.Delete(nullptr));
  EXPECT_EQ(list.Count(), 1u);

  // A certificate handed over with Add belongs to the list as well.
  TZeltaCertificate* adopted = new TZeltaCertificate();
  ASSERT_TRUE(adopted->LoadCert_FromFile(Path("ee4096.pem").c_str(), nullptr));
  ASSERT_TRUE(list.Add(adopted));
  EXPECT_EQ(list.Count(), 2u);
  EXPECT_TRUE(list.Clear());
  EXPECT_EQ(list.Count(), 0u);

  // Destroying the list frees what it still holds.
  ASSERT_NE(list.AddNewCert(), nullptr);
  ASSERT_TRUE(list.Get(0)->LoadCert_FromFile(Path("ee2048.der").c_str(), nullptr));
}

TEST_F(CertTest, DeleteOfACertificateNotInTheListLeavesItAlive) {
  TLisTZeltaCertificate list;
  ASSERT_NE(list.AddNewCert(), nullptr);
  TZeltaCertificate* stranger = new TZeltaCertificate();
  ASSERT_TRUE(stranger->LoadCert_FromFile(Path("ee4096.pem").c_str(), nullptr));
  // A pointer the list does not hold is refused and not freed, so this test deletes it itself.
  EXPECT_FALSE(list.Delete(stranger));
  EXPECT_EQ(list.Count(), 1u);
  // Still usable (ASan would report a use after free), and freed once by its owner.
  EXPECT_EQ(Text(stranger->SerialNumber), "7F");
  delete stranger;
}

TEST_F(CertTest, ViewListLeavesItsCertificatesAlive) {
  TLisTZeltaCertificate owner;
  TZeltaCertificate* first = owner.AddNewCert();
  TZeltaCertificate* second = owner.AddNewCert();
  ASSERT_TRUE(first->LoadCert_FromFile(Path("ee2048.pem").c_str(), nullptr));
  ASSERT_TRUE(second->LoadCert_FromFile(Path("ee4096.pem").c_str(), nullptr));
  {
    TLisTZeltaCertificate view;
    // With OwnsItems at 0 the list only borrows. Delete, Clear and its destruction at the closing
    // brace free nothing.
    view.OwnsItems = 0;
    ASSERT_TRUE(view.Add(first));
    ASSERT_TRUE(view.Add(second));
    EXPECT_EQ(view.Search(nullptr, nullptr, 0, 0, "7F", nullptr), second);
    EXPECT_TRUE(view.Delete(first));
    EXPECT_EQ(view.Count(), 1u);
    EXPECT_TRUE(view.Clear());
    ASSERT_TRUE(view.Add(second));
  }
  // Still readable through the owning list (ASan would report a use after free).
  EXPECT_EQ(Text(owner.Get(0)->SerialNumber), "80");
  EXPECT_EQ(Text(owner.Get(1)->SerialNumber), "7F");
  EXPECT_EQ(owner.Count(), 2u);
}

TEST_F(CertTest, BundleEntriesAreDestroyedOnceWithTheBundle) {
  TLisTZeltaCertificate list;
  TZeltaCertificate* bundle = list.AddNewCert();
  ASSERT_TRUE(bundle->LoadCert_FromFile(Path("bundle.p7b.der").c_str(), nullptr));
  // The bundle's three entries live in its own CertList. Clearing the outer list must free the
  // bundle and those entries once each.
  ASSERT_EQ(bundle->CertList->Count(), 3u);
  EXPECT_EQ(bundle->CertList->Search(nullptr, nullptr, 0, 0, "02", nullptr), bundle->CertList->Get(1));
  EXPECT_TRUE(list.Clear());
}

}  // namespace
