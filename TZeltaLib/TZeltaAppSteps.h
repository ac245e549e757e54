// Steps of the common start and stop that the foundation itself provides. Each is called at its
// place in TZeltaAPP_Start / TZeltaAPP_Destroy, which keeps the order of the steps; the steps of
// the libraries above come from the program's table (TZeltaAppProgram.h).
#pragma once

#include <cstddef>
#include <cstdint>

// The preference file and configuration (QVCONFIG), which also opens the debug log.
void TZeltaAPP_ConfigCreate();
void TZeltaAPP_ConfigDestroy();
bool TZeltaAPP_ConfigExists();

// The result file named by QV_ENABLE_STDOUT: [{"ResultCode":N}].
bool TZeltaAPP_SaveResultFile(const char* fileName, int result);

// CRC-32 of a block (the build stamp).
uint32_t TZeltaAPP_CRC32(const void* data, size_t length);

// Release of the glyph cache (QVRP.FontList), which the stop runs after the toolkit's. The media
// library registers it when it makes the cache, so that this library never calls FreeType.
void TZeltaAPP_SetFontListRelease(void (*release)());
void TZeltaAPP_ReleaseFontList();
