// Steps of the common start and stop that other subsystems provide. Each is called at its place
// in TZeltaAPP_Start / TZeltaAPP_Destroy, which keeps the order of the steps.
#pragma once

#include <cstddef>
#include <cstdint>

// The preference file and configuration (QVCONFIG), which also opens the debug log.
void TZeltaAPP_ConfigCreate();
void TZeltaAPP_ConfigDestroy();
bool TZeltaAPP_ConfigExists();
// The product's configuration object (a TZeltaAppConfig subclass), from the product library.
class TZeltaAppConfig;
TZeltaAppConfig* TZeltaAPP_NewConfig();

// The result file named by QV_ENABLE_STDOUT: [{"ResultCode":N}].
bool TZeltaAPP_SaveResultFile(const char* fileName, int result);

// CRC-32 of a block (the build stamp).
uint32_t TZeltaAPP_CRC32(const void* data, size_t length);

// Interface toolkit root (both builds; it never opens a window at start).
void TZeltaGUI_Start();
void TZeltaGUI_Stop();
// Release of the glyph cache (QVRP.FontList), which the stop runs after the toolkit's. The media
// library registers it when it makes the cache, so that this library never calls FreeType.
void TZeltaAPP_SetFontListRelease(void (*release)());
void TZeltaAPP_ReleaseFontList();

// Product start and stop (the PKCS#11 module has its own versions).
void TZeltaAPPInternal_Start(void* unused);
void TZeltaAPPInternal_Destroy();
