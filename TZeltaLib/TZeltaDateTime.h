// Calendar date and time on a seconds stamp, shown in the configured local time: the fixed UTC
// offset QVRP.TimeZoneUTC_Sec, never the machine's time zone. Also the system clock and the
// functions that set the offset.
#pragma once

#include <cstdint>

class TZeltaMemory;

// Seconds since 1970-01-01 00:00 (with the UTC offset added when the owning value uses the time
// zone) and its whole minute, hour and day totals.
struct TZeltaTimeStamp {
  uint32_t Seconds;
  uint32_t Minutes;
  uint32_t Hours;
  uint32_t Days;
  uint16_t Milliseconds;
};

// Low byte: time format; second byte: date format; 0 lets SetDateTime detect both.
typedef uint32_t TDateTimeFormatStr;
enum : TDateTimeFormatStr {
  DTF_DETECT = 0,
  DTF_TIME_HMS = 0x01,          // hours, minutes, seconds
  DTF_TIME_HMS_MS = 0x02,       // the same followed by milliseconds
  DTF_TIME_HMS_FRACTION = 0x08, // the same followed by a longer fraction
  DTF_DATE_YMD = 0x100,
  DTF_DATE_DMY = 0x200,
  DTF_DATE_DMY_ALT = 0x300,
  DTF_DATE_YMD_ALT = 0x400,
};

// Calendar fields in the Windows system-time layout.
struct TZeltaSystemTime {
  uint16_t wYear;
  uint16_t wMonth;
  uint16_t wDayOfWeek;
  uint16_t wDay;
  uint16_t wHour;
  uint16_t wMinute;
  uint16_t wSecond;
  uint16_t wMilliseconds;
};

// Windows file time (100 ns units since 1601); not supported as a source.
struct TZeltaFileTime {
  uint32_t dwLowDateTime;
  uint32_t dwHighDateTime;
};

// The system clock in milliseconds since 1970, whole-second resolution.
uint64_t RTC_GetDateTimeStamp_MS();
// The emulated clock is never used: only logs and returns true.
bool RTC_SetDateTimeStamp_MS(uint64_t milliseconds);

class TZeltaDateTime {
 public:
  TZeltaDateTime();

  // The configured UTC offset (QVRP.TimeZoneUTC_Sec): -43200..50400 s or -12..14 h, else refused.
  static bool SetTimeZone_Sec(int32_t seconds);
  static bool SetTimeZone_Hour(int32_t hours);

  bool Update_FromRTC();
  bool SetDateTime(uint64_t milliseconds);
  bool SetDateTime(const TZeltaTimeStamp* stamp);
  // Calendar fields are local time of the configured offset.
  bool SetDateTime(const TZeltaSystemTime* systemTime);
  bool SetDateTime(const TZeltaFileTime* fileTime);
  // A date and time text ("2024-05-01 10:00:00", "01/05/2024 10:00:00", "2024-05-01T10:00:00.123Z", ...)
  // in local time of the configured offset.
  bool SetDateTime(const char* text, TDateTimeFormatStr format = DTF_DETECT);
  bool SetDateTime(const TZeltaMemory* text, TDateTimeFormatStr format = DTF_DETECT);

  // "dd/mm/yyyy hh:mm:ss.ms" parts as asked, in one static buffer shared by all values.
  const char* GetDataHora(bool date, bool time, bool milliseconds);
  // The same with the date as "yyyy-mm-dd", in its own static buffer.
  const char* GetDataHoraSql(bool date, bool time, bool milliseconds);

  bool SumSeconds(int32_t amount);
  bool SumMinutes(int32_t amount);
  bool SumHours(int32_t amount);
  bool SumDays(int32_t amount);

  uint32_t DiffSeconds(const TZeltaDateTime& other) const;
  uint32_t DiffMinutes(const TZeltaDateTime& other) const;
  uint32_t DiffHours(const TZeltaDateTime& other) const;
  uint32_t DiffDays(const TZeltaDateTime& other) const;

  // Unsigned division and remainder (0 for a zero divisor).
  static uint32_t DivisaoSemSinal(uint32_t a, uint32_t b, uint32_t* remainder);
  static uint32_t RestoSemSinal(uint32_t a, uint32_t b);

  TZeltaTimeStamp TimeStamp;
  uint8_t UseTimeZone;
  uint16_t Year;
  uint16_t Month;
  uint8_t Day;
  int8_t DayOfWeek;
  uint8_t Hour;
  uint8_t Minute;
  uint8_t Second;
  uint16_t Milliseconds;

 private:
  // Sets the stamp's seconds and milliseconds, then its totals and the calendar fields.
  void ApplySeconds(uint32_t seconds, uint16_t milliseconds);
  // Calendar fields from the stamp's totals as they stand.
  void ApplyCalendar();
  // Local calendar fields of the configured offset into the stamp; false when out of range.
  bool ApplyLocalFields(int year, int month, int day, int hour, int minute, int second);
  bool ParseText(const char* text, uint64_t length, TDateTimeFormatStr format);
};
