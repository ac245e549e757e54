// The indentation of the debug log and the trace frames: a frame notes each sink's indentation
// when it opens and, when it closes, takes the indentation back to no deeper than that, whatever
// the lines logged inside it opened without closing. The log therefore grows with the number of
// lines, never with the number of frames that ran before.
#pragma once

#include <cstdint>

enum : uint32_t { ZLOG_DEPTH_MARK_SINKS = 4 };

// The indentation of the first sinks at one moment. Generation 0: no log was open (nothing to
// take back); a mark of another generation (the sinks changed since) is not used.
struct TZeltaDebugDepthMark {
  uint32_t Generation;
  uint32_t Count;
  int32_t Depth[ZLOG_DEPTH_MARK_SINKS];
};

void TZeltaDebug_MarkDepth(TZeltaDebugDepthMark* mark) noexcept;
void TZeltaDebug_RestoreDepth(const TZeltaDebugDepthMark& mark) noexcept;
