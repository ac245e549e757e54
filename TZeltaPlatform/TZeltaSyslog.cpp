// The system log: every line goes through a replaceable sink; the default one calls syslog(3).
#include <syslog.h>

#include <atomic>

#include "TZeltaRotPlatform.h"

namespace {

void DefaultSyslogSink(uint32_t /*level*/, const char* text) {
  // The text is an argument, never the format: a "%" in it is printed as it stands.
  syslog(LOG_ALERT, "%s", text);
}

std::atomic<TZeltaSyslogSink> currentSink{&DefaultSyslogSink};

}  // namespace

bool TZeltaRotPlatform::Syslog(uint32_t level, const char* text) {
  if (text == nullptr) return false;
  TZeltaSyslogSink sink = currentSink.load();
  sink(level, text);
  return true;
}

TZeltaSyslogSink TZeltaRotPlatform::SetSyslogSink(TZeltaSyslogSink sink) {
  return currentSink.exchange(sink != nullptr ? sink : &DefaultSyslogSink);
}
