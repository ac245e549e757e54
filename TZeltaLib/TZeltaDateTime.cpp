// TZeltaDateTime: the clock, the UTC offset, setting a value (clock, stamp, fields, text) and
// reading it back as text or differences.
//
// Local time is the configured offset: wall-clock fields convert with timegm and the offset, so
// the same text gives the same instant whatever the machine's TZ.
#include "TZeltaDateTime.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaRotPadroes.h"

namespace {

enum : int32_t { HOUR_INSECOND = 3600, TIMEZONE_MIN_SEC = -43200, TIMEZONE_MAX_SEC = 50400 };

char dataHoraText[30];
char dataHoraSqlText[30];

// Gregorian date of a day number counted from 1970-01-01.
void CivilFromDays(int64_t days, int* year, int* month, int* day) {
  days += 719468;
  int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  int64_t dayOfEra = days - era * 146097;
  int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  *day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  *month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  *year = static_cast<int>(yearOfEra + era * 400 + (*month <= 2 ? 1 : 0));
}

// Removes every listed character from the text.
std::string Without(const std::string& text, const char* characters) {
  std::string kept;
  for (char c : text)
    if (!strchr(characters, c)) kept += c;
  return kept;
}

const char* DataHora(char* buffer, size_t size, const TZeltaDateTime& value, bool sqlDate, bool date, bool time,
                     bool milliseconds) {
  size_t used = 0;
  buffer[0] = '\0';
  if (date) {
    used += sqlDate ? snprintf(buffer + used, size - used, "%04d-%02d-%02d", value.Year, value.Month, value.Day)
                    : snprintf(buffer + used, size - used, "%02d/%02d/%04d", value.Day, value.Month, value.Year);
  }
  if (date && time && used < size) used += snprintf(buffer + used, size - used, " ");
  if (time && used < size)
    used += snprintf(buffer + used, size - used, "%02d:%02d:%02d", value.Hour, value.Minute, value.Second);
  if (milliseconds && used < size) snprintf(buffer + used, size - used, ".%d", value.Milliseconds);
  return buffer;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Clock and time zone

uint64_t RTC_GetDateTimeStamp_MS() { return static_cast<uint64_t>(time(nullptr)) * 1000u; }

bool RTC_SetDateTimeStamp_MS(uint64_t milliseconds) {
  ZLOG(ZLVL_WARN, "Usando relogio do sistema, UseZeltaEmulateRTC=[%d]\n", QVRP.UseZeltaEmulateRTC);
  return true;
}

bool TZeltaDateTime::SetTimeZone_Sec(int32_t seconds) {
  ZLOG(ZLVL_TRACE_SMALL, "<%s NewTimeZoneUTC_Sec=[%d] HOUR_INSECOND=[%d]>\n", __func__, seconds,
       static_cast<int>(HOUR_INSECOND));
  if (seconds < TIMEZONE_MIN_SEC || seconds > TIMEZONE_MAX_SEC) return false;
  QVRP.TimeZoneUTC_Sec = seconds;
  ZLOG(ZLVL_INFO, "Seted TimeZone TimeZoneUTC_Sec=[%d]\n", QVRP.TimeZoneUTC_Sec);
  return true;
}

bool TZeltaDateTime::SetTimeZone_Hour(int32_t hours) {
  ZLOG(ZLVL_TRACE_SMALL, "<%s NewTimeZoneUTC_Hour=[%d]>\n", __func__, hours);
  if (hours < -12 || hours > 14) return false;
  return SetTimeZone_Sec(hours * HOUR_INSECOND);
}

// ---------------------------------------------------------------------------------------------
// Setting a value

TZeltaDateTime::TZeltaDateTime()
    : TimeStamp{},
      UseTimeZone(1),
      Year(0),
      Month(0),
      Day(0),
      DayOfWeek(0),
      Hour(0),
      Minute(0),
      Second(0),
      Milliseconds(0) {}

void TZeltaDateTime::ApplySeconds(uint32_t seconds, uint16_t milliseconds) {
  TimeStamp.Seconds = seconds;
  TimeStamp.Minutes = seconds / 60;
  TimeStamp.Hours = seconds / 3600;
  TimeStamp.Days = seconds / 86400;
  TimeStamp.Milliseconds = milliseconds;
  ApplyCalendar();
}

void TZeltaDateTime::ApplyCalendar() {
  int year, month, day;
  CivilFromDays(TimeStamp.Days, &year, &month, &day);
  Year = static_cast<uint16_t>(year);
  Month = static_cast<uint16_t>(month);
  Day = static_cast<uint8_t>(day);
  DayOfWeek = static_cast<int8_t>((TimeStamp.Seconds / 86400 + 4) % 7);
  Hour = static_cast<uint8_t>(TimeStamp.Hours % 24);
  Minute = static_cast<uint8_t>(TimeStamp.Minutes % 60);
  Second = static_cast<uint8_t>(TimeStamp.Seconds % 60);
  Milliseconds = TimeStamp.Milliseconds;
}

bool TZeltaDateTime::ApplyLocalFields(int year, int month, int day, int hour, int minute, int second) {
  struct tm fields = {};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  // Wall-clock fields read as UTC give the instant plus the offset: the value's own seconds when
  // it uses the time zone, the instant itself after taking the offset off.
  int64_t seconds = static_cast<int64_t>(timegm(&fields));
  if (!UseTimeZone) seconds -= QVRP.TimeZoneUTC_Sec;
  if (seconds < 0 || seconds > static_cast<int64_t>(UINT32_MAX)) {
    ZLOG(ZLVL_ERROR, "Data fora do intervalo, %04d-%02d-%02d %02d:%02d:%02d\n", year, month, day, hour, minute,
         second);
    return false;
  }
  ApplySeconds(static_cast<uint32_t>(seconds), 0);
  return true;
}

bool TZeltaDateTime::Update_FromRTC() { return SetDateTime(RTC_GetDateTimeStamp_MS()); }

bool TZeltaDateTime::SetDateTime(uint64_t milliseconds) {
  uint32_t seconds = static_cast<uint32_t>(milliseconds / 1000u);
  if (UseTimeZone) seconds += static_cast<uint32_t>(QVRP.TimeZoneUTC_Sec);
  ApplySeconds(seconds, static_cast<uint16_t>(milliseconds % 1000u));
  return true;
}

bool TZeltaDateTime::SetDateTime(const TZeltaTimeStamp* stamp) {
  if (!stamp) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, ZeltaTimeStamp=[%p]\n", static_cast<const void*>(stamp));
    return false;
  }
  if (stamp != &TimeStamp) TimeStamp = *stamp;
  ApplyCalendar();
  return true;
}

bool TZeltaDateTime::SetDateTime(const TZeltaSystemTime* systemTime) {
  if (!systemTime) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, sysTime=[%p]\n", static_cast<const void*>(systemTime));
    return false;
  }
  return ApplyLocalFields(systemTime->wYear, systemTime->wMonth, systemTime->wDay, systemTime->wHour,
                          systemTime->wMinute, systemTime->wSecond);
}

bool TZeltaDateTime::SetDateTime(const TZeltaFileTime* fileTime) {
  ZLOG(ZLVL_ERROR, "Implementar Rotain '%s'\n", __func__);
  return false;
}

bool TZeltaDateTime::SetDateTime(const char* text, TDateTimeFormatStr format) {
  if (!text) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, NewDataTime=[%p]\n", static_cast<const void*>(text));
    return false;
  }
  return ParseText(text, strlen(text), format);
}

bool TZeltaDateTime::SetDateTime(const TZeltaMemory* text, TDateTimeFormatStr format) {
  if (!text) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, NewDataTime=[%p]\n", static_cast<const void*>(text));
    return false;
  }
  return ParseText(text->Text(), strnlen(text->Text(), text->Count()), format);
}

// ---------------------------------------------------------------------------------------------
// Reading a date and time text

namespace {

// The time and the date part of a text, as written and with their separators removed.
struct TextParts {
  bool HasTime = false;
  bool HasDate = false;
  std::string Time, Date;
  std::string TimeDigits, DateDigits;
};

struct TimeFields {
  int Hour, Minute, Second, Milliseconds;
};

struct DateFields {
  int Year, Month, Day;
};

// Splits at the first blank, else at "T"; a part with ":" is the time, else one with "-" or "/"
// is the date (the first of each counts).
TextParts SplitParts(const std::string& whole) {
  size_t blank = whole.find(' ');
  size_t letterT = whole.find('T');
  ZLOG(ZLVL_DETAIL, "DivisorEspace=[%d] DivisorT=[%d]\n", blank == std::string::npos ? -1 : static_cast<int>(blank),
       letterT == std::string::npos ? -1 : static_cast<int>(letterT));
  size_t split = blank != std::string::npos ? blank : letterT;
  std::string pieces[2];
  int pieceCount = 1;
  if (split == std::string::npos) {
    pieces[0] = whole;
  } else {
    pieces[0] = whole.substr(0, split);
    pieces[1] = whole.substr(split + 1);
    pieceCount = 2;
  }
  TextParts parts;
  for (int i = 0; i < pieceCount; ++i) {
    if (pieces[i].find(':') != std::string::npos) {
      if (!parts.HasTime) parts.Time = pieces[i];
      parts.HasTime = true;
    } else if (pieces[i].find_first_of("-/") != std::string::npos) {
      if (!parts.HasDate) parts.Date = pieces[i];
      parts.HasDate = true;
    }
  }
  ZLOG(ZLVL_DETAIL, "BuffHora=[%d][%p] BuffData=[%d][%p]\n", static_cast<int>(parts.Time.size()),
       parts.HasTime ? static_cast<const void*>(parts.Time.c_str()) : nullptr, static_cast<int>(parts.Date.size()),
       parts.HasDate ? static_cast<const void*>(parts.Date.c_str()) : nullptr);
  parts.TimeDigits = Without(parts.Time, ":.");
  parts.DateDigits = Without(parts.Date, "-/");
  return parts;
}

void LogUnknownTime(const TextParts& parts) {
  ZLOG(ZLVL_ERROR, "Não foi possivel detectar formato da HORA, BuffHora=[%d][%s]\n",
       static_cast<int>(parts.Time.size()), parts.Time.c_str());
}

void LogUnknownDate(const TextParts& parts) {
  ZLOG(ZLVL_ERROR, "Não foi possivel detectar formato da DATA, BuffData=[%d][%s]\n",
       static_cast<int>(parts.Date.size()), parts.Date.c_str());
}

// The time format by the count of digits: 6 (hhmmss), 7 to 9 (milliseconds follow), 10 to 12 (a
// longer fraction follows); 0 for any other count.
uint32_t DetectTimeFormat(const TextParts& parts) {
  const size_t n = parts.TimeDigits.size();
  if (n == 6) return DTF_TIME_HMS;
  if (n >= 7 && n <= 9) return DTF_TIME_HMS_MS;
  if (n >= 10 && n <= 12) return DTF_TIME_HMS_FRACTION;
  LogUnknownTime(parts);
  return 0;
}

// The date format of a 10-character date by where its first separator stands: "dd-" or "yyyy-";
// 0 for anything else.
uint32_t DetectDateFormat(const TextParts& parts) {
  const std::string& date = parts.Date;
  if (date.size() != 10) {
    LogUnknownDate(parts);
    return 0;
  }
  if (date[2] == '-' || date[2] == '/') return DTF_DATE_DMY;
  if (date[4] == '-' || date[4] == '/') return DTF_DATE_YMD;
  ZLOG(ZLVL_ERROR, "Não foi possivel detectar encontrar o espaçador na DATA, BuffData=[%d][%s]\n",
       static_cast<int>(date.size()), date.c_str());
  return 0;
}

// The formats of the parts the text has, the time first; false when one cannot be told.
bool DetectFormats(const TextParts& parts, uint32_t* timeFormat, uint32_t* dateFormat) {
  if (parts.HasTime && (*timeFormat = DetectTimeFormat(parts)) == 0) return false;
  if (parts.HasDate && (*dateFormat = DetectDateFormat(parts)) == 0) return false;
  return true;
}

// Hours, minutes and seconds from the first six digits, then milliseconds from at most the next
// three; false for an unknown format or fewer than six digits.
bool ReadTime(const TextParts& parts, uint32_t format, TimeFields* time) {
  bool known = format == DTF_TIME_HMS || format == DTF_TIME_HMS_MS || format == DTF_TIME_HMS_FRACTION;
  if (!known || parts.TimeDigits.size() < 6) {
    LogUnknownTime(parts);
    return false;
  }
  const char* digits = parts.TimeDigits.c_str();
  time->Hour = QVRP.ToInt(digits, 2);
  time->Minute = QVRP.ToInt(digits + 2, 2);
  time->Second = QVRP.ToInt(digits + 4, 2);
  if (format != DTF_TIME_HMS) {
    ZLOG(ZLVL_DETAIL, "wMilliseconds, BuffPosAtual=[%s]\n", digits + 6);
    time->Milliseconds = QVRP.ToInt(digits + 6, 3);  // read only up to the end of the text
  }
  return true;
}

// Day, month and year in the order of the format; false for an unknown format or fewer than eight
// digits.
bool ReadDate(const TextParts& parts, uint32_t format, DateFields* date) {
  bool dayFirst = format == DTF_DATE_DMY || format == DTF_DATE_DMY_ALT;
  bool yearFirst = format == DTF_DATE_YMD || format == DTF_DATE_YMD_ALT;
  if ((!dayFirst && !yearFirst) || parts.DateDigits.size() < 8) {
    LogUnknownDate(parts);
    return false;
  }
  const char* digits = parts.DateDigits.c_str();
  if (dayFirst) {
    date->Day = QVRP.ToInt(digits, 2);
    date->Month = QVRP.ToInt(digits + 2, 2);
    date->Year = QVRP.ToInt(digits + 4, 4);
  } else {
    date->Year = QVRP.ToInt(digits, 4);
    date->Month = QVRP.ToInt(digits + 4, 2);
    date->Day = QVRP.ToInt(digits + 6, 2);
  }
  return true;
}

// Today's date in the configured local time.
DateFields Today() {
  TZeltaDateTime today;
  today.Update_FromRTC();
  return DateFields{today.Year, today.Month, today.Day};
}

void LogFields(const DateFields& date, const TimeFields& time) {
  ZLOG(ZLVL_DETAIL, "sysTime.wDay.........:[%02d]\n", date.Day);
  ZLOG(ZLVL_DETAIL, "sysTime.wMonth.......:[%02d]\n", date.Month);
  ZLOG(ZLVL_DETAIL, "sysTime.wYear........:[%02d]\n", date.Year);
  ZLOG(ZLVL_DETAIL, "sysTime.wHour........:[%02d]\n", time.Hour);
  ZLOG(ZLVL_DETAIL, "sysTime.wMinute......:[%02d]\n", time.Minute);
  ZLOG(ZLVL_DETAIL, "sysTime.wSecond......:[%02d]\n", time.Second);
  ZLOG(ZLVL_DETAIL, "sysTime.wMilliseconds:[%02d]\n", time.Milliseconds);
}

}  // namespace

// Text rules: a part with ":" is the time, else a part with "-" or "/" is the date; the parts
// are split at the first blank, else at "T". Lengths are those of the parts after their
// separators are removed, and only characters that exist are read: a time needs 6 digits
// (hhmmss), a date 8; a part too short for its format is refused.
bool TZeltaDateTime::ParseText(const char* text, uint64_t length, TDateTimeFormatStr format) {
  ZTRACE();
  std::string whole(text, length);
  ZLOG(ZLVL_DETAIL, "NewDataTime=[%s]\n", whole.c_str());
  if (whole.find_first_of(":-/") == std::string::npos) return false;
  const TextParts parts = SplitParts(whole);
  if (!parts.HasTime && !parts.HasDate) return false;

  uint32_t timeFormat = format & 0xFF;
  uint32_t dateFormat = format & 0xFF00;
  if (format == DTF_DETECT && !DetectFormats(parts, &timeFormat, &dateFormat)) return false;
  ZLOG(ZLVL_DETAIL, "FormatTime=[0x%X] BuffHora=[%d][%s] / FormatData=[0x%X] BuffData=[%d][%s]\n", timeFormat,
       static_cast<int>(parts.Time.size()), parts.Time.c_str(), dateFormat, static_cast<int>(parts.Date.size()),
       parts.Date.c_str());

  // A given format without a time format leaves the time at 0.
  TimeFields time = {};
  const bool timeRead = parts.HasTime && timeFormat != 0;
  if (timeRead && !ReadTime(parts, timeFormat, &time)) return false;
  const bool dateRead = parts.HasDate && dateFormat != 0;
  if (!timeRead && !dateRead) return false;
  DateFields date = {};
  if (dateRead) {
    if (!ReadDate(parts, dateFormat, &date)) return false;
  } else {
    date = Today();  // a time alone is of today, in the configured local time
  }

  LogFields(date, time);
  return ApplyLocalFields(date.Year, date.Month, date.Day, time.Hour, time.Minute, time.Second);
}

// ---------------------------------------------------------------------------------------------
// Reading and arithmetic

const char* TZeltaDateTime::GetDataHora(bool date, bool time, bool milliseconds) {
  return DataHora(dataHoraText, sizeof(dataHoraText), *this, false, date, time, milliseconds);
}

const char* TZeltaDateTime::GetDataHoraSql(bool date, bool time, bool milliseconds) {
  return DataHora(dataHoraSqlText, sizeof(dataHoraSqlText), *this, true, date, time, milliseconds);
}

bool TZeltaDateTime::SumSeconds(int32_t amount) {
  ApplySeconds(TimeStamp.Seconds + static_cast<uint32_t>(amount), TimeStamp.Milliseconds);
  return true;
}

// Products taken modulo 2^32 like the seconds themselves.
bool TZeltaDateTime::SumMinutes(int32_t amount) {
  return SumSeconds(static_cast<int32_t>(static_cast<uint32_t>(amount) * 60u));
}

bool TZeltaDateTime::SumHours(int32_t amount) {
  return SumSeconds(static_cast<int32_t>(static_cast<uint32_t>(amount) * 3600u));
}

bool TZeltaDateTime::SumDays(int32_t amount) {
  return SumSeconds(static_cast<int32_t>(static_cast<uint32_t>(amount) * 86400u));
}

uint32_t TZeltaDateTime::DiffSeconds(const TZeltaDateTime& other) const {
  uint32_t a = TimeStamp.Seconds, b = other.TimeStamp.Seconds;
  return a > b ? a - b : b - a;
}

uint32_t TZeltaDateTime::DiffMinutes(const TZeltaDateTime& other) const { return DiffSeconds(other) / 60u; }
uint32_t TZeltaDateTime::DiffHours(const TZeltaDateTime& other) const { return DiffSeconds(other) / 3600u; }
uint32_t TZeltaDateTime::DiffDays(const TZeltaDateTime& other) const { return DiffSeconds(other) / 86400u; }

uint32_t TZeltaDateTime::DivisaoSemSinal(uint32_t a, uint32_t b, uint32_t* remainder) {
  if (b == 0) {
    if (remainder) *remainder = 0;
    return 0;
  }
  if (remainder) *remainder = a % b;
  return a / b;
}

uint32_t TZeltaDateTime::RestoSemSinal(uint32_t a, uint32_t b) { return b == 0 ? 0 : a % b; }
