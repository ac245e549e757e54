// The stop's hook for the glyph cache: registered by the media library when it makes the cache
// (kept apart from the start-up unit so that the media library does not pull the whole start in).
#include <atomic>

#include "TZeltaAppSteps.h"

namespace {
std::atomic<void (*)()> fontListRelease{nullptr};
}  // namespace

void TZeltaAPP_SetFontListRelease(void (*release)()) { fontListRelease.store(release); }

void TZeltaAPP_ReleaseFontList() {
  if (void (*release)() = fontListRelease.load()) release();
}
