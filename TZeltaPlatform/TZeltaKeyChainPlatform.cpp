// The file-backed keychain. Every call holds the folder's lock from reading the index to its
// last write; an item file is written before its index line and removed after it, so the index
// never names a missing file unless something outside damaged the folder.
//
// Index: a header line, then per item "<class> <SHA-1 hex> <label field> <token id field>".
#include "TZeltaKeyChainPlatform.h"

#include <unistd.h>

#include <cerrno>
#include <new>

#include "TZeltaDebug.h"
#include "TZeltaFileAtomic.h"
#include "TZeltaItemText.h"
#include "TZeltaMemory.h"
#include "TZeltaPluginKit.h"
#include "TZeltaRotPadroes.h"

namespace {

// Expected first line of the index; ReadIndex rejects any other first line.
const char kIndexHeader[] = "TokoraKeychain 1";
const char kClassCertificate[] = "certificate";
// Size caps passed to ReadFile: 64 MiB for the index and 1 MiB for one item file.
const uint64_t kIndexMaxLength = 64ull * 1024 * 1024;
const uint64_t kItemMaxLength = 1024 * 1024;

// One parsed index line. ItemClass is always certificate, the only class ReadIndex accepts.
struct IndexEntry {
  uint32_t ItemClass;
  std::string PrintSHA1;
  std::string Label;
  std::string TokenID;
};

// A print is exactly 40 upper-case hex characters, as Sha1Hex writes them. Lower case is rejected,
// so index lines and file names keep one form.
bool IsPrint(const std::string& text) {
  if (text.size() != 40) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

std::string ItemFile(const std::string& folder, const std::string& print) { return folder + "/" + print + ".der"; }

// Removes an item's file; one already gone counts as removed. A failure is logged.
bool RemoveItemFile(const std::string& folder, const std::string& print) {
  // ENOENT counts as success, so a removal retried after a partial failure does not fail again.
  const std::string file = ItemFile(folder, print);
  if (unlink(file.c_str()) == 0 || errno == ENOENT) return true;
  ZLOG(ZLVL_ERROR, "Falha ao apagar o item do keychain, FileName=[%s] errno=[%d]\n", file.c_str(), errno);
  return false;
}

// The index as entries; a missing index is an empty store.
int32_t ReadIndex(const std::string& folder, std::vector<IndexEntry>* entries) {
  entries->clear();
  std::string file = folder + "/index";
  // Only a definite ENOENT means an empty store. Any other access error falls through to ReadFile,
  // which then decides.
  if (access(file.c_str(), F_OK) != 0 && errno == ENOENT) return ZSEC_SUCCESS;
  TZeltaMemory data;
  if (!TZeltaFileAtomic::ReadFile(file.c_str(), &data, kIndexMaxLength)) {
    ZLOG(ZLVL_ERROR, "Falha ao ler o indice do keychain, FileName=[%s]\n", file.c_str());
    return ZSEC_DECODE;
  }
  // The text is taken by Count rather than up to a NUL, so a zero byte stays inside a line and
  // fails that line's parse.
  std::string text(data.Text(), data.Count());
  uint32_t lineNumber = 0;
  size_t start = 0;
  // Every line must end with '\n'. A text whose last line lacks one fails as incomplete instead of
  // being read as fewer items.
  for (size_t end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    ++lineNumber;
    if (end == std::string::npos) {
      ZLOG(ZLVL_ERROR, "Indice do keychain danificado (linha incompleta), FileName=[%s] Line=[%u]\n", file.c_str(),
           lineNumber);
      return ZSEC_DECODE;
    }
    std::string line = text.substr(start, end - start);
    if (lineNumber == 1) {
      if (line != kIndexHeader) {
        ZLOG(ZLVL_ERROR, "Indice do keychain danificado (cabecalho), FileName=[%s]\n", file.c_str());
        return ZSEC_DECODE;
      }
      continue;
    }
    std::vector<std::string> fields;
    IndexEntry entry;
    entry.ItemClass = ZSEC_CLASS_CERTIFICATE;
    // A line needs exactly four fields, the class word, a valid print, and two decodable fields.
    // Any one failing rejects the whole index rather than skipping the line.
    if (!TZeltaItemText::SplitFields(line, &fields) || fields.size() != 4 || fields[0] != kClassCertificate ||
        !IsPrint(fields[1]) || !TZeltaItemText::DecodeField(fields[2], &entry.Label) ||
        !TZeltaItemText::DecodeField(fields[3], &entry.TokenID)) {
      ZLOG(ZLVL_ERROR, "Indice do keychain danificado, FileName=[%s] Line=[%u]\n", file.c_str(), lineNumber);
      return ZSEC_DECODE;
    }
    entry.PrintSHA1 = fields[1];
    entries->push_back(entry);
  }
  // An existing but empty index has no header line and fails, unlike a missing index.
  if (lineNumber == 0) {
    ZLOG(ZLVL_ERROR, "Indice do keychain danificado (vazio), FileName=[%s]\n", file.c_str());
    return ZSEC_DECODE;
  }
  return ZSEC_SUCCESS;
}

// The whole index is rebuilt from entries on each change, header first, in the exact form
// ReadIndex parses.
int32_t WriteIndex(const std::string& folder, const std::vector<IndexEntry>& entries) {
  std::string text = std::string(kIndexHeader) + "\n";
  for (const IndexEntry& entry : entries)
    text += std::string(kClassCertificate) + " " + entry.PrintSHA1 + " " + TZeltaItemText::EncodeField(entry.Label) +
            " " + TZeltaItemText::EncodeField(entry.TokenID) + "\n";
  std::string file = folder + "/index";
  return TZeltaFileAtomic::WriteFile(file.c_str(), text.data(), text.size()) ? ZSEC_SUCCESS : ZSEC_IO;
}

// An attribute not given matches everything: class NONE with no label and no ValueRef matches
// every entry.
bool Matches(const IndexEntry& entry, const TZeltaKeyChainQuery* query, const std::string& valuePrint) {
  if (query->ItemClass != ZSEC_CLASS_NONE && entry.ItemClass != query->ItemClass) return false;
  if (query->Label && entry.Label != query->Label) return false;
  // ValueRef is compared by the SHA-1 of its DER, so equal bytes match whichever reference holds
  // them.
  if (query->ValueRef && entry.PrintSHA1 != valuePrint) return false;
  return true;
}

// Checks common to the calls on stored items; ZSEC_SUCCESS lets the call go on.
int32_t CheckStoredQuery(const TZeltaKeyChainQuery* query, bool classRequired) {
  // Add and delete need a class; ItemCopyMatching passes false and accepts class NONE. Any class
  // other than certificate gives -4.
  if (!query || (classRequired && query->ItemClass == ZSEC_CLASS_NONE)) return ZSEC_PARAM;
  if (query->ItemClass != ZSEC_CLASS_NONE && query->ItemClass != ZSEC_CLASS_CERTIFICATE) return ZSEC_UNIMPLEMENTED;
  return ZSEC_SUCCESS;
}

// Gives an empty text for a null reference; Matches reads it only when ValueRef is given.
std::string PrintOf(const TZeltaSecCertificate* certificate) {
  return certificate ? TZeltaItemText::Sha1Hex(certificate->DER.data(), certificate->DER.size()) : std::string();
}

}  // namespace

std::string TZeltaKeyChainPlatform::Folder() {
  const char* work = QVRP.myAPP_ModulePath;
  if (!work || !*work) return "";
  return std::string(work) + "/Keychain";
}

TZeltaSecCertificate* TZeltaKeyChainPlatform::CertificateCreateFromData(const void* der, uint64_t length) {
  // This checks shape only: an outer SEQUENCE whose content starts with a SEQUENCE. Nothing inside
  // is parsed or verified.
  if (!der || !TZeltaItemText::LooksLikeDERCertificate(static_cast<const uint8_t*>(der), length)) return nullptr;
  // nothrow new, plus catching bad_alloc from the copy, turns both allocation failures into a null
  // return instead of an exception.
  TZeltaSecCertificate* certificate = new (std::nothrow) TZeltaSecCertificate;
  if (!certificate) return nullptr;
  try {
    certificate->DER.assign(static_cast<const char*>(der), length);
  } catch (const std::bad_alloc&) {
    delete certificate;
    return nullptr;
  }
  return certificate;
}

void TZeltaKeyChainPlatform::Release(TZeltaSecCertificate* certificate) { delete certificate; }

int32_t TZeltaKeyChainPlatform::ItemAdd(const TZeltaKeyChainQuery* query, TZeltaSecCertificate** result) {
  ZTRACE();
  // Cleared first, so every early return leaves the caller's pointer null.
  if (result) *result = nullptr;
  // A token id is answered before any other check; the token service's status comes back as is and
  // nothing is stored.
  if (query && query->TokenID) return TZeltaPluginKit::TokenServiceStatus(query->TokenID);
  int32_t status = CheckStoredQuery(query, true);
  if (status != ZSEC_SUCCESS) return status;
  if (!query->ValueRef || query->ValueRef->DER.empty()) return ZSEC_PARAM;

  std::string folder = Folder();
  // The folder must exist before the lock file inside it can be opened.
  if (folder.empty() || !QVRP.CreatePath(folder.c_str(), true)) {
    ZLOG(ZLVL_ERROR, "Falha ao criar a pasta do keychain, PathName=[%s]\n", folder.c_str());
    return ZSEC_IO;
  }
  TZeltaFileLock lock((folder + "/.lock").c_str());
  if (!lock.Held()) return ZSEC_IO;
  std::vector<IndexEntry> entries;
  if ((status = ReadIndex(folder, &entries)) != ZSEC_SUCCESS) return status;
  // Duplicates are found by print, so the same DER under another label still gives -25299.
  std::string print = PrintOf(query->ValueRef);
  for (const IndexEntry& entry : entries)
    if (entry.PrintSHA1 == print) return ZSEC_DUPLICATE_ITEM;

  const std::string& der = query->ValueRef->DER;
  // The item file is written first and the index second. A failure in between leaves an unlisted
  // file, never an index line without its file.
  if (!TZeltaFileAtomic::WriteFile(ItemFile(folder, print).c_str(), der.data(), der.size())) return ZSEC_IO;
  IndexEntry entry{ZSEC_CLASS_CERTIFICATE, print, query->Label ? query->Label : "", ""};
  entries.push_back(entry);
  if ((status = WriteIndex(folder, entries)) != ZSEC_SUCCESS) {
    // The index failed: the item file goes again. One left behind is listed by no index, but it is
    // logged.
    RemoveItemFile(folder, print);
    return status;
  }
  // The returned reference is a new copy of the stored bytes. It can be null on allocation failure
  // even though the status is 0.
  if (result && query->ReturnRef) *result = CertificateCreateFromData(der.data(), der.size());
  return ZSEC_SUCCESS;
}

int32_t TZeltaKeyChainPlatform::ItemDelete(const TZeltaKeyChainQuery* query) {
  ZTRACE();
  if (query && query->TokenID) return ZSEC_UNIMPLEMENTED;
  int32_t status = CheckStoredQuery(query, true);
  if (status != ZSEC_SUCCESS) return status;
  std::string folder = Folder();
  // A missing folder means nothing to delete; this path never creates the folder or the lock file.
  if (folder.empty() || !QVRP.DirectoryExists(folder.c_str())) return ZSEC_ITEM_NOT_FOUND;
  TZeltaFileLock lock((folder + "/.lock").c_str());
  if (!lock.Held()) return ZSEC_IO;
  std::vector<IndexEntry> entries, kept, removed;
  if ((status = ReadIndex(folder, &entries)) != ZSEC_SUCCESS) return status;
  std::string print = PrintOf(query->ValueRef);
  // One pass splits the entries, and kept keeps index order for the rewrite.
  for (const IndexEntry& entry : entries) (Matches(entry, query, print) ? removed : kept).push_back(entry);
  if (removed.empty()) return ZSEC_ITEM_NOT_FOUND;
  // The index is rewritten before any file goes, so a failed write leaves index and files as they
  // were.
  if ((status = WriteIndex(folder, kept)) != ZSEC_SUCCESS) return status;
  // The index no longer lists the items; a file that cannot be removed is reported, as the
  // certificate's bytes stay on the disk.
  for (const IndexEntry& entry : removed)
    if (!RemoveItemFile(folder, entry.PrintSHA1)) status = ZSEC_IO;
  return status;
}

int32_t TZeltaKeyChainPlatform::ItemCopyMatching(const TZeltaKeyChainQuery* query,
                                                 std::vector<TZeltaKeyChainItem>* items) {
  ZTRACE();
  // items is cleared before any other check, so every return leaves it empty or holding only
  // matches.
  if (!items) return ZSEC_PARAM;
  items->clear();
  if (query && query->TokenID) return ZSEC_UNIMPLEMENTED;
  int32_t status = CheckStoredQuery(query, false);
  if (status != ZSEC_SUCCESS) return status;
  std::string folder = Folder();
  if (folder.empty() || !QVRP.DirectoryExists(folder.c_str())) return ZSEC_ITEM_NOT_FOUND;
  TZeltaFileLock lock((folder + "/.lock").c_str());
  if (!lock.Held()) return ZSEC_IO;
  std::vector<IndexEntry> entries;
  if ((status = ReadIndex(folder, &entries)) != ZSEC_SUCCESS) return status;
  // query is non-null here, since CheckStoredQuery returns -50 for null.
  std::string print = PrintOf(query->ValueRef);
  for (const IndexEntry& entry : entries) {
    if (!Matches(entry, query, print)) continue;
    std::string file = ItemFile(folder, entry.PrintSHA1);
    TZeltaMemory der;
    // The file must hold exactly the certificate its name promises.
    if (!TZeltaFileAtomic::ReadFile(file.c_str(), &der, kItemMaxLength) ||
        !TZeltaItemText::LooksLikeDERCertificate(der.FileData, der.Count()) ||
        TZeltaItemText::Sha1Hex(der.FileData, der.Count()) != entry.PrintSHA1) {
      // One damaged item fails the whole call and drops the items gathered so far, so no partial
      // list is returned.
      ZLOG(ZLVL_ERROR, "Item do keychain danificado, FileName=[%s]\n", file.c_str());
      items->clear();
      return ZSEC_DECODE;
    }
    items->push_back(TZeltaKeyChainItem{entry.ItemClass, entry.Label, entry.TokenID, entry.PrintSHA1,
                                        std::string(reinterpret_cast<const char*>(der.FileData), der.Count())});
  }
  // Nothing matching gives -25300 even when the store exists and is sound.
  return items->empty() ? ZSEC_ITEM_NOT_FOUND : ZSEC_SUCCESS;
}

// Statuses not listed get a generic text. Every text is a static string, never null and not to be
// freed.
const char* TZeltaKeyChainPlatform::CopyErrorMessageString(int32_t status) {
  switch (status) {
    case ZSEC_SUCCESS:
      return "No error.";
    case ZSEC_UNIMPLEMENTED:
      return "Function or operation not implemented.";
    case ZSEC_IO:
      return "I/O error.";
    case ZSEC_PARAM:
      return "One or more parameters passed to a function were not valid.";
    case ZSEC_ALLOCATE:
      return "Failed to allocate memory.";
    case ZSEC_DUPLICATE_ITEM:
      return "The specified item already exists in the keychain.";
    case ZSEC_ITEM_NOT_FOUND:
      return "The specified item could not be found in the keychain.";
    case ZSEC_INVALID_ITEM_REF:
      return "The specified item is no longer valid.";
    case ZSEC_DECODE:
      return "The keychain data is damaged and could not be decoded.";
    default:
      return "Unknown status.";
  }
}
