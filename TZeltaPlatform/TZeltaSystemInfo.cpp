// The computer's identity on Linux: operating-system version, disk and processor.
//   sources   sysfs disk, os-release, CPUID record filling (testable with other locations)
//   members   myPC_Version_OS, myPC_GetDiskInfo, myPC_GetCPUInfo
#include "TZeltaSystemInfo.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
// Defined only on x86 builds; elsewhere myPC_GetCPUInfo logs and returns false.
#define ZSYS_HAS_CPUID 1
#endif

#include "TZeltaDebug.h"
#include "TZeltaDiskInfoParser.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaMemory.h"

namespace {

// A small text file's content with trailing blanks and line ends dropped; false when unreadable
// or empty after trimming.
bool ReadTrimmed(const std::string& path, std::string* value) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[512];
  ssize_t got;
  // A single read of at most 512 bytes, so longer files are cut. A read interrupted by a signal is
  // retried rather than reported as unreadable.
  do {
    got = read(fd, buffer, sizeof(buffer));
  } while (got < 0 && errno == EINTR);
  close(fd);
  if (got <= 0) return false;
  // The buffer has no terminator, so got bounds it, and strnlen stops at any embedded NUL.
  // Example: "ST1000 \n" keeps "ST1000", because find_last_not_of returns index 5.
  value->assign(buffer, strnlen(buffer, static_cast<size_t>(got)));
  size_t end = value->find_last_not_of(" \t\r\n");
  value->resize(end == std::string::npos ? 0 : end + 1);
  return !value->empty();
}

// Block devices that are not disks of the machine.
bool IsVirtualBlockDevice(const char* name) {
  // Only name prefixes are compared, so "loop0", "ram1", "zram0" and "dm-3" are all skipped.
  static const char* const kPrefixes[] = {"loop", "ram", "zram", "dm-"};
  for (const char* prefix : kPrefixes) {
    if (strncmp(name, prefix, strlen(prefix)) == 0) return true;
  }
  // This also drops the "." and ".." entries that readdir returns.
  return name[0] == '.';
}

// The first disk by name, so the choice does not depend on the directory order.
bool FirstDisk(const char* sysBlockDir, std::string* name) {
  DIR* folder = opendir(sysBlockDir);
  if (!folder) return false;
  std::vector<std::string> names;
  while (const struct dirent* entry = readdir(folder)) {
    if (!IsVirtualBlockDevice(entry->d_name)) names.emplace_back(entry->d_name);
  }
  closedir(folder);
  if (names.empty()) return false;
  *name = *std::min_element(names.begin(), names.end());
  return true;
}

// Reads an os-release style "KEY=value" line's value, quotes removed.
bool FindOsReleaseValue(const char* file, const char* key, std::string* value) {
  // The 'e' mode flag opens the stream close-on-exec.
  FILE* stream = fopen(file, "re");
  if (!stream) return false;
  char line[512];
  size_t keyLength = strlen(key);
  bool found = false;
  // The loop stops at the first matching line with a non-empty value. A matching line with an
  // empty value keeps the search going. Lines longer than 511 characters are read in pieces.
  while (!found && fgets(line, sizeof(line), stream)) {
    // The '=' must follow the key directly. For key "VERSION", the line "VERSION_ID=..." is
    // skipped because line[7] is '_'.
    if (strncmp(line, key, keyLength) != 0 || line[keyLength] != '=') continue;
    std::string text(line + keyLength + 1);
    size_t end = text.find_last_not_of(" \t\r\n");
    text.resize(end == std::string::npos ? 0 : end + 1);
    // Quotes are stripped only when both ends hold the same quote: "\"22.04\"" becomes "22.04",
    // while a lone leading quote stays.
    if (text.size() >= 2 && (text[0] == '"' || text[0] == '\'') && text.back() == text[0])
      text = text.substr(1, text.size() - 2);
    *value = text;
    found = !text.empty();
  }
  fclose(stream);
  return found;
}

}  // namespace

// ---- sources ----

bool TZeltaSystemInfo_DiskFromSysfs(const char* sysBlockDir, const char* machineIdFile,
                                    const char* machineIdFallback, TZeltaDiskInfo* diskInfo) {
  if (!diskInfo) return false;
  // Zeroing first keeps DiskVendorId empty and every field terminated, including on the false
  // return.
  memset(diskInfo, 0, sizeof(*diskInfo));
  std::string disk, model, serial;
  if (sysBlockDir && FirstDisk(sysBlockDir, &disk)) {
    std::string base = std::string(sysBlockDir) + "/" + disk;
    // A missing model is not an error; the field then stays empty.
    ReadTrimmed(base + "/device/model", &model);
    if (!ReadTrimmed(base + "/serial", &serial)) ReadTrimmed(base + "/device/serial", &serial);
    ZLOG(ZLVL_TRACE_SMALL, "Disco=[%s] Model=[%s] SerialFound=[%d]\n", disk.c_str(), model.c_str(),
         !serial.empty());
  } else {
    ZLOG(ZLVL_TRACE_SMALL, "Nenhum disco em SysBlock=[%s]\n", sysBlockDir ? sysBlockDir : "");
  }
  // Virtual machines and containers often expose no disk serial: the machine-id identifies them.
  if (serial.empty() && !(machineIdFile && ReadTrimmed(machineIdFile, &serial)) &&
      !(machineIdFallback && ReadTrimmed(machineIdFallback, &serial))) {
    return false;
  }
  // The model is copied even when the serial came from machine-id, so the product id may name a
  // disk whose serial was absent.
  TZeltaDiskInfo_CopyField(diskInfo->DiskProductId, model.c_str(), model.size());
  TZeltaDiskInfo_CopyField(diskInfo->DiskSerialNumber, serial.c_str(), serial.size());
  return true;
}

bool TZeltaSystemInfo_ReadVersionId(const char* osReleaseFile, TZeltaMemory* value) {
  std::string text;
  // If the file or key is missing, value is left untouched and the caller can try another file.
  if (!osReleaseFile || !value || !FindOsReleaseValue(osReleaseFile, "VERSION_ID", &text)) return false;
  return value->LoadFromMemory(text.data(), text.size());
}

void TZeltaSystemInfo_FormatVersionOS(const char* version, const char* kernelText, TZeltaMemory* output) {
  output->Clear();
  // The release name is fixed text; only the version and kernel parts vary.
  output->AddFormat("%s - %s", "Unknow", version ? version : "");
  if (kernelText) output->AddFormat(" / %s", kernelText);
}

void TZeltaSystemInfo_FillCPUInfo(const char* brand48, uint32_t signature, TZeltaCPUInfo* cpuInfo) {
  memset(cpuInfo, 0, sizeof(*cpuInfo));
  // The brand bytes need not end in NUL, so the length is bounded at 48. Leading blanks are
  // skipped below, but trailing ones are kept.
  size_t length = strnlen(brand48, 48);
  size_t start = 0;
  while (start < length && brand48[start] == ' ') ++start;
  TZeltaDiskInfo_CopyField(cpuInfo->CPU_Name, brand48 + start, length - start);
  unsigned char bytes[sizeof(signature)];
  // Bytes are printed in memory order. On little-endian x86, signature 0x00012345 prints as
  // "45230100".
  memcpy(bytes, &signature, sizeof(bytes));
  snprintf(cpuInfo->CPU_Identifier, sizeof(cpuInfo->CPU_Identifier), "%02X%02X%02X%02X", bytes[0], bytes[1],
           bytes[2], bytes[3]);
}

void TZeltaSystemInfo_MaskText(const char* text, char* output, size_t outputSize) {
  if (!output || outputSize == 0) return;
  size_t length = text ? strlen(text) : 0;
  size_t i = 0;
  // Only the last four characters stay visible: "ABCDEFGH" gives "****EFGH", and a text of four or
  // fewer characters is shown whole. Output is cut at outputSize - 1 characters.
  for (; i < length && i + 1 < outputSize; ++i) output[i] = (i + 4 < length) ? '*' : text[i];
  output[i] = '\0';
}

// ---- members ----

const char* TZeltaRotPlatform::myPC_Version_OS() {
  // Static storage: the PKCS#11 module can be unloaded, and a kept heap block would be lost with it.
  static std::mutex guard;
  // An empty first character means nothing is cached yet. A failed lookup returns "" without
  // caching, so the next call tries again.
  static char cached[512];
  std::lock_guard<std::mutex> hold(guard);
  if (cached[0] != '\0') return cached;
  TZeltaMemory version;
  // /etc/os-release is tried first, then /usr/lib/os-release.
  if (!TZeltaSystemInfo_ReadVersionId(ZSYS_OS_RELEASE, &version) &&
      !TZeltaSystemInfo_ReadVersionId(ZSYS_OS_RELEASE_LIB, &version)) {
    ZLOG(ZLVL_ERROR, "Falha na sysctlbyname - kern.osproductversion, Error=[%s]\n", "VERSION_ID de os-release");
    return "";
  }
  struct utsname names;
  std::string kernel;
  if (uname(&names) == 0) {
    // The kernel text joins uname's sysname, release and version with blanks. If uname fails, the
    // " / kernel" part is left out.
    kernel = std::string(names.sysname) + " " + names.release + " " + names.version;
  } else {
    ZLOG(ZLVL_ERROR, "Falha na sysctlbyname - kern.osrelease, Error=[%s]\n", GetLastErrorMessage());
  }
  TZeltaMemory text;
  TZeltaSystemInfo_FormatVersionOS(version.Text(), kernel.empty() ? nullptr : kernel.c_str(), &text);
  // Results longer than 511 characters are truncated in the cache.
  snprintf(cached, sizeof(cached), "%s", text.Text());
  return cached;
}

bool TZeltaRotPlatform::myPC_GetDiskInfo(uint32_t diskNumber, TZeltaDiskInfo* diskInfo) {
  ZTRACE();
  ZLOG(ZLVL_TRACE_SMALL, "<%s DiskNumber=[%u] DiskInfo=[%p]>\n", __func__, diskNumber, static_cast<void*>(diskInfo));
  if (!diskInfo) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, DiskInfo=[%p]\n", static_cast<void*>(diskInfo));
    return false;
  }
  bool result = TZeltaSystemInfo_DiskFromSysfs(ZSYS_SYSFS_BLOCK, ZSYS_MACHINE_ID, ZSYS_MACHINE_ID_DBUS, diskInfo);
  if (!result) {
    ZLOG(ZLVL_ERROR, "Falha ao recuperar o 'Serial Number'\n");
  } else {
    // The serial (or the machine-id standing in for it) is the identity's secret part.
    char masked[100];
    // The masked buffer matches the 100-byte field, so the whole serial fits.
    TZeltaSystemInfo_MaskText(diskInfo->DiskSerialNumber, masked, sizeof(masked));
    ZLOG(ZLVL_INFO, "myPC_GetDiskInfo: DiskProductId=[%s] DiskVendorId=[%s] DiskSerialNumber=[%s]\n",
         diskInfo->DiskProductId, diskInfo->DiskVendorId, masked);
  }
  ZLOG(ZLVL_TRACE_SMALL, "</%s result=[%d]>\n", __func__, result);
  return result;
}

bool TZeltaRotPlatform::myPC_GetCPUInfo(uint32_t cpuNumber, TZeltaCPUInfo* cpuInfo) {
  ZTRACE();
  ZLOG(ZLVL_TRACE_SMALL, "<%s CPUNumber=[%u] CPUInfo=[%p]>\n", __func__, cpuNumber, static_cast<void*>(cpuInfo));
  if (!cpuInfo) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, CPUInfo=[%p]\n", static_cast<void*>(cpuInfo));
    return false;
  }
  memset(cpuInfo, 0, sizeof(*cpuInfo));
#ifdef ZSYS_HAS_CPUID
  // Twelve registers hold the 48 brand bytes from leaves 0x80000002 to 0x80000004, four registers
  // per leaf.
  unsigned int regs[12] = {0};
  // gcc's cpuid.h answers unsigned, clang's int: the highest leaf is read as the register it is.
  if (static_cast<unsigned int>(__get_cpuid_max(0x80000000u, nullptr)) < 0x80000004u) {
    ZLOG(ZLVL_ERROR, "Falha na sysctlbyname - machdep.cpu.brand_string, Error=[%s]\n", "CPUID 0x80000004");
    return false;
  }
  // The result of each call is ignored because the maximum-leaf check above already guarantees all
  // three leaves exist.
  for (unsigned int leaf = 0; leaf < 3; ++leaf)
    __get_cpuid(0x80000002u + leaf, &regs[leaf * 4], &regs[leaf * 4 + 1], &regs[leaf * 4 + 2], &regs[leaf * 4 + 3]);
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  // Leaf 1's EAX is the processor signature that is formatted into CPU_Identifier.
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
    ZLOG(ZLVL_ERROR, "Falha na sysctlbyname - kern.osrelease, Error=[%s]\n", "CPUID 1");
    return false;
  }
  char brand[48];
  memcpy(brand, regs, sizeof(brand));
  TZeltaSystemInfo_FillCPUInfo(brand, eax, cpuInfo);
  ZLOG(ZLVL_INFO, "myPC_GetCPUInfo: CPU_Name=[%s] CPU_Identifier=[%s]\n", cpuInfo->CPU_Name,
       cpuInfo->CPU_Identifier);
  ZLOG(ZLVL_TRACE_SMALL, "</%s result=[%d]>\n", __func__, 1);
  return true;
#else
  ZLOG(ZLVL_ERROR, "Falha na sysctlbyname - machdep.cpu.brand_string, Error=[%s]\n", "CPUID");
  return false;
#endif
}
