// Extension registration markers and the token service's answer.
#include "TZeltaPluginKit.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "TZeltaDebug.h"
#include "TZeltaFileAtomic.h"
#include "TZeltaItemText.h"
#include "TZeltaLaunchPlatform.h"
#include "TZeltaMemory.h"
#include "TZeltaRotPadroes.h"

namespace {

// First line of every marker; ParseMarker refuses any other, so changing it makes each existing
// marker read as damaged.
const char kMarkerHeader[] = "TokoraPluginKit 1";
const char kMarkerExtension[] = ".registration";
// Read limit passed to ReadFile while listing, so an oversized file in the folder is not taken in
// whole.
const uint64_t kMarkerMaxLength = 64 * 1024;
// TokenServiceStatus gives this for every failed case, including a missing or malformed token.
const int32_t kItemNotFound = -25300;

// "X" of ".../X.app" (a trailing '/' ignored); empty when the path names no bundle.
std::string BundleName(const char* bundlePath) {
  // Example: "/opt/X.app/" loses its trailing slash, leaves "X.app" and gives "X". The size > 1
  // test keeps a lone "/" from being emptied.
  std::string path(bundlePath ? bundlePath : "");
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  size_t slash = path.rfind('/');
  std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  // Refuses ".app" itself and names starting with '.', since Registrations skips dot files and
  // such a marker would never be listed.
  if (last.size() <= 4 || last.compare(last.size() - 4, 4, ".app") != 0 || last[0] == '.') return "";
  return last.substr(0, last.size() - 4);
}

// True only for a regular file this process may execute; a missing path, a folder or a file
// without execute permission fails.
bool ProgramInPlace(const std::string& bundlePath) {
  std::string program = TZeltaLaunch_BundleExecutable(bundlePath);
  struct stat status;
  return stat(program.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(program.c_str(), X_OK) == 0;
}

// Header line, "identifier <field>", "bundle <field>".
bool ParseMarker(const std::string& text, TZeltaPluginRegistration* out) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  // Only '\n'-terminated lines are collected, so leftover text after the last newline leaves start
  // short of the size. Example: "H\nidentifier a\nbundle b\n" gives three lines with start equal
  // to the size; a missing final newline or a fourth line is refused.
  if (start != text.size() || lines.size() != 3 || lines[0] != kMarkerHeader) return false;
  std::vector<std::string> fields;
  // Each field line must split into exactly its key and one value, and the decoded value must not
  // be empty.
  if (!TZeltaItemText::SplitFields(lines[1], &fields) || fields.size() != 2 || fields[0] != "identifier" ||
      !TZeltaItemText::DecodeField(fields[1], &out->Identifier) || out->Identifier.empty())
    return false;
  if (!TZeltaItemText::SplitFields(lines[2], &fields) || fields.size() != 2 || fields[0] != "bundle" ||
      !TZeltaItemText::DecodeField(fields[1], &out->BundlePath) || out->BundlePath.empty())
    return false;
  return true;
}

}  // namespace

// Empty when there is no work folder: AddExtension and RemoveExtension then fail, while
// Registrations reports an empty list.
std::string TZeltaPluginKit::Folder() {
  const char* work = QVRP.myAPP_ModulePath;
  if (!work || !*work) return "";
  return std::string(work) + "/PluginKit";
}

int TZeltaPluginKit::AddExtension(const char* bundlePath, const char* identifier) {
  ZTRACE();
  std::string name = BundleName(bundlePath);
  if (name.empty() || !identifier || !*identifier) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, BundlePath=[%s] Identifier=[%p]\n", bundlePath ? bundlePath : "(null)",
         static_cast<const void*>(identifier));
    return 1;
  }
  // Checked before the folder is created, so a refused call creates nothing.
  if (!ProgramInPlace(bundlePath)) {
    ZLOG(ZLVL_ERROR, "Extensao sem programa, BundlePath=[%s]\n", bundlePath);
    return 1;
  }
  std::string folder = Folder();
  if (folder.empty() || !QVRP.CreatePath(folder.c_str(), true)) {
    ZLOG(ZLVL_ERROR, "Falha ao criar a pasta, PathName=[%s]\n", folder.c_str());
    return 1;
  }
  // Written in exactly the three-line form that ParseMarker accepts, each value encoded as a
  // field.
  std::string marker = std::string(kMarkerHeader) + "\nidentifier " + TZeltaItemText::EncodeField(identifier) +
                       "\nbundle " + TZeltaItemText::EncodeField(bundlePath) + "\n";
  // Named by the bundle name alone, so "/a/X.app" and "/b/X.app" share one marker and the later
  // registration replaces the earlier.
  std::string file = folder + "/" + name + kMarkerExtension;
  if (!TZeltaFileAtomic::WriteFile(file.c_str(), marker.data(), marker.size())) return 1;
  ZLOG(ZLVL_INFO, "Extensao registrada, Identifier=[%s] BundlePath=[%s]\n", identifier, bundlePath);
  return 0;
}

int TZeltaPluginKit::RemoveExtension(const char* bundlePath) {
  ZTRACE();
  std::string name = BundleName(bundlePath);
  std::string folder = Folder();
  if (name.empty() || folder.empty()) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, BundlePath=[%s]\n", bundlePath ? bundlePath : "(null)");
    return 1;
  }
  std::string file = folder + "/" + name + kMarkerExtension;
  // A marker that is already gone counts as removed, so removing twice still returns 0.
  if (unlink(file.c_str()) != 0 && errno != ENOENT) {
    ZLOG(ZLVL_ERROR, "Falha ao remover o registro, FileName=[%s] errno=[%d]\n", file.c_str(), errno);
    return 1;
  }
  return 0;
}

bool TZeltaPluginKit::Registrations(std::vector<TZeltaPluginRegistration>* out) {
  if (!out) return false;
  out->clear();
  std::string folder = Folder();
  if (folder.empty()) return true;
  DIR* listing = opendir(folder.c_str());
  // A missing folder means nothing is registered; any other open failure is reported as false.
  if (!listing) return errno == ENOENT;
  std::vector<std::string> names;
  const size_t extensionLength = strlen(kMarkerExtension);
  while (const struct dirent* entry = readdir(listing)) {
    std::string name = entry->d_name;
    if (name.size() > extensionLength && name[0] != '.' &&
        name.compare(name.size() - extensionLength, extensionLength, kMarkerExtension) == 0)
      names.push_back(name);
  }
  closedir(listing);
  // Sorted so the order does not depend on readdir's order.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string file = folder + "/" + name;
    TZeltaMemory text;
    TZeltaPluginRegistration registration;
    // An unreadable or malformed marker is skipped; the remaining markers are still returned.
    if (!TZeltaFileAtomic::ReadFile(file.c_str(), &text, kMarkerMaxLength) ||
        !ParseMarker(std::string(text.Text(), text.Count()), &registration)) {
      ZLOG(ZLVL_ERROR, "Registro de extensao danificado, ignorado, FileName=[%s]\n", file.c_str());
      continue;
    }
    out->push_back(registration);
  }
  return true;
}

int32_t TZeltaPluginKit::TokenServiceStatus(const char* tokenId) {
  if (!tokenId) return kItemNotFound;
  // The last colon splits the token, so an identifier may hold colons: "a:b:7" gives "a:b". A
  // token with an empty identifier or an empty instance is refused.
  const char* colon = strrchr(tokenId, ':');
  if (!colon || colon == tokenId || colon[1] == '\0') return kItemNotFound;
  std::string identifier(tokenId, static_cast<size_t>(colon - tokenId));
  std::vector<TZeltaPluginRegistration> registrations;
  if (!Registrations(&registrations)) return kItemNotFound;
  for (const TZeltaPluginRegistration& registration : registrations)
    if (registration.Identifier == identifier && ProgramInPlace(registration.BundlePath)) return 0;
  return kItemNotFound;
}
