// TZeltaTLV: a small BER-style tag-length-value tree. Reads the DER of RSA keys and builds the DER
// of certificate names and serial numbers; the token objects' attributes use it as well.
//
// Element format: the significant bytes of the tag number (most significant first), then the
// length (below 0x80 one byte; else 0x82, 0x83 or 0x84 followed by 2, 3 or 4 big-endian bytes),
// then the value. Decoding accepts any 0x81..0x84 length form; the indefinite form is refused.
#pragma once

#include <cstdint>

#include "TZeltaList.h"
#include "TZeltaMemory.h"

class TZeltaTLV {
 public:
  TZeltaTLV();
  ~TZeltaTLV();
  TZeltaTLV(const TZeltaTLV&) = delete;
  TZeltaTLV& operator=(const TZeltaTLV&) = delete;

  // Destroys every child and zeroes the numbers; TagValue is kept.
  bool Clear();
  // Makes this node the element; a constructed tag decodes its value into children.
  bool SetValue(unsigned tag, const unsigned char* data, unsigned length, signed char reverse);
  // Appends a new child built by SetValue; a failed child is discarded.
  bool AddTag(unsigned tag, const unsigned char* data, unsigned long length, signed char reverse);
  bool AddTag(unsigned tag, const TZeltaMemory* value);
  // Tag 0: this node; otherwise the index-th child (from 0) with that tag, or null.
  TZeltaTLV* GetValueTLV(unsigned tag, unsigned short index);
  bool HasTag(unsigned tag, unsigned short index);
  // Appends the value of that child to out.
  bool GetValueData(TZeltaMemory* out, unsigned tag, unsigned short index);
  // Parses the data into children appended to ListTAG.
  bool Decode(const TZeltaMemory* data);
  // Replaces TagValue by the encodings of the children.
  bool Encode();
  bool LoadFromFile(const char* fileName);

  uint64_t Count() const { return ListTAG.Count(); }
  TZeltaTLV* GetItem(uint64_t index) { return static_cast<TZeltaTLV*>(ListTAG.GetItem(index)); }

  TZeltaList ListTAG;  // owned TZeltaTLV*
  uint8_t QtdBytesOfLen;
  uint8_t TagNumberLenBytes;
  uint32_t TagNumber;
  TZeltaMemory TagValue;
  uint32_t TagValueLen;
  uint32_t TagClass;
  uint32_t TagConstructed;
};
