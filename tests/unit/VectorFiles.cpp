// Readers for the CAVP response files and the RFC 8017 example files (see VectorFiles.h).
#include "VectorFiles.h"

#include <sys/stat.h>

#include <cctype>
#include <fstream>

namespace vectors {

namespace {

// Removes leading and trailing whitespace, so an all-blank line becomes "", which the readers
// treat as a separator; the unsigned char cast keeps isspace defined for bytes above 127.
std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// Keeps the text after the last '/', or the whole path when there is none, so record names stay
// short.
std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A line of hex byte pairs separated by blanks ("a5 6e 4a ...").
bool IsHexLine(const std::string& line) {
  // An empty line is not a hex line, so blank separators never reach a value.
  if (line.empty()) return false;
  for (char c : line) {
    if (!isxdigit(static_cast<unsigned char>(c)) && c != ' ') return false;
  }
  return true;
}

}  // namespace

// Returns the configured folder only if it is still a directory at run time; "" lets tests skip
// with MissingMessage().
std::string Root() {
#ifdef TOKORA_CRYPTO_VECTORS
  struct stat st;
  if (stat(TOKORA_CRYPTO_VECTORS, &st) == 0 && S_ISDIR(st.st_mode)) return TOKORA_CRYPTO_VECTORS;
#endif
  return "";
}

std::string PathOf(const std::string& relative) { return Root() + "/" + relative; }

std::string MissingMessage() {
  return "published test vectors not installed (Debian package python3-cryptography-vectors; "
         "scripts/install-deps.sh installs it, then configure again)";
}

// Skips every non-hex character, such as blanks and colons, and pairs digits high then low: "a5
// 6e" gives {0xA5, 0x6E}, and in "abc" the unpaired 'c' is dropped.
Bytes FromHex(const std::string& hex) {
  Bytes out;
  int high = -1;
  for (char c : hex) {
    if (!isxdigit(static_cast<unsigned char>(c))) continue;
    const int v = isdigit(static_cast<unsigned char>(c)) ? c - '0' : (tolower(c) - 'a' + 10);
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  return out;
}

// Linear scan in file order; with a duplicate name, Text returns the first one's value.
bool CavpRecord::Has(const std::string& name) const {
  for (const auto& f : fields)
    if (f.first == name) return true;
  return false;
}

std::string CavpRecord::Text(const std::string& name) const {
  for (const auto& f : fields)
    if (f.first == name) return f.second;
  return "";
}

Bytes CavpRecord::Hex(const std::string& name) const { return FromHex(Text(name)); }

std::string CavpRecord::Name() const { return file + ":" + std::to_string(line); }

bool ReadCavp(const std::string& path, std::vector<CavpRecord>* records) {
  std::ifstream in(path);
  if (!in) return false;
  const std::string file = BaseName(path);
  std::string section, raw;
  CavpRecord current;
  size_t number = 0;
  // Pushes only records that have fields, then starts a fresh one, so repeated blank lines or
  // headers add no empty records.
  auto flush = [&]() {
    if (!current.fields.empty()) records->push_back(current);
    current = CavpRecord();
  };
  while (std::getline(in, raw)) {
    ++number;
    const std::string line = Trim(raw);
    if (line.empty()) {
      flush();
      continue;
    }
    if (line[0] == '#') continue;
    if (line[0] == '[') {
      flush();
      const size_t close = line.find(']');
      // Takes the text up to ']', or to the end if there is none: "[L = 20]" gives "L = 20".
      section = Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    // The first field fixes the record's file, section and line, so Name() points at where the
    // record starts.
    if (current.fields.empty()) {
      current.file = file;
      current.section = section;
      current.line = number;
    }
    current.fields.emplace_back(Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
  }
  flush();
  return true;
}

bool ReadRsaExamples(const std::string& path, std::vector<RsaExampleKey>* keys) {
  std::ifstream in(path);
  if (!in) return false;
  std::string raw;
  // While null, hex lines are dropped, which happens after an unrecognised label.
  Bytes* target = nullptr;  // where hex lines go
  bool privatePart = false;
  while (std::getline(in, raw)) {
    const std::string line = Trim(raw);
    if (IsHexLine(line)) {
      if (target != nullptr) {
        const Bytes more = FromHex(line);
        target->insert(target->end(), more.begin(), more.end());
      }
      continue;
    }
    // Blank and '-' lines leave target as it is, so a value's hex may span them.
    if (line.empty() || line[0] == '-') continue;
    // Any other text line ends the current value.
    target = nullptr;
    if (line.compare(0, 2, "# ") != 0) continue;
    const std::string text = Trim(line.substr(2));
    // "Example 3: A 1026-bit RSA key pair" opens a key; "... Example 3.4" a signature example.
    const size_t at = text.find("Example ");
    if (at != std::string::npos) {
      // The id runs up to ':' or a blank: "Example 3: A 1026-bit" gives "3", and "... Example 3.4"
      // gives "3.4"; a dotless id starts a key only when the line begins with "Example ".
      const std::string id = text.substr(at + 8, text.find_first_of(": ", at + 8) - (at + 8));
      if (id.find('.') == std::string::npos && text.compare(0, 8, "Example ") == 0) {
        keys->push_back(RsaExampleKey());
        keys->back().name = "Example " + id;
        privatePart = false;
      } else if (id.find('.') != std::string::npos && !keys->empty()) {
        keys->back().examples.push_back(RsaExample());
        keys->back().examples.back().name = "Example " + id;
      }
      continue;
    }
    // Labels before the first key have nowhere to go.
    if (keys->empty()) continue;
    RsaExampleKey& key = keys->back();
    if (text == "Private key") privatePart = true;
    if (text.empty() || text.back() != ':') continue;
    const std::string label = text.substr(0, text.size() - 1);
    // Once the key has an example, only message, salt and signature labels are taken; later key
    // labels are ignored.
    RsaExample* example = key.examples.empty() ? nullptr : &key.examples.back();
    if (example != nullptr) {
      if (label == "Message to be signed") target = &example->message;
      else if (label == "Salt") target = &example->salt;
      else if (label == "Signature") target = &example->signature;
      continue;
    }
    // The public part names e "Exponent"; the private part names it "Public exponent" and d "Exponent".
    if (label == "Modulus") target = privatePart ? nullptr : &key.n;
    else if (label == "Exponent") target = privatePart ? &key.d : &key.e;
    else if (label == "Prime 1") target = &key.p;
    else if (label == "Prime 2") target = &key.q;
    else if (label == "Prime exponent 1") target = &key.dp;
    else if (label == "Prime exponent 2") target = &key.dq;
    else if (label == "Coefficient") target = &key.qinv;
  }
  return true;
}

}  // namespace vectors
