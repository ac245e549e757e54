// Sources of the computer's identity on Linux, with their file locations as parameters so tests
// can point them at a scratch tree:
//   disk   the first disk under /sys/block (not loop, ram, zram or dm-*), machine-id fallback
//   OS     VERSION_ID of os-release and the kernel's uname texts
//   CPU    CPUID brand text and signature
#pragma once

#include <cstddef>
#include <cstdint>

#include "TZeltaRotPlatform.h"

class TZeltaMemory;

// Default locations.
#define ZSYS_SYSFS_BLOCK "/sys/block"
#define ZSYS_MACHINE_ID "/etc/machine-id"
#define ZSYS_MACHINE_ID_DBUS "/var/lib/dbus/machine-id"
#define ZSYS_OS_RELEASE "/etc/os-release"
#define ZSYS_OS_RELEASE_LIB "/usr/lib/os-release"

// Fills the record from the chosen disk: model from device/model, serial from serial or
// device/serial (trailing blanks and newlines dropped). Without a disk or a serial, the
// machine-id (first file, else the second) is the serial and the model may be empty. False
// only when no serial can be found at all.
bool TZeltaSystemInfo_DiskFromSysfs(const char* sysBlockDir, const char* machineIdFile,
                                    const char* machineIdFallback, TZeltaDiskInfo* diskInfo);

// The VERSION_ID value of an os-release file (quotes removed) into value; false when missing.
bool TZeltaSystemInfo_ReadVersionId(const char* osReleaseFile, TZeltaMemory* value);

// "<release name> - <version>[ / <kernel text>]"; the release name is "Unknow" for every version.
void TZeltaSystemInfo_FormatVersionOS(const char* version, const char* kernelText, TZeltaMemory* output);

// Fills the record from the 48 brand bytes of CPUID 0x80000002-4 (leading blanks dropped) and
// the signature of leaf 1 EAX (its bytes in memory order as upper-case hex).
void TZeltaSystemInfo_FillCPUInfo(const char* brand48, uint32_t signature, TZeltaCPUInfo* cpuInfo);

// The text with all but its last four characters replaced by '*', for logs.
void TZeltaSystemInfo_MaskText(const char* text, char* output, size_t outputSize);
