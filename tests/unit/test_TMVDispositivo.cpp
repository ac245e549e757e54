// Device records as the device list fills them (texts into ISO-8859-1, the date into the display
// form) and the owning list.
#include <gtest/gtest.h>

#include <string>

#include "TMVDispositivo.h"
#include "TZeltaRotPadroes.h"

namespace {

// Copies Count bytes instead of stopping at a NUL, so an empty field compares as "" and every
// stored byte counts.
std::string Text(const TZeltaMemory& memory) { return std::string(memory.Text(), memory.Count()); }

struct SetInfoCase {
  const char* name;
  const char* imei;
  const char* nome;
  const char* data;
  const char* apelido;
  bool expected;
  const char* expectImei;
  const char* expectNome;
  const char* expectData;
  const char* expectApelido;
};

// Dates in either "T" or space form become day/month/year with time; UTF-8 text becomes single
// ISO-8859-1 bytes; a character with no ISO-8859-1 form becomes '?'; an unreadable date makes
// SetInfo return false but the other fields are still stored.
const SetInfoCase kSetInfoCases[] = {
    {"AllGiven", "356938035643809", "Pixel 7", "2024-05-02T10:15:00", "Celular de teste", true, "356938035643809",
     "Pixel 7", "02/05/2024 10:15:00", "Celular de teste"},
    {"NamesFromUtf8", "1", "Celular do Jo\xC3\xA3o", "2024-01-31 08:05:09", "Sala de reuni\xC3\xA3o", true, "1",
     "Celular do Jo\xE3o", "31/01/2024 08:05:09", "Sala de reuni\xE3o"},
    {"NullNicknameLeavesItEmpty", "2", "Tablet", "2023-12-31T23:59:59", nullptr, true, "2", "Tablet",
     "31/12/2023 23:59:59", ""},
    {"NothingGiven", nullptr, nullptr, nullptr, nullptr, true, "", "", "", ""},
    {"CharacterWithoutIsoForm", "3", "Telefone \xE2\x98\x8E", nullptr, nullptr, true, "3", "Telefone ?", "", ""},
    {"UnreadableDateLeftEmpty", "4", "Pixel", "ontem", "apelido", false, "4", "Pixel", "", "apelido"},
};

TEST(TDispositivo, SetInfo) {
  // The display date depends on the global time-zone offset, so it is set to 0 for the rows and
  // restored at the end.
  TZeltaRotPadroes& rp = QVRP;
  const int32_t savedOffset = rp.TimeZoneUTC_Sec;
  rp.TimeZoneUTC_Sec = 0;
  for (const SetInfoCase& c : kSetInfoCases) {
    SCOPED_TRACE(c.name);
    TDispositivo device;
    // Whatever an earlier call left goes first.
    ASSERT_TRUE(device.SetInfo("velho", "velho", "2000-01-01 00:00:00", "velho"));
    EXPECT_EQ(c.expected, device.SetInfo(c.imei, c.nome, c.data, c.apelido));
    EXPECT_EQ(c.expectImei, Text(device.IMEI));
    EXPECT_EQ(c.expectNome, Text(device.Nome));
    EXPECT_EQ(c.expectData, Text(device.DataAssociacao));
    EXPECT_EQ(c.expectApelido, Text(device.Apelido));
  }
  rp.TimeZoneUTC_Sec = savedOffset;
}

TEST(TListDispositivos, OwnsItsRecords) {
  TListDispositivos list;
  EXPECT_EQ(0u, list.Count());
  // Out-of-range Get returns null, including for index ~0ull, and Add refuses a null record.
  EXPECT_EQ(nullptr, list.Get(0));
  EXPECT_FALSE(list.Add(nullptr));

  TDispositivo* first = list.AddNewDisp();
  ASSERT_NE(nullptr, first);
  first->SetInfo("1", "um", nullptr, nullptr);
  // A record made by the caller is handed to the list with Add and from then on is destroyed by
  // Clear like the ones from AddNewDisp.
  TDispositivo* second = new TDispositivo();
  ASSERT_TRUE(list.Add(second));
  ASSERT_EQ(2u, list.Count());
  EXPECT_EQ(first, list.Get(0));
  EXPECT_EQ(second, list.Get(1));
  EXPECT_EQ(nullptr, list.Get(2));
  EXPECT_EQ(nullptr, list.Get(~0ull));

  // Clear destroys the records (the sanitizer build sees a leak or a double free otherwise).
  EXPECT_TRUE(list.Clear());
  EXPECT_EQ(0u, list.Count());
  EXPECT_EQ(nullptr, list.Get(0));
  // The list stays usable after Clear.
  ASSERT_NE(nullptr, list.AddNewDisp());
}

}  // namespace
