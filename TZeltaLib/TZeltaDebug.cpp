// The debug log object and its entry points: level check, formatting, fan-out to the sinks in
// list order, and the hex and text dumps.
#include "TZeltaDebug.h"

#include <atomic>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "TZeltaRotPadroes.h"

// Each entry point reads this pointer once into a local, so one call works with the same log
// object from start to end.
TZeltaDebug* _QVDEBUG = nullptr;

namespace {
// A hex row holds 16 bytes; a text row holds at most 255 characters before it is split.
enum : uint32_t { DUMP_HEX_BYTES_PER_LINE = 16, DUMP_ASC_LINE_MAX = 255 };

// Changes whenever the sinks change: a depth mark of other sinks is not applied to these. Never 0.
std::atomic<uint32_t> sinkGeneration{1};

// fetch_add returns the old value, so the new value is that plus one; when it wraps to 0 (old
// 0xFFFFFFFF) it is bumped again to 1, keeping 0 free as the "no mark" value that
// TZeltaDebug_RestoreDepth ignores.
void NextSinkGeneration() {
  if (sinkGeneration.fetch_add(1) + 1 == 0) sinkGeneration.fetch_add(1);
}
}

namespace {

// One formatted line to the sinks. A sink may allocate (its line header): whatever it throws is
// caught by the callers below, so that a log call never throws into code that cannot take it
// (C callbacks, destructors, the PKCS#11 entry points).
bool WriteFormatted(TZeltaDebug* debug, _TLogLevel level, const char* sourceFile, const char* funcName, int line,
                    const char* format, va_list arguments) {
  // The dump functions already hold this mutex when they call showDEBUG, so here the same thread
  // locks it a second time.
  TZeltaMutexGuard outer(debug->OuterMutex);
  // The level is checked before formatting, so nothing is formatted when no sink takes the level.
  if (!debug->CheckLvl(level)) return false;
  std::unique_ptr<char, decltype(&free)> text(nullptr, free);
  uint64_t length = 0;
  // A null or empty format gives an empty text of length 0, which a sink writes nothing for,
  // except that the two system-log levels still reach the system log.
  if (format != nullptr && *format != '\0') {
    text.reset(QVRP.FormatStr(format, arguments));
    if (text == nullptr) return false;
    length = strlen(text.get());
  }
  // The result is that of the last sink that took the level.
  return debug->Write(level, sourceFile, funcName, line, text ? text.get() : "", length);
}

}  // namespace

bool showDEBUG(_TLogLevel level, const char* sourceFile, const char* funcName, int line, const char* format,
               ...) noexcept {
  TZeltaDebug* debug = _QVDEBUG;
  if (debug == nullptr) return false;
  bool result = false;
  va_list arguments;
  va_start(arguments, format);
  // va_end runs after the try block, on both the normal and the caught path.
  try {
    result = WriteFormatted(debug, level, sourceFile, funcName, line, format, arguments);
  } catch (...) {
    result = false;
  }
  va_end(arguments);
  return result;
}

bool showDUMP_HEX(_TLogLevel level, const char* sourceFile, const char* funcName, int line, const char* description,
                  const void* buffer, int64_t length) noexcept {
  TZeltaDebug* debug = _QVDEBUG;
  if (debug == nullptr) return false;
  try {
    return debug->showDUMP_HEX(level, sourceFile, funcName, line, description, buffer, length);
  } catch (...) {
    return false;
  }
}

bool showDUMP_ASC(_TLogLevel level, const char* sourceFile, const char* funcName, int line, const char* description,
                  const void* buffer, int64_t length) noexcept {
  TZeltaDebug* debug = _QVDEBUG;
  if (debug == nullptr) return false;
  try {
    return debug->showDUMP_ASC(level, sourceFile, funcName, line, description, buffer, length);
  } catch (...) {
    return false;
  }
}

// Generation and Count are zeroed first, so a null log leaves a mark that restoring ignores;
// Generation is set only after every depth is copied.
void TZeltaDebug_MarkDepth(TZeltaDebugDepthMark* mark) noexcept {
  if (mark == nullptr) return;
  mark->Generation = 0;
  mark->Count = 0;
  TZeltaDebug* debug = _QVDEBUG;
  if (debug == nullptr) return;
  TZeltaMutexGuard inner(debug->InnerMutex);
  const uint64_t count = debug->Count();
  for (uint64_t i = 0; i < count && i < ZLOG_DEPTH_MARK_SINKS; ++i) {
    TZeltaDebugConfig* sink = debug->GetConfig(i);
    TZeltaMutexGuard own(sink->Mutex);
    mark->Depth[i] = sink->Depth;
  }
  const uint64_t tracked = ZLOG_DEPTH_MARK_SINKS;
  // Sinks past ZLOG_DEPTH_MARK_SINKS are not recorded, so their depth is never restored.
  mark->Count = static_cast<uint32_t>(count < tracked ? count : tracked);
  mark->Generation = sinkGeneration.load();
}

void TZeltaDebug_RestoreDepth(const TZeltaDebugDepthMark& mark) noexcept {
  TZeltaDebug* debug = _QVDEBUG;
  if (debug == nullptr || mark.Generation == 0) return;
  TZeltaMutexGuard inner(debug->InnerMutex);
  // Adding or removing a sink changes the generation, so a mark taken before that is dropped: its
  // indexes may no longer name the same sinks.
  if (mark.Generation != sinkGeneration.load()) return;
  for (uint32_t i = 0; i < mark.Count && i < debug->Count(); ++i) {
    TZeltaDebugConfig* sink = debug->GetConfig(i);
    TZeltaMutexGuard own(sink->Mutex);
    // Never deeper than when the frame opened: lines opened inside and left open are taken back,
    // while closing lines inside (for a frame's own opening line written before it) still count.
    if (sink->Depth > mark.Depth[i]) sink->Depth = mark.Depth[i];
  }
}

// A new log object gets its own generation, so marks taken against an earlier object do not apply
// to it.
TZeltaDebug::TZeltaDebug() { NextSinkGeneration(); }

TZeltaDebug::~TZeltaDebug() {
  TZeltaMutexGuard outer(OuterMutex);
  // Close stops at the first removal that fails, leaving the remaining sinks to the loop below.
  Close();
  NextSinkGeneration();
  // A removal that failed leaves sinks behind: they are still owned here.
  TZeltaMutexGuard inner(InnerMutex);
  for (uint64_t i = 0; i < Configs.Count(); ++i) delete GetConfig(i);
  Configs.Clear(false);
}

// A sink whose level is 0 or whose file failed to open is still added, but inactive with zeroed
// settings, so it takes no level.
TZeltaDebugConfig* TZeltaDebug::Config_Add(const _TLogSetting& setting) {
  TZeltaMutexGuard inner(InnerMutex);
  TZeltaDebugConfig* sink = new TZeltaDebugConfig();
  if (!sink->Configure(setting) || !Configs.Add(sink)) {
    delete sink;
    return nullptr;
  }
  NextSinkGeneration();
  return sink;
}

bool TZeltaDebug::Config_Remove(TZeltaDebugConfig* sink) {
  TZeltaMutexGuard inner(InnerMutex);
  int32_t index = Configs.IndexOf(sink);
  if (sink == nullptr || index < 0) return false;
  // The sink is deleted only after the list has let it go; if that fails it stays listed and
  // owned.
  if (!Configs.Delete(static_cast<uint64_t>(index))) return false;
  delete sink;
  NextSinkGeneration();
  return true;
}

// Sinks are removed from the front; Config_Remove locks InnerMutex again on the same thread.
bool TZeltaDebug::Close() {
  TZeltaMutexGuard inner(InnerMutex);
  while (Configs.Count() > 0) {
    if (!Config_Remove(GetConfig(0))) return false;
  }
  return true;
}

bool TZeltaDebug::CheckLvl(_TLogLevel level) {
  TZeltaMutexGuard inner(InnerMutex);
  for (uint64_t i = 0; i < Configs.Count(); ++i) {
    if (GetConfig(i)->CheckLvl(level)) return true;
  }
  return false;
}

bool TZeltaDebug::Write(_TLogLevel level, const char* sourceFile, const char* funcName, int line, const char* text,
                        uint64_t length) {
  TZeltaMutexGuard inner(InnerMutex);
  bool result = false;
  for (uint64_t i = 0; i < Configs.Count(); ++i) {
    TZeltaDebugConfig* sink = GetConfig(i);
    // Each sink that takes the level writes; an earlier sink's result is overwritten by a later
    // one.
    if (sink->CheckLvl(level)) result = sink->Write(level, sourceFile, funcName, line, text, length);
  }
  return result;
}

bool TZeltaDebug::showDUMP_HEX(_TLogLevel level, const char* sourceFile, const char* funcName, int line,
                               const char* description, const void* buffer, int64_t length) {
  // The mutex is held across the heading and every row, so no other log call's line can fall
  // between them.
  TZeltaMutexGuard outer(OuterMutex);
  if (!CheckLvl(level)) return false;
  if (!showDEBUG(level, sourceFile, funcName, line, "-> %s, buffDump=[%p], lenDump=[%" PRId64 "]\n",
                 description ? description : "", buffer, length))
    return false;
  // A null buffer or a length of 0 or less logs the heading alone and returns true.
  if (buffer == nullptr || length <= 0) return true;
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
  // "---> [0x%04X]:" + 16 x "0x%02X," + "\n"
  char text[32 + DUMP_HEX_BYTES_PER_LINE * 5 + 2];
  // One row per 16 bytes, the last one shorter: 20 bytes give a row at 0x0000 with 16 bytes and
  // one at 0x0010 with 4.
  for (int64_t offset = 0; offset < length; offset += DUMP_HEX_BYTES_PER_LINE) {
    int used = snprintf(text, sizeof(text), "---> [0x%04X]:", static_cast<uint32_t>(offset));
    for (int64_t i = offset; i < length && i < offset + DUMP_HEX_BYTES_PER_LINE; ++i)
      used += snprintf(text + used, sizeof(text) - used, "0x%02X,", bytes[i]);
    used += snprintf(text + used, sizeof(text) - used, "\n");
    // Rows go straight to Write: no formatting and no second level check, though each sink still
    // writes its own header on every row.
    if (!Write(level, sourceFile, funcName, line, text, static_cast<uint64_t>(used))) return false;
  }
  return true;
}

bool TZeltaDebug::showDUMP_HEX(_TLogLevel level, const char* sourceFile, const char* funcName, int line,
                               const char* description, const wchar_t* buffer, int64_t count) {
  // The count is in wide characters and is turned into a byte length.
  return showDUMP_HEX(level, sourceFile, funcName, line, description, static_cast<const void*>(buffer),
                      count * static_cast<int64_t>(sizeof(wchar_t)));
}

bool TZeltaDebug::showDUMP_ASC(_TLogLevel level, const char* sourceFile, const char* funcName, int line,
                               const char* description, const void* buffer, int64_t length) {
  TZeltaMutexGuard outer(OuterMutex);
  if (!CheckLvl(level)) return false;
  if (!showDEBUG(level, sourceFile, funcName, line, "-> %s, buffDump=[%p], lenDump=[%" PRId64 "]\n",
                 description ? description : "", buffer, length))
    return false;
  if (buffer == nullptr || length <= 0) return true;
  const char* bytes = static_cast<const char*>(buffer);
  // Room for the offset prefix, 255 copied characters, the added line end and the terminator.
  char text[32 + DUMP_ASC_LINE_MAX + 2];
  int64_t offset = 0;
  while (offset < length) {
    if (bytes[offset] == '\r' || bytes[offset] == '\n') {
      ++offset;  // a line end never begins a line
      continue;
    }
    int used = snprintf(text, sizeof(text), "---> [0x%04X]:", static_cast<uint32_t>(offset));
    int64_t taken = 0;
    // A CR or LF ends the row and is kept in it: "ab\r\ncd" gives "ab\r" at 0x0000, the LF at
    // offset 3 is skipped, then "cd" at 0x0004.
    while (offset + taken < length && taken < DUMP_ASC_LINE_MAX) {
      char c = bytes[offset + taken++];
      text[used++] = c;
      if (c == '\r' || c == '\n') break;
    }
    // Every row gets a line end, so a row ended by LF ends with two of them.
    text[used++] = '\n';
    text[used] = '\0';
    offset += taken;
    if (!Write(level, sourceFile, funcName, line, text, static_cast<uint64_t>(used))) return false;
  }
  return true;
}
