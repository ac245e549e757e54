// One sink of the debug log: configuration, the line writer (header, indentation, text) and
// the raw outputs (file, standard output, memory buffer; the serial port never opens here).
#include "TZeltaDebugConfig.h"

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <string>

#include "TZeltaDebug.h"
#include "TZeltaMemory.h"
#include "TZeltaRotPadroes.h"

namespace {

// The log file's descriptor for the crash handler: read there without locks.
std::atomic<int> crashLogDescriptor{-1};

const char* KindTag(_TLogLevel level) {
  switch (level >> 28) {
    case 0x1: return "[DBERRO]";
    case 0x2: return "[DBINFO]";
    case 0x4: return "[DBWARN]";
    case 0x8: return "[DBHEAD]";
    default: return "[UNDEFI]";
  }
}

// Colour sequence for a terminal on the serial port.
const char* SerialColour(_TLogLevel level) {
  switch (level >> 28) {
    case 0x1: return "\x1b[0;31m";
    case 0x2: return "\x1b[0;32m";
    case 0x4: return "\x1b[0;33m";
    case 0x8: return "\x1b[0;35m";
    default: return "\x1b[0m";
  }
}

// The file-name part of a source path. Done here rather than through the record's path routines,
// which log themselves and would re-enter the log from inside a line.
const char* FileNamePart(const char* path) {
  if (path == nullptr) return "";
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// Wall-clock fields with the configured UTC offset applied, whole seconds.
bool ClockFields(struct tm* fields) {
  time_t now = time(nullptr);
  if (now == static_cast<time_t>(-1)) return false;
  now += QVRP.TimeZoneUTC_Sec;
  return gmtime_r(&now, fields) != nullptr;
}

void AppendFormat(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendFormat(std::string& out, const char* format, ...) {
  char piece[64];
  va_list arguments;
  va_start(arguments, format);
  int written = vsnprintf(piece, sizeof(piece), format, arguments);
  va_end(arguments);
  if (written > 0) out.append(piece, static_cast<size_t>(written) < sizeof(piece) ? written : sizeof(piece) - 1);
}

}  // namespace

int TZeltaDebug_CrashLogDescriptor() { return crashLogDescriptor.load(); }

// ---- log file ----

bool TZeltaDebugLogFile::Open(const char* path) {
  Close();
  if (path == nullptr || *path == '\0') return false;
  int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  Stream = fdopen(fd, "ab");
  if (Stream == nullptr) {
    close(fd);
    return false;
  }
  return true;
}

bool TZeltaDebugLogFile::Write(const void* data, uint64_t length) {
  if (Stream == nullptr) return false;
  return fwrite(data, 1, length, Stream) == length;
}

bool TZeltaDebugLogFile::Flush() { return Stream != nullptr && fflush(Stream) == 0; }

void TZeltaDebugLogFile::Close() {
  if (Stream == nullptr) return;
  int fd = fileno(Stream);
  int expected = fd;
  crashLogDescriptor.compare_exchange_strong(expected, -1);
  fclose(Stream);
  Stream = nullptr;
}

// ---- sink ----

TZeltaDebugConfig::TZeltaDebugConfig() : Active(0), Depth(0), Counter(0), Setting{}, Memory(nullptr) {}

TZeltaDebugConfig::~TZeltaDebugConfig() { Close(); }

bool TZeltaDebugConfig::Configure(const _TLogSetting& setting) {
  TZeltaMutexGuard guard(Mutex);
  Close();
  Setting = _TLogSetting{};
  if (static_cast<uint32_t>(setting.Level) == 0) return true;
  switch (setting.TypeOut) {
    case LOG_OUT_FILE:
      if (File.Open(setting.FilePath)) {
        Active = 1;
        int expected = -1;
        crashLogDescriptor.compare_exchange_strong(expected, File.Descriptor());
      }
      break;
    case LOG_OUT_SERIAL:
      break;  // no serial port on this platform
    case LOG_OUT_STDOUT:
      Active = 1;
      break;
    case LOG_OUT_MEMORY:
      Memory = setting.Memory;
      Active = Memory != nullptr;
      break;
    default:
      return false;
  }
  if (Active) Setting = setting;
  return true;
}

bool TZeltaDebugConfig::CheckLvl(_TLogLevel level) const {
  return (Active || TZeltaDebug_IsSyslogLevel(level)) && TZeltaDebug_ChannelsMatch(Setting.Level, level);
}

void TZeltaDebugConfig::Close() {
  TZeltaMutexGuard guard(Mutex);
  File.Close();
  Memory = nullptr;
  Active = 0;
}

bool TZeltaDebugConfig::Write(const void* data, uint64_t length) {
  TZeltaMutexGuard guard(Mutex);
  if (!Active) return false;
  switch (Setting.TypeOut) {
    case LOG_OUT_FILE:
      if (!File.Write(data, length)) return false;
      return !Setting.Flush || File.Flush();
    case LOG_OUT_STDOUT:
      fwrite(data, 1, length, stdout);
      if (Setting.Flush) fflush(stdout);
      return true;
    case LOG_OUT_MEMORY:
      return Memory != nullptr && Memory->Add(data, length);
    default:
      return false;
  }
}

bool TZeltaDebugConfig::Fail() {
  Close();
  return false;
}

bool TZeltaDebugConfig::WriteHeader(_TLogLevel level, const char* sourceFile, const char* funcName, int line) {
  const uint32_t head = Setting.HeadInfo;
  std::string header;
  if (head & LOG_HEAD_COUNTER) AppendFormat(header, "[C%06u]", Counter++);
  if (head & LOG_HEAD_IDS)
    AppendFormat(header, "[TID_%04X][PID_%04X]", static_cast<uint32_t>(gettid()), static_cast<uint32_t>(getpid()));
  struct tm fields;
  if ((head & LOG_HEAD_TIME) && ClockFields(&fields))
    AppendFormat(header, "[%04d%02d%02d_%02d%02d%02d.%04d]", fields.tm_year + 1900, fields.tm_mon + 1,
                 fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec, 0);
  if (head & LOG_HEAD_KIND) header += KindTag(level);
  if (head & LOG_HEAD_FILE) header.append("[").append(FileNamePart(sourceFile)).append("]");
  if (head & LOG_HEAD_FUNC) header.append("[").append(funcName ? funcName : "").append("]");
  if (head & LOG_HEAD_LINE) AppendFormat(header, "[%d]", line);
  if (header.empty()) return true;
  header += ":";
  return Write(header.data(), header.size());
}

bool TZeltaDebugConfig::Write(_TLogLevel level, const char* sourceFile, const char* funcName, int line,
                              const char* text, uint64_t length) {
  TZeltaMutexGuard guard(Mutex);
  if (TZeltaDebug_IsSyslogLevel(level)) {
    QVRP.Syslog(level, text ? text : "");
    return true;
  }
  if (!Active) {
    Close();
    return true;
  }
  // An empty text would leave a header or indentation without a line end: nothing is written.
  if (text == nullptr || length == 0) return true;

  const bool trace = TZeltaDebug_IsTraceLevel(level);
  const bool closing = length >= 2 && text[0] == '<' && text[1] == '/';
  // Only an entry line ("<name ...>") opens a level: a trace line that names no function would
  // otherwise indent everything after it for good.
  const bool opening = !closing && text[0] == '<';
  const bool serial = Setting.TypeOut == LOG_OUT_SERIAL;

  if (serial) {
    const char* colour = SerialColour(level);
    if (!Write(colour, strlen(colour))) return Fail();
  }
  if (Setting.HeadInfo != 0 && !WriteHeader(level, sourceFile, funcName, line)) return Fail();
  if (trace && closing && Depth > 0) --Depth;
  if (Depth > 0) {
    std::string indent(static_cast<size_t>(Depth < LOG_MAX_DEPTH ? Depth : LOG_MAX_DEPTH) * 2, ' ');
    if (!Write(indent.data(), indent.size())) return Fail();
  }
  if (trace && !Write(" ", 1)) return Fail();
  if (!Write(text, length)) return Fail();
  if (serial) {
    const bool hasLF = memchr(text, '\n', length) != nullptr;
    const bool hasCR = memchr(text, '\r', length) != nullptr;
    if (hasLF && !hasCR && !Write("\r", 1)) return Fail();
    if (hasCR && !hasLF && !Write("\n", 1)) return Fail();
  }
  if (trace && opening && Depth < LOG_MAX_DEPTH) ++Depth;
  return true;
}
