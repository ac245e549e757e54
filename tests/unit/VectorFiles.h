// Readers for the published known-answer vector files that Debian's python3-cryptography-vectors
// package installs: NIST CAVP response files (.rsp: "[section]" headers and "NAME = value"
// records) and the RFC 8017 example files (pss-vect.txt, pkcs1v15sign-vectors.txt: "# Label:"
// lines followed by hex bytes). The tests turn them into tables of named cases at run time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vectors {

typedef std::vector<uint8_t> Bytes;

// The folder of the vectors as found when the build was configured; "" when the package was not
// installed then or has gone since.
std::string Root();
// root + "/" + relative.
std::string PathOf(const std::string& relative);
// The message a test skips with when the vectors are missing.
std::string MissingMessage();

Bytes FromHex(const std::string& hex);

// One record of a response file: the section it sits in and its fields in file order.
struct CavpRecord {
  std::string file;     // base name of the file, for case names
  std::string section;  // text between the brackets of the last "[...]" line, e.g. "ENCRYPT", "L = 20"
  size_t line = 0;      // line of the record's first field
  std::vector<std::pair<std::string, std::string>> fields;

  bool Has(const std::string& name) const;
  // The field's text ("" when absent) and as bytes.
  std::string Text(const std::string& name) const;
  Bytes Hex(const std::string& name) const;
  // "file:line", unique within a run.
  std::string Name() const;
};

// Every record of a response file; false when it cannot be read.
bool ReadCavp(const std::string& path, std::vector<CavpRecord>* records);

// One key of an RFC 8017 example file and its signature examples.
struct RsaExample {
  std::string name;  // "Example 1.2"
  Bytes message, salt, signature;
};
struct RsaExampleKey {
  std::string name;  // "Example 1"
  Bytes n, e, d, p, q, dp, dq, qinv;
  std::vector<RsaExample> examples;
};

bool ReadRsaExamples(const std::string& path, std::vector<RsaExampleKey>* keys);

}  // namespace vectors
