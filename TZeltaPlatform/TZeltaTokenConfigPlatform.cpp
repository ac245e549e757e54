// Token configurations as files. Layout of a file:
//   TokoraTokenConfiguration 1
//   instance <field>
//   class <field>
//   certificate <object id field> <DER hex>
//   key <object id field> <can sign 0|1> <can decrypt 0|1> <suitable for login 0|1> <DER hex>
#include "TZeltaTokenConfigPlatform.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "TZeltaDebug.h"
#include "TZeltaFileAtomic.h"
#include "TZeltaItemText.h"
#include "TZeltaKeyChainPlatform.h"
#include "TZeltaMemory.h"
#include "TZeltaPluginKit.h"
#include "TZeltaRotPadroes.h"

namespace {

const char kHeader[] = "TokoraTokenConfiguration 1";
const char kExtension[] = ".tokenconfig";
// Every read passes this cap of 64 MiB to TZeltaFileAtomic::ReadFile. A larger file fails to read,
// and Load then reports it as damaged.
const uint64_t kMaxLength = 64ull * 1024 * 1024;

// The name comes from the SHA-1 hex of the instance id, so an id holding slashes or spaces still
// gives one flat, fixed-length name. Because the id itself is stored inside the file, Load and
// InstanceIDs can check it against the name.
std::string FileOf(const std::string& folder, const std::string& instanceID) {
  return folder + "/" + TZeltaItemText::Sha1Hex(instanceID.data(), instanceID.size()) + kExtension;
}

// Only the exact fields "0" and "1" are accepted. "01", "true" or an empty field make the line
// bad, and *flag is left untouched.
bool ParseFlag(const std::string& field, bool* flag) {
  if (field != "0" && field != "1") return false;
  *flag = field == "1";
  return true;
}

// The hex is decoded first, then the bytes must look like a DER certificate. Key lines carry a
// certificate too, so both kinds of line go through this check.
bool ParseDER(const std::string& field, std::string* der) {
  return TZeltaItemText::FromHex(field, der) &&
         TZeltaItemText::LooksLikeDERCertificate(reinterpret_cast<const uint8_t*>(der->data()), der->size());
}

// The first field picks the kind, and the field count must match exactly: 3 for a certificate, 6
// for a key. For example, a "key" line with 5 fields is rejected. The object id must decode to a
// non-empty string.
bool ParseItem(const std::vector<std::string>& fields, TZeltaTokenKeychainItem* item) {
  if (fields[0] == "certificate" && fields.size() == 3) {
    item->Kind = ZTOKEN_ITEM_CERTIFICATE;
    return TZeltaItemText::DecodeField(fields[1], &item->ObjectID) && !item->ObjectID.empty() &&
           ParseDER(fields[2], &item->CertificateDER);
  }
  if (fields[0] == "key" && fields.size() == 6) {
    item->Kind = ZTOKEN_ITEM_KEY;
    return TZeltaItemText::DecodeField(fields[1], &item->ObjectID) && !item->ObjectID.empty() &&
           ParseFlag(fields[2], &item->CanSign) && ParseFlag(fields[3], &item->CanDecrypt) &&
           ParseFlag(fields[4], &item->SuitableForLogin) && ParseDER(fields[5], &item->CertificateDER);
  }
  return false;
}

// The file's text as a configuration; the number of the first bad line in badLine.
bool Parse(const std::string& text, TZeltaTokenConfiguration* out, uint32_t* badLine) {
  // Only text ended by '\n' forms a line. Given "a\nb", lines holds only "a" and start stops at 2,
  // which is not the size 3.
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  *badLine = static_cast<uint32_t>(lines.size() + 1);
  // Text after the last newline, or fewer than three lines (header, instance, class), is refused.
  if (start != text.size() || lines.size() < 3) return false;
  std::vector<std::string> fields;
  *badLine = 1;
  if (lines[0] != kHeader) return false;
  *badLine = 2;
  if (!TZeltaItemText::SplitFields(lines[1], &fields) || fields.size() != 2 || fields[0] != "instance" ||
      !TZeltaItemText::DecodeField(fields[1], &out->InstanceID) || out->InstanceID.empty())
    return false;
  *badLine = 3;
  // Unlike the instance id, the class id may decode to an empty string.
  if (!TZeltaItemText::SplitFields(lines[2], &fields) || fields.size() != 2 || fields[0] != "class" ||
      !TZeltaItemText::DecodeField(fields[1], &out->ClassID))
    return false;
  // Cleared because out may hold items from earlier use.
  out->KeychainItems.clear();
  // Item lines start at index 3, reported 1-based as i + 1. The first bad item fails the whole
  // parse, so no partial configuration is returned.
  for (size_t i = 3; i < lines.size(); ++i) {
    *badLine = static_cast<uint32_t>(i + 1);
    TZeltaTokenKeychainItem item;
    if (!TZeltaItemText::SplitFields(lines[i], &fields) || !ParseItem(fields, &item)) return false;
    out->KeychainItems.push_back(item);
  }
  *badLine = 0;
  return true;
}

// Writes the layout Parse reads, with a newline after every line including the last, so a stored
// configuration parses back.
std::string Encode(const TZeltaTokenConfiguration& configuration) {
  std::string text = std::string(kHeader) + "\ninstance " + TZeltaItemText::EncodeField(configuration.InstanceID) +
                     "\nclass " + TZeltaItemText::EncodeField(configuration.ClassID) + "\n";
  for (const TZeltaTokenKeychainItem& item : configuration.KeychainItems) {
    std::string der = TZeltaItemText::Hex(item.CertificateDER.data(), item.CertificateDER.size());
    // Any kind other than a certificate is written as a key line.
    if (item.Kind == ZTOKEN_ITEM_CERTIFICATE)
      text += "certificate " + TZeltaItemText::EncodeField(item.ObjectID) + " " + der + "\n";
    else
      text += "key " + TZeltaItemText::EncodeField(item.ObjectID) + " " + (item.CanSign ? "1 " : "0 ") +
              (item.CanDecrypt ? "1 " : "0 ") + (item.SuitableForLogin ? "1 " : "0 ") + der + "\n";
  }
  return text;
}

bool Store(const TZeltaTokenConfiguration& configuration) {
  std::string folder = TZeltaTokenConfiguration::Folder();
  // An empty instance id is refused here, since Parse would reject the file it made. It is logged
  // with the same folder message.
  if (folder.empty() || configuration.InstanceID.empty() || !QVRP.CreatePath(folder.c_str(), true)) {
    ZLOG(ZLVL_ERROR, "Falha ao criar a pasta das configuracoes de token, PathName=[%s]\n", folder.c_str());
    return false;
  }
  std::string text = Encode(configuration);
  return TZeltaFileAtomic::WriteFile(FileOf(folder, configuration.InstanceID).c_str(), text.data(), text.size());
}

// out is reset to a default item first, so every capability flag starts false.
bool MakeItem(uint8_t kind, const TZeltaSecCertificate* certificate, const char* objectID,
              TZeltaTokenKeychainItem* out) {
  if (!certificate || !objectID || !*objectID || !out) return false;
  *out = TZeltaTokenKeychainItem();
  out->Kind = kind;
  out->ObjectID = objectID;
  out->CertificateDER = certificate->DER;
  return true;
}

}  // namespace

bool TZeltaTokenKeychainItem::Certificate(const TZeltaSecCertificate* certificate, const char* objectID,
                                          TZeltaTokenKeychainItem* out) {
  return MakeItem(ZTOKEN_ITEM_CERTIFICATE, certificate, objectID, out);
}

bool TZeltaTokenKeychainItem::Key(const TZeltaSecCertificate* certificate, const char* objectID,
                                  TZeltaTokenKeychainItem* out) {
  return MakeItem(ZTOKEN_ITEM_KEY, certificate, objectID, out);
}

std::string TZeltaTokenConfiguration::Folder() {
  const char* work = QVRP.myAPP_ModulePath;
  // Without the module path in QVRP this is empty, and Load, InstanceIDs, Store and
  // RemoveTokenConfiguration then fail.
  if (!work || !*work) return "";
  return std::string(work) + "/TokenConfig";
}

bool TZeltaTokenConfiguration::SetKeychainItems(const std::vector<TZeltaTokenKeychainItem>& items) {
  ZTRACE();
  TZeltaTokenConfiguration next;
  next.InstanceID = InstanceID;
  next.ClassID = ClassID;
  next.KeychainItems = items;
  // The copy with the new items is stored first. This object's items change only after the write
  // succeeds, so a failed write leaves it as it was.
  if (!Store(next)) return false;
  KeychainItems = items;
  return true;
}

std::string TZeltaTokenConfiguration::Describe() const {
  std::string text = "{instanceID=" + InstanceID + " classID=" + ClassID + " keychainItems=[";
  for (size_t i = 0; i < KeychainItems.size(); ++i) {
    if (i > 0) text += ", ";
    text += (KeychainItems[i].Kind == ZTOKEN_ITEM_CERTIFICATE ? "certificate:" : "key:") + KeychainItems[i].ObjectID;
  }
  return text + "]}";
}

TZeltaTokenConfigStatus TZeltaTokenConfiguration::Load(const char* instanceID, TZeltaTokenConfiguration* out) {
  ZTRACE();
  std::string folder = Folder();
  if (!instanceID || !*instanceID || !out || folder.empty()) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, InstanceID=[%p] Configuration=[%p]\n", static_cast<const void*>(instanceID),
         static_cast<void*>(out));
    return ZTOKENCFG_INVALID;
  }
  std::string file = FileOf(folder, instanceID);
  TZeltaMemory data;
  // A failed read counts as NOT_FOUND only when the file is absent. Any other failure, such as a
  // permission error or a file over the cap, is DAMAGED.
  if (!TZeltaFileAtomic::ReadFile(file.c_str(), &data, kMaxLength)) {
    if (access(file.c_str(), F_OK) != 0 && errno == ENOENT) return ZTOKENCFG_NOT_FOUND;
    ZLOG(ZLVL_ERROR, "Falha ao ler a configuracao do token, FileName=[%s]\n", file.c_str());
    return ZTOKENCFG_DAMAGED;
  }
  TZeltaTokenConfiguration read;
  uint32_t badLine = 0;
  if (!Parse(std::string(data.Text(), data.Count()), &read, &badLine)) {
    ZLOG(ZLVL_ERROR, "Configuracao do token danificada, FileName=[%s] Line=[%u]\n", file.c_str(), badLine);
    return ZTOKENCFG_DAMAGED;
  }
  // A file under this name that holds another instance is not this instance's configuration.
  if (read.InstanceID != instanceID) {
    ZLOG(ZLVL_ERROR, "Configuracao do token de outra instancia, FileName=[%s]\n", file.c_str());
    return ZTOKENCFG_DAMAGED;
  }
  *out = read;
  return ZTOKENCFG_OK;
}

bool TZeltaTokenConfiguration::InstanceIDs(std::vector<std::string>* out) {
  if (!out) return false;
  out->clear();
  std::string folder = Folder();
  if (folder.empty()) return false;
  DIR* listing = opendir(folder.c_str());
  // A missing folder means no configurations: the result is true with an empty list.
  if (!listing) return errno == ENOENT;
  std::vector<std::string> names;
  const size_t extensionLength = strlen(kExtension);
  // Only names longer than the extension, not starting with '.', and ending in it are collected.
  // The directory is closed before any file is read.
  while (const struct dirent* entry = readdir(listing)) {
    std::string name = entry->d_name;
    if (name.size() > extensionLength && name[0] != '.' &&
        name.compare(name.size() - extensionLength, extensionLength, kExtension) == 0)
      names.push_back(name);
  }
  closedir(listing);
  for (const std::string& name : names) {
    std::string file = folder + "/" + name;
    TZeltaMemory data;
    TZeltaTokenConfiguration read;
    uint32_t badLine = 0;
    if (!TZeltaFileAtomic::ReadFile(file.c_str(), &data, kMaxLength) ||
        !Parse(std::string(data.Text(), data.Count()), &read, &badLine) || FileOf(folder, read.InstanceID) != file) {
      ZLOG(ZLVL_ERROR, "Configuracao do token danificada, ignorada, FileName=[%s] Line=[%u]\n", file.c_str(), badLine);
      continue;
    }
    out->push_back(read.InstanceID);
  }
  return true;
}

bool TZeltaTokenDriverConfiguration::DriverConfigurations(std::vector<TZeltaTokenDriverConfiguration>* out) {
  if (!out) return false;
  out->clear();
  std::vector<TZeltaPluginRegistration> registrations;
  if (!TZeltaPluginKit::Registrations(&registrations)) return false;
  for (const TZeltaPluginRegistration& registration : registrations) {
    TZeltaTokenDriverConfiguration configuration;
    // One driver configuration per registration, in the order Registrations returns them, with the
    // registration's identifier as its class.
    configuration.ClassID = registration.Identifier;
    out->push_back(configuration);
  }
  return true;
}

bool TZeltaTokenDriverConfiguration::AddTokenConfiguration(const char* instanceID, TZeltaTokenConfiguration* out) {
  ZTRACE();
  if (!instanceID || !*instanceID || !out) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, InstanceID=[%p] Configuration=[%p]\n", static_cast<const void*>(instanceID),
         static_cast<void*>(out));
    return false;
  }
  TZeltaTokenConfiguration configuration;
  TZeltaTokenConfigStatus status = TZeltaTokenConfiguration::Load(instanceID, &configuration);
  // NOT_FOUND and DAMAGED both lead to a fresh configuration without items.
  if (status != ZTOKENCFG_OK) {
    // A damaged file is replaced by a fresh configuration.
    configuration = TZeltaTokenConfiguration();
    configuration.InstanceID = instanceID;
  }
  // An existing configuration of the same class is not rewritten. One of another class keeps its
  // items but is stored under this driver's class.
  bool changed = status != ZTOKENCFG_OK || configuration.ClassID != ClassID;
  configuration.ClassID = ClassID;
  // When the store fails, *out is left untouched.
  if (changed && !Store(configuration)) return false;
  *out = configuration;
  return true;
}

bool TZeltaTokenDriverConfiguration::RemoveTokenConfiguration(const char* instanceID) {
  ZTRACE();
  std::string folder = TZeltaTokenConfiguration::Folder();
  if (!instanceID || !*instanceID || folder.empty()) return false;
  std::string file = FileOf(folder, instanceID);
  // A missing file counts as removed.
  if (unlink(file.c_str()) != 0 && errno != ENOENT) {
    ZLOG(ZLVL_ERROR, "Falha ao remover a configuracao do token, FileName=[%s] errno=[%d]\n", file.c_str(), errno);
    return false;
  }
  return true;
}
