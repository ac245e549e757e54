// Dates on the configured UTC offset (checked under two machine time zones), the text parser,
// the arithmetic and the monotonic stopwatch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "TZeltaDateTime.h"
#include "TZeltaMemory.h"
#include "TZeltaRotPadroes.h"
#include "TZeltaTimeOut.h"

namespace {

// 2024-05-01 13:00:00 UTC.
constexpr uint64_t kMay1At13Utc = 1714568400ull;

// One machine time zone row for the parameterized suite.
struct MachineZone {
  const char* Name;
  const char* TZ;
  int LocalHourAt13Utc;  // proves the zone is really in force
};

// Runs each test under one machine time zone and restores the zone and the offset afterwards.
class DateTimeZoneTest : public ::testing::TestWithParam<MachineZone> {
 protected:
  // Saves TZ, installs the row's zone and proves it through localtime_r, then saves the process
  // offset and sets it to -3 h. TearDown undoes both, so each test sees the same configured offset
  // whatever the machine zone.
  void SetUp() override {
    const char* previous = getenv("TZ");
    HadTZ = previous != nullptr;
    if (previous) PreviousTZ = previous;
    setenv("TZ", GetParam().TZ, 1);
    // tzset makes the C library reread TZ; without it localtime_r could still use the zone in
    // force before.
    tzset();
    time_t instant = static_cast<time_t>(kMay1At13Utc);
    struct tm local;
    ASSERT_NE(localtime_r(&instant, &local), nullptr);
    // Worked hours at 13:00 UTC: Sao Paulo at UTC-3 gives 10 and Tokyo at UTC+9 gives 22. The
    // POSIX "<+05>-5", whose sign is inverted and which is five hours east, gives 18.
    ASSERT_EQ(local.tm_hour, GetParam().LocalHourAt13Utc) << "time zone " << GetParam().TZ << " not in force";
    PreviousOffset = QVRP.TimeZoneUTC_Sec;
    // As OffsetLimits shows, -3 h is stored as -10800 seconds in QVRP.TimeZoneUTC_Sec.
    ASSERT_TRUE(TZeltaDateTime::SetTimeZone_Hour(-3));
  }
  void TearDown() override {
    // Restores TZ, or unsets it if it was unset, and reloads it with tzset.
    if (HadTZ)
      setenv("TZ", PreviousTZ.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
    // The process-wide offset goes back, so later tests see the value they started with.
    QVRP.TimeZoneUTC_Sec = PreviousOffset;
  }
  bool HadTZ = false;
  std::string PreviousTZ;
  int32_t PreviousOffset = 0;
};

// Four zones: UTC, one behind UTC, one ahead of it, and a POSIX rule string.
INSTANTIATE_TEST_SUITE_P(
    MachineZones, DateTimeZoneTest,
    ::testing::Values(MachineZone{"UTC", "UTC", 13}, MachineZone{"SaoPaulo", "America/Sao_Paulo", 10},
                      MachineZone{"Tokyo", "Asia/Tokyo", 22}, MachineZone{"PosixPlusFive", "<+05>-5", 18}),
    [](const ::testing::TestParamInfo<MachineZone>& row) { return std::string(row.param.Name); });

TEST_P(DateTimeZoneTest, ClockReadingShowsInConfiguredOffset) {
  // 21:59:08 UTC on 2024-05-01 shows as 18:59:08 of the same day.
  TZeltaDateTime value;
  // 1714600748 s is 32348 s after 13:00 UTC, i.e. 21:59:08 UTC. Times 1000 plus 250 gives the
  // reading in milliseconds.
  ASSERT_TRUE(value.SetDateTime((1714600748ull) * 1000u + 250u));
  EXPECT_STREQ(value.GetDataHora(true, true, false), "01/05/2024 18:59:08");
  // The SQL form prints the 250 ms with three digits.
  EXPECT_STREQ(value.GetDataHoraSql(true, true, true), "2024-05-01 18:59:08.250");
  EXPECT_EQ(value.Milliseconds, 250);
  // Wednesday is 3, so Sunday counts as 0.
  EXPECT_EQ(value.DayOfWeek, 3);  // Wednesday
}

struct TextCase {
  const char* Name;
  const char* Text;
  TDateTimeFormatStr Format;
  const char* Shown;  // GetDataHora(1, 1, 0)
};

// Each text is local time of the configured offset (-3 h), so it shows unchanged and stands for the
// same instant on every machine.
const TextCase kTextCases[] = {
    {"YearFirstDashes", "2024-05-01 10:00:00", DTF_DETECT, "01/05/2024 10:00:00"},
    {"DayFirstSlashes", "01/05/2024 10:00:00", DTF_DETECT, "01/05/2024 10:00:00"},
    {"IsoWithT", "2024-05-01T10:00:00", DTF_DETECT, "01/05/2024 10:00:00"},
    {"IsoWithMilliseconds", "2024-05-01T10:00:00.123Z", DTF_DETECT, "01/05/2024 10:00:00"},
    {"DateOnly", "2024-05-01", DTF_DETECT, "01/05/2024 00:00:00"},
    {"DayFirstDashes", "31-12-2023 23:59:59", DTF_DETECT, "31/12/2023 23:59:59"},
    {"GivenFormat", "2024/05/01 10:00:00", DTF_DATE_YMD | DTF_TIME_HMS, "01/05/2024 10:00:00"},
    {"GivenDayFirstAlt", "01/05/2024 10:00:00", DTF_DATE_DMY_ALT | DTF_TIME_HMS, "01/05/2024 10:00:00"},
    {"GivenDateFormatOnly", "2024-05-01 10:00:00", DTF_DATE_YMD_ALT, "01/05/2024 00:00:00"},
    {"LeapDay", "29/02/2000 12:30:45", DTF_DETECT, "29/02/2000 12:30:45"},
    {"TimeBeforeDate", "10:00:00 01/05/2024", DTF_DETECT, "01/05/2024 10:00:00"},
    {"FirstDateCounts", "2024-05-01 2024-06-01", DTF_DETECT, "01/05/2024 00:00:00"},
    {"IsoWithMicroseconds", "2024-05-01T10:00:00.123456", DTF_DETECT, "01/05/2024 10:00:00"},
    {"GivenFormatTextWithoutTime", "2024-05-01", DTF_DATE_YMD | DTF_TIME_HMS, "01/05/2024 00:00:00"},
};

// Each table text must parse and show the given day and time. Fractions of a second in the text do
// not reach Milliseconds, which stays 0.
TEST_P(DateTimeZoneTest, TextsParseToTheSameInstantEverywhere) {
  for (const TextCase& c : kTextCases) {
    TZeltaDateTime value;
    ASSERT_TRUE(value.SetDateTime(c.Text, c.Format)) << c.Name;
    EXPECT_STREQ(value.GetDataHora(true, true, false), c.Shown) << c.Name;
    EXPECT_EQ(value.Milliseconds, 0) << c.Name;
  }
  // The same instant as a clock reading of 13:00 UTC.
  TZeltaDateTime parsed, fromClock;
  ASSERT_TRUE(parsed.SetDateTime("2024-05-01 10:00:00"));
  ASSERT_TRUE(fromClock.SetDateTime(kMay1At13Utc * 1000u));
  // 10:00 at -3 h is 13:00 UTC, so both stamps hold the same second count.
  EXPECT_EQ(parsed.TimeStamp.Seconds, fromClock.TimeStamp.Seconds);
}

TEST_P(DateTimeZoneTest, ValueWithoutTimeZoneHoldsUtc) {
  TZeltaDateTime value;
  // With UseTimeZone off, the text 10:00 still becomes the stamp of 13:00 UTC, but the fields show
  // the UTC hour 13, as they also do when set from a clock reading.
  value.UseTimeZone = 0;
  ASSERT_TRUE(value.SetDateTime("2024-05-01 10:00:00"));
  EXPECT_EQ(value.TimeStamp.Seconds, kMay1At13Utc);
  EXPECT_EQ(value.Hour, 13);
  ASSERT_TRUE(value.SetDateTime(kMay1At13Utc * 1000u));
  EXPECT_EQ(value.Hour, 13);
}

TEST_P(DateTimeZoneTest, SystemTimeFieldsAreConfiguredLocalTime) {
  // Fields for 1 May 2024 at 10:00:00 with 999 ms.
  TZeltaSystemTime fields = {2024, 5, 3, 1, 10, 0, 0, 999};
  TZeltaDateTime value;
  ASSERT_TRUE(value.SetDateTime(&fields));
  // The stamp holds 10:00 UTC, 10800 s less than the parse of the same text. The 999 ms are
  // dropped, so Milliseconds reads 0 and shows as ".0".
  EXPECT_EQ(value.TimeStamp.Seconds, kMay1At13Utc - 3 * 3600);
  EXPECT_EQ(value.Milliseconds, 0);
  EXPECT_STREQ(value.GetDataHora(true, true, true), "01/05/2024 10:00:00.0");
}

TEST_P(DateTimeZoneTest, TimeAloneIsOfToday) {
  // A date in the text is not read when the format given has no date format.
  const TextCase timeOnly[] = {
      {"TimeText", "07:08:09", DTF_DETECT, nullptr},
      {"GivenTimeFormatOnly", "1999-12-31 07:08:09", DTF_TIME_HMS, nullptr},
  };
  for (const TextCase& c : timeOnly) {
    TZeltaDateTime before, value, after;
    // Readings are taken before and after the parse, and the day check accepts either, so a run
    // that crosses midnight still passes.
    before.Update_FromRTC();
    ASSERT_TRUE(value.SetDateTime(c.Text, c.Format)) << c.Name;
    after.Update_FromRTC();
    EXPECT_EQ(value.Hour, 7) << c.Name;
    EXPECT_EQ(value.Minute, 8) << c.Name;
    EXPECT_EQ(value.Second, 9) << c.Name;
    EXPECT_TRUE(value.TimeStamp.Days == before.TimeStamp.Days || value.TimeStamp.Days == after.TimeStamp.Days)
        << c.Name;
  }
}

TEST(DateTimeText, RefusedTextsLeaveTheValueUnchanged) {
  const TextCase refused[] = {
      {"NoSeparators", "20240501 100000", DTF_DETECT, nullptr},
      {"TimeOfFiveCharacters", "10:00", DTF_DETECT, nullptr},
      {"TimeTooLong", "10:00:00.1234567", DTF_DETECT, nullptr},
      {"DateNotTenCharacters", "2024-5-1 10:00:00", DTF_DETECT, nullptr},
      {"DateWithoutSeparatorAt2Or4", "202-405-01", DTF_DETECT, nullptr},
      {"GivenFormatTooShortTime", "2024-05-01 10:0", DTF_DATE_YMD | DTF_TIME_HMS_MS, nullptr},
      {"GivenFormatTooShortDate", "2024-5-1 10:00:00", DTF_DATE_YMD | DTF_TIME_HMS, nullptr},
      {"UnknownFormat", "2024-05-01 10:00:00", 0x0500, nullptr},
      {"UnknownTimeFormat", "2024-05-01 10:00:00", DTF_DATE_YMD | 0x04, nullptr},
      {"NeitherPart", "a:b", 0x0100, nullptr},
      {"Empty", "", DTF_DETECT, nullptr},
      {"BeforeEpoch", "01/01/1960 00:00:00", DTF_DETECT, nullptr},
  };
  TZeltaDateTime value;
  // 1000 ms is second 1 after the epoch, and each refusal below must leave that stamp in place.
  ASSERT_TRUE(value.SetDateTime(static_cast<uint64_t>(1000)));
  const uint32_t kept = value.TimeStamp.Seconds;
  for (const TextCase& c : refused) {
    // The refusals cover missing separators, dates or times of the wrong length, unknown format
    // bits, empty text and a year before 1970.
    EXPECT_FALSE(value.SetDateTime(c.Text, c.Format)) << c.Name;
    EXPECT_EQ(value.TimeStamp.Seconds, kept) << c.Name;
  }
  // Null text, buffer and stamp pointers and a file time of {0, 0} are refused without changing
  // the value.
  EXPECT_FALSE(value.SetDateTime(static_cast<const char*>(nullptr)));
  EXPECT_FALSE(value.SetDateTime(static_cast<const TZeltaMemory*>(nullptr)));
  EXPECT_FALSE(value.SetDateTime(static_cast<const TZeltaTimeStamp*>(nullptr)));
  TZeltaFileTime fileTime = {0, 0};
  EXPECT_FALSE(value.SetDateTime(&fileTime));
  EXPECT_EQ(value.TimeStamp.Seconds, kept);
}

TEST(DateTimeText, BufferFormNeverReadsPastItsCount) {
  // With offset 0 the text shows unchanged in the SQL form.
  QVRP.TimeZoneUTC_Sec = 0;
  TZeltaMemory text;
  text.Add("2024-05-01 10:00:00");
  TZeltaDateTime value;
  // The buffer form reads the 19 characters held in the buffer.
  ASSERT_TRUE(value.SetDateTime(&text));
  EXPECT_STREQ(value.GetDataHoraSql(true, true, false), "2024-05-01 10:00:00");
  // Milliseconds are only as long as the text: "10:00:00.5" reads one digit.
  ASSERT_TRUE(value.SetDateTime("2024-05-01 10:00:00.5"));
  EXPECT_EQ(value.Hour, 10);
}

// ---------------------------------------------------------------------------------------------
// Calendar from the stamp

TEST(DateTimeCalendar, DayNumbers) {
  struct {
    uint32_t Days;
    uint16_t Year;
    uint16_t Month;
    uint8_t Day;
    int8_t DayOfWeek;
  } cases[] = {{0, 1970, 1, 1, 4},      {10957, 2000, 1, 1, 6}, {11016, 2000, 2, 29, 2},
               {11017, 2000, 3, 1, 3}, {19844, 2024, 5, 1, 3}, {49710, 2106, 2, 7, 0}};
  for (const auto& c : cases) {
    // Seconds is the day count times 86400 plus 3661 (1 h 1 min 1 s), and Minutes and Hours are
    // derived from it. For 49710 days that is 4294944000 + 3661 = 4294947661, still below the
    // uint32 limit, on Sunday 7 Feb 2106.
    TZeltaTimeStamp stamp = {c.Days * 86400u + 3661u, 0, 0, c.Days, 7};
    stamp.Minutes = stamp.Seconds / 60;
    stamp.Hours = stamp.Seconds / 3600;
    TZeltaDateTime value;
    ASSERT_TRUE(value.SetDateTime(&stamp));
    EXPECT_EQ(value.Year, c.Year) << c.Days;
    EXPECT_EQ(value.Month, c.Month) << c.Days;
    EXPECT_EQ(value.Day, c.Day) << c.Days;
    // Day 0, 1 Jan 1970, is a Thursday, DayOfWeek 4. Day 19844 falls on Wednesday 1 May 2024.
    EXPECT_EQ(value.DayOfWeek, c.DayOfWeek) << c.Days;
    EXPECT_EQ(value.Hour, 1) << c.Days;
    EXPECT_EQ(value.Minute, 1) << c.Days;
    EXPECT_EQ(value.Second, 1) << c.Days;
    EXPECT_EQ(value.Milliseconds, 7) << c.Days;
  }
}

TEST(DateTimeCalendar, StampOfItsOwnValue) {
  TZeltaDateTime value;
  // Two days after the epoch: 172800 s, 2880 minutes, 48 hours.
  value.TimeStamp = {86400u * 2, 2880, 48, 2, 0};
  // The source is the value's own TimeStamp, and setting from it must still give 3 January 1970.
  ASSERT_TRUE(value.SetDateTime(&value.TimeStamp));
  EXPECT_EQ(value.Day, 3);
}

// ---------------------------------------------------------------------------------------------
// Time zone

TEST(DateTimeZone, OffsetLimits) {
  // Offsets are accepted from -12 h to +14 h, i.e. -43200 to 50400 s. A refused value leaves the
  // sentinel 123 untouched.
  const int32_t previous = QVRP.TimeZoneUTC_Sec;
  struct {
    int32_t Hours;
    bool Accepted;
  } hourCases[] = {{14, true}, {-12, true}, {0, true}, {15, false}, {-13, false}};
  for (const auto& c : hourCases) {
    QVRP.TimeZoneUTC_Sec = 123;
    EXPECT_EQ(TZeltaDateTime::SetTimeZone_Hour(c.Hours), c.Accepted) << c.Hours;
    EXPECT_EQ(QVRP.TimeZoneUTC_Sec, c.Accepted ? c.Hours * 3600 : 123) << c.Hours;
  }
  struct {
    int32_t Seconds;
    bool Accepted;
  } secondCases[] = {{50400, true}, {-43200, true}, {-10800, true}, {50401, false}, {-43201, false}};
  for (const auto& c : secondCases) {
    QVRP.TimeZoneUTC_Sec = 123;
    EXPECT_EQ(TZeltaDateTime::SetTimeZone_Sec(c.Seconds), c.Accepted) << c.Seconds;
    EXPECT_EQ(QVRP.TimeZoneUTC_Sec, c.Accepted ? c.Seconds : 123) << c.Seconds;
  }
  QVRP.TimeZoneUTC_Sec = previous;
}

TEST(DateTimeZone, ClockHasWholeSeconds) {
  uint64_t now = RTC_GetDateTimeStamp_MS();
  // The clock reads whole seconds, so the millisecond part is 0.
  EXPECT_EQ(now % 1000u, 0u);
  EXPECT_GT(now, 1700000000000ull);
  // Setting the clock to 5 ms returns true, yet the next reading is not earlier than the first.
  EXPECT_TRUE(RTC_SetDateTimeStamp_MS(5));
  EXPECT_EQ(RTC_GetDateTimeStamp_MS() / 1000u >= now / 1000u, true);
}

// ---------------------------------------------------------------------------------------------
// Arithmetic

TEST(DateTimeArithmetic, SumsAndDifferences) {
  // With offset 0 the texts read as written.
  QVRP.TimeZoneUTC_Sec = 0;
  TZeltaDateTime early, late;
  ASSERT_TRUE(early.SetDateTime("2024-05-01 08:30:00"));
  ASSERT_TRUE(late.SetDateTime("2024-05-01 10:00:00"));
  // 90 minutes apart: the whole hours truncate to 1 in either order, with minutes 90, seconds 5400
  // and days 0.
  EXPECT_EQ(late.DiffHours(early), 1u);
  EXPECT_EQ(early.DiffHours(late), 1u);
  EXPECT_EQ(late.DiffMinutes(early), 90u);
  EXPECT_EQ(late.DiffSeconds(early), 5400u);
  EXPECT_EQ(late.DiffDays(early), 0u);

  TZeltaDateTime value;
  ASSERT_TRUE(value.SetDateTime("2024-02-28 23:00:00"));
  struct {
    // The Sum member to apply, its amount and the display expected after it.
    bool (TZeltaDateTime::*Sum)(int32_t);
    int32_t Amount;
    const char* Shown;
  } steps[] = {{&TZeltaDateTime::SumHours, 1, "29/02/2024 00:00:00"},
               {&TZeltaDateTime::SumDays, 1, "01/03/2024 00:00:00"},
               {&TZeltaDateTime::SumMinutes, -1, "29/02/2024 23:59:00"},
               {&TZeltaDateTime::SumSeconds, 61, "01/03/2024 00:00:01"},
               {&TZeltaDateTime::SumDays, -366, "01/03/2023 00:00:01"}};
  // The steps run in order on one value. 23:00 on 28 Feb 2024 plus 1 h is the leap day 29 Feb.
  // Minus 366 days from 1 Mar 2024 gives 1 Mar 2023, because the span holds 29 Feb 2024.
  for (const auto& step : steps) {
    ASSERT_TRUE((value.*step.Sum)(step.Amount));
    EXPECT_STREQ(value.GetDataHora(true, true, false), step.Shown);
  }
}

TEST(DateTimeArithmetic, TextParts) {
  QVRP.TimeZoneUTC_Sec = 0;
  TZeltaDateTime value;
  // 13:00 UTC plus 7 milliseconds.
  ASSERT_TRUE(value.SetDateTime(static_cast<uint64_t>(kMay1At13Utc) * 1000u + 7u));
  EXPECT_STREQ(value.GetDataHora(true, false, false), "01/05/2024");
  EXPECT_STREQ(value.GetDataHora(false, true, false), "13:00:00");
  // 7 ms shows as ".7", without leading zeros.
  EXPECT_STREQ(value.GetDataHora(false, true, true), "13:00:00.7");
  // With neither part requested the result is an empty string.
  EXPECT_STREQ(value.GetDataHora(false, false, false), "");
  EXPECT_STREQ(value.GetDataHoraSql(true, false, false), "2024-05-01");
}

TEST(DateTimeArithmetic, UnsignedDivision) {
  uint32_t remainder = 99;
  // 17 / 5 is 3, and the remainder 2 comes back through the pointer.
  EXPECT_EQ(TZeltaDateTime::DivisaoSemSinal(17, 5, &remainder), 3u);
  EXPECT_EQ(remainder, 2u);
  // 4294967295 ends in 5, so its remainder by 10 is 5.
  EXPECT_EQ(TZeltaDateTime::RestoSemSinal(0xFFFFFFFFu, 10), 5u);
  // Division or remainder by zero returns 0.
  EXPECT_EQ(TZeltaDateTime::DivisaoSemSinal(7, 0, &remainder), 0u);
  EXPECT_EQ(TZeltaDateTime::RestoSemSinal(7, 0), 0u);
}

// ---------------------------------------------------------------------------------------------
// Stopwatch

TEST(TimeOut, StartsAndMeasures) {
  TZeltaTimeOut timer;
  // A new timer counts as started only after SetStart.
  EXPECT_FALSE(timer.HasStarted());
  timer.SetStart();
  EXPECT_TRUE(timer.HasStarted());
  // 60000 ms have not passed right after the start.
  EXPECT_FALSE(timer.Overflow(60000));
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  EXPECT_GE(timer.WhatTimeMS(), 120u);
  // After sleeping at least 120 ms, 100 ms have passed and the pair (0, 100) is reached, (60, 0)
  // is not, and fewer than 60 s have elapsed.
  EXPECT_TRUE(timer.Overflow(100));
  EXPECT_TRUE(timer.Overflow(0, 100));
  EXPECT_FALSE(timer.Overflow(60, 0));
  EXPECT_LT(timer.WhatTimeSEC(), 60u);
}

TEST(TimeOut, GivenStart) {
  TZeltaTimeOut timer;
  // The start is set 5500 ms in the past, so at least 5500 ms and 5 s have elapsed.
  timer.SetStart(TZeltaTimeOut::NowMS() - 5500);
  EXPECT_GE(timer.WhatTimeMS(), 5500u);
  EXPECT_GE(timer.WhatTimeSEC(), 5u);
  // The pair (5, 500) is reached at 5500 ms elapsed.
  EXPECT_TRUE(timer.Overflow(5, 500));
}

TEST(TimeOut, FormattedElapsedTime) {
  struct {
    uint64_t ElapsedMS;
    bool Days, Hours, Minutes, Seconds, Milliseconds;
    const char* Expected;
  } cases[] = {
      {3725500, false, true, true, true, false, "1:2:5"},
      {3725500, false, false, true, true, false, "62:5"},
      {3725500, false, false, true, true, true, "62:5.500"},
      {3725500, false, false, false, false, true, "3725500"},
      {90061001, true, true, true, true, true, "1-1:1:1.1"},
      {90061001, false, true, false, false, false, "25"},
      {0, false, false, false, false, false, ""},
  };
  // 3725500 ms is 1 h 2 min 5 s 500 ms. Without hours the minutes carry them as 62, and
  // milliseconds alone give the whole count. 90061001 ms is 1 day 1 h 1 min 1 s 1 ms, shown with
  // "-" after the days, and hours alone from it give 25.
  for (const auto& c : cases) {
    TZeltaMemory output;
    // The buffer starts with "old", which each call must replace.
    output.Add("old");
    ASSERT_TRUE(TZeltaTimeOut::FormatElapsed(c.ElapsedMS, &output, c.Days, c.Hours, c.Minutes, c.Seconds,
                                             c.Milliseconds));
    EXPECT_EQ(std::string(output.Text(), output.Count()), c.Expected) << c.ElapsedMS;
  }
  TZeltaTimeOut timer;
  // The start is 3725500 ms back. The seconds may move on before the check, so only the "1:2:"
  // prefix is compared.
  timer.SetStart(TZeltaTimeOut::NowMS() - 3725500);
  TZeltaMemory output;
  ASSERT_TRUE(timer.GetFormatedTime(&output, false, true, true, true, false));
  EXPECT_EQ(std::string(output.Text(), output.Count()).rfind("1:2:", 0), 0u);
  // A null output is refused.
  EXPECT_FALSE(timer.GetFormatedTime(nullptr, false, true, true, true, false));
}

}  // namespace
