// TZeltaTLV: building, encoding and decoding tag-length-value trees.
#include "TZeltaTLV.h"

#include <new>

#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"

namespace {

// Deeper nesting than any key, name or attribute structure needs; bounds the recursion (and the
// copies of each level) that hostile data could otherwise drive until the stack runs out.
constexpr int kMaxDepth = 64;
// Per thread, so decodes on different threads count their nesting separately. It is raised only
// while a Decode is inside its loop.
thread_local int decodeDepth = 0;

// Number of significant bytes of a tag number (0 for tag 0).
uint8_t TagBytes(uint32_t tag) {
  // Counts down from 4 past each zero top byte. Example: 0x9F02 passes the two zero top bytes and
  // stops at 0x9F, giving 2.
  uint8_t bytes = 4;
  for (uint32_t mask = 0xFF000000u; bytes > 0 && (tag & mask) == 0; mask >>= 8) bytes--;
  return bytes;
}

// Length code: 1 short form, 2 to 4 the long forms 0x82 to 0x84.
uint8_t LengthCode(uint64_t length) {
  // Example: 100 gives code 1 (one byte 0x64); 200 gives code 2, written by AppendElement as 0x82
  // 0x00 0xC8; 70,000 gives code 4 (0x84 and four bytes).
  if (length < 0x80) return 1;
  if (length <= 0xFF) return 2;
  if (length <= 0xFFFF) return 3;
  return 4;
}

// Writes one element: the tag's significant bytes with the most significant first, then the
// length, then the value. The header holds at most 4 tag bytes, one length code and 4 length
// bytes, hence 9. Lengths above 32 bits are refused because the longest form carries four bytes.
bool AppendElement(TZeltaMemory* out, uint32_t tag, const TZeltaMemory& value) {
  uint64_t length = value.Count();
  if (length > UINT32_MAX) return false;
  uint8_t header[4 + 1 + 4];
  unsigned used = 0;
  for (int i = TagBytes(tag) - 1; i >= 0; --i) header[used++] = static_cast<uint8_t>(tag >> (8 * i));
  uint8_t code = LengthCode(length);
  if (code == 1) {
    header[used++] = static_cast<uint8_t>(length);
  } else {
    header[used++] = static_cast<uint8_t>(0x80 | code);
    for (int i = code - 1; i >= 0; --i) header[used++] = static_cast<uint8_t>(length >> (8 * i));
  }
  if (!out->Add(header, used)) return false;
  return length == 0 || out->Add(value.FileData, length);
}

}  // namespace

// An empty element: no tag, no value and no children.
TZeltaTLV::TZeltaTLV()
    : QtdBytesOfLen(0), TagNumberLenBytes(0), TagNumber(0), TagValueLen(0), TagClass(0), TagConstructed(0) {}

TZeltaTLV::~TZeltaTLV() {
  Clear();
  TagValue.Clear();
  ListTAG.Clear(false);
}

// Deletes every owned child and resets the header fields. TagValue is kept here, and SetValue
// clears it separately.
bool TZeltaTLV::Clear() {
  for (uint64_t i = 0; i < ListTAG.Count(); ++i) delete static_cast<TZeltaTLV*>(ListTAG.GetItem(i));
  ListTAG.Clear(false);
  QtdBytesOfLen = 0;
  TagNumberLenBytes = 0;
  TagNumber = 0;
  TagValueLen = 0;
  TagClass = 0;
  TagConstructed = 0;
  return true;
}

// Replaces this element. Tag 0 is refused, and so is a null data pointer with a non-zero length.
// Class and constructed flag come from the tag's top byte. Example: 0x70 gives class 0x70 >> 6 =
// 1, and bit 0x20 is set, so the value is decoded at once into children.
bool TZeltaTLV::SetValue(unsigned tag, const unsigned char* data, unsigned length, signed char reverse) {
  Clear();
  uint8_t tagBytes = TagBytes(tag);
  if (tagBytes == 0) {
    ZLOG(ZLVL_ERROR, "Falha ao calcular TagNumberLenBytes=[%d], SetTagNumber=[%d]\n", tagBytes, tag);
    return false;
  }
  if (data == nullptr && length > 0) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, SetData=[%p] SetDataLen=[%u]\n", static_cast<const void*>(data), length);
    return false;
  }
  TagNumberLenBytes = tagBytes;
  QtdBytesOfLen = LengthCode(length);
  TagValue.Clear();
  if (length > 0 && !TagValue.AddWithXOR(0, nullptr, 0, data, length, reverse != 0)) {
    ZLOG(ZLVL_ERROR, "Falha ao copiar valor, SetDataLen=[%u]\n", length);
    return false;
  }
  uint8_t leading = static_cast<uint8_t>(tag >> (8 * (tagBytes - 1)));
  TagClass = leading >> 6;
  TagNumber = tag;
  TagValueLen = length;
  TagConstructed = (leading & 0x20) ? 1 : 0;
  // Decoding a constructed value recurses through AddTag into Decode, bounded by kMaxDepth; a
  // malformed value makes SetValue fail.
  if (TagConstructed == 1) return Decode(&TagValue);
  return true;
}

// SetValue takes an unsigned length, so anything above 32 bits is refused before the conversion.
// The new child is owned by ListTAG only once Add succeeds; otherwise it is deleted here.
bool TZeltaTLV::AddTag(unsigned tag, const unsigned char* data, unsigned long length, signed char reverse) {
  if (length > UINT32_MAX) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, SetDataLen=[%lu]\n", length);
    return false;
  }
  TZeltaTLV* child = new (std::nothrow) TZeltaTLV();
  if (child == nullptr) return false;
  if (!child->SetValue(tag, data, static_cast<unsigned>(length), reverse) || !ListTAG.Add(child)) {
    delete child;
    return false;
  }
  return true;
}

bool TZeltaTLV::AddTag(unsigned tag, const TZeltaMemory* value) {
  if (value == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, SetDataValue=[%p]\n", static_cast<const void*>(value));
    return false;
  }
  return AddTag(tag, value->FileData, value->Count(), 0);
}

// Tag 0 returns this element itself. Otherwise only direct children are searched, and index counts
// matches of the same tag. Example: with children 0x5A, 0x9F02, 0x5A, (0x5A, 1) returns the third
// child.
TZeltaTLV* TZeltaTLV::GetValueTLV(unsigned tag, unsigned short index) {
  if (tag == 0) return this;
  unsigned short seen = 0;
  for (uint64_t i = 0; i < ListTAG.Count(); ++i) {
    TZeltaTLV* child = GetItem(i);
    if (child == nullptr || child->TagNumber != tag) continue;
    if (seen == index) return child;
    seen++;
  }
  return nullptr;
}

bool TZeltaTLV::HasTag(unsigned tag, unsigned short index) { return GetValueTLV(tag, index) != nullptr; }

// Fails for a missing child or one with no value bytes. out is not cleared here, and the child's
// value goes through out->Add.
bool TZeltaTLV::GetValueData(TZeltaMemory* out, unsigned tag, unsigned short index) {
  if (out == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro Invalido, ValueRet=[%p]\n", static_cast<void*>(out));
    return false;
  }
  TZeltaTLV* child = GetValueTLV(tag, index);
  if (child == nullptr) {
    ZLOG(ZLVL_ERROR, "TagNumberParam não encontrada, TagNumberParam=[%d]\n", tag);
    return false;
  }
  if (child->TagValue.Count() == 0) {
    ZLOG(ZLVL_ERROR, "ValueData não foi definido para ZeltaTLVTmp=[%p]\n", static_cast<void*>(child));
    return false;
  }
  if (child->TagValueLen == 0) return false;
  return out->Add(&child->TagValue);
}

bool TZeltaTLV::Decode(const TZeltaMemory* data) {
  ZTRACE();
  if (data == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, DataToParse=[%p]\n", static_cast<const void*>(data));
    return false;
  }
  // When SetValue passes its own TagValue, the copy is skipped because the data is already in
  // place.
  if (data != &TagValue && !TagValue.LoadFromMemory(data->FileData, data->Count())) {
    ZLOG(ZLVL_ERROR, "Falha ao copiar DataToParse, len=[%llu]\n", static_cast<unsigned long long>(data->Count()));
    TagValue.Clear();
    return false;
  }
  const uint64_t total = TagValue.Count();
  if (total == 0) {
    ZLOG(ZLVL_ERROR, "TagValue não possui dados\n");
    return false;
  }
  if (decodeDepth >= kMaxDepth) {
    ZLOG(ZLVL_ERROR, "Aninhamento do TLV superior a %d niveis\n", kMaxDepth);
    TagValue.Clear();
    return false;
  }
  decodeDepth++;
  const uint8_t* bytes = TagValue.FileData;
  uint64_t count = 0;
  bool ok = true;
  while (ok && count < total) {
    // Identifier: further bytes follow while the byte just taken has its low five bits all set.
    uint32_t tag = 0;
    unsigned tagBytes = 0;
    bool more = true;
    // Example: bytes 0x9F 0x02 give 0x9F with low bits 0x1F, so another byte is read; 0x02 ends
    // the tag, and the tag is 0x9F02. A fifth byte is refused because the tag must fit 32 bits.
    while (more) {
      if (count >= total) {
        ZLOG(ZLVL_ERROR, "Não foi possivel recuperar byte para formar o TagNumber, count=[%d] countByteParse=[%d]\n",
             static_cast<int>(count), static_cast<int>(tagBytes));
        ok = false;
        break;
      }
      if (tagBytes == 4) {
        ZLOG(ZLVL_ERROR, "TagNumber superior a 4 bytes, count=[%d]\n", static_cast<int>(count));
        ok = false;
        break;
      }
      uint8_t byte = bytes[count++];
      tag = (tag << 8) | byte;
      tagBytes++;
      more = (byte & 0x1F) == 0x1F;
    }
    if (!ok) break;

    if (count >= total) {
      ZLOG(ZLVL_ERROR, "Não foi possivel recuperar len do TLV, count=[%d] LenFileData=[%d]\n", static_cast<int>(count),
           static_cast<int>(total));
      ok = false;
      break;
    }
    uint8_t lengthByte = bytes[count++];
    uint64_t length = lengthByte;
    // Long form: the low seven bits give the count of length bytes. Example: 0x81 0xC8 gives 200.
    // A count of 0 (indefinite) or more than 4 is refused, as is a count running past the data.
    if (lengthByte & 0x80) {
      unsigned lengthBytes = lengthByte & 0x7F;
      if (lengthBytes > 4) {
        ZLOG(ZLVL_ERROR, "Numero bytes no len do TLV é superior a 4 bytes, TagLenTmp=[%02X] QtdBytesOfLen=[%d]\n",
             lengthByte, lengthBytes);
        ok = false;
        break;
      }
      if (lengthBytes == 0) {
        ZLOG(ZLVL_ERROR, "Tamanho indefinido do TLV não suportado, TagLenTmp=[%02X]\n", lengthByte);
        ok = false;
        break;
      }
      if (lengthBytes > total - count) {
        ZLOG(ZLVL_ERROR, "Não foi possivel recuperar len do TLV, count=[%d] LenFileData=[%d]\n",
             static_cast<int>(count), static_cast<int>(total));
        ok = false;
        break;
      }
      length = 0;
      for (unsigned i = 0; i < lengthBytes; ++i) length = (length << 8) | bytes[count++];
    }
    // count never exceeds total here, so total − count cannot wrap. A value running past the end
    // fails the whole decode.
    if (length > total - count) {
      ZLOG(ZLVL_ERROR, "Não foi possivel recuperar valor, TagLenTmp=[%u] + count=[%d] maior que LenFileData=[%d]\n",
           static_cast<unsigned>(length), static_cast<int>(count), static_cast<int>(total));
      ok = false;
      break;
    }
    if (!AddTag(tag, bytes + count, static_cast<unsigned long>(length), 0)) {
      ZLOG(ZLVL_ERROR, "Falha ao adicionar TagNumber=[0x%X] len=[%u]\n", tag, static_cast<unsigned>(length));
      ok = false;
      break;
    }
    count += length;
  }
  if (ok && count != total) {
    ZLOG(ZLVL_ERROR, "Falha no Parse, tamanho recebido não é esperado, count=[%d] LenFileData=[%d]\n",
         static_cast<int>(count), static_cast<int>(total));
    ok = false;
  }
  // Every path past the increment reaches this line. On failure TagValue is cleared, while
  // children added before the error stay in ListTAG.
  decodeDepth--;
  if (!ok) TagValue.Clear();
  return ok;
}

// Rebuilds TagValue from the direct children's current TagValue only. It does not recurse, so a
// constructed child needs its own Encode first. TagValueLen and the header fields are left
// unchanged.
bool TZeltaTLV::Encode() {
  ZTRACE();
  TagValue.Clear();
  for (uint64_t i = 0; i < ListTAG.Count(); ++i) {
    TZeltaTLV* child = GetItem(i);
    if (child == nullptr) continue;
    if (!AppendElement(&TagValue, child->TagNumber, child->TagValue)) {
      ZLOG(ZLVL_ERROR, "Falha ao codificar TagNumber=[0x%X]\n", child->TagNumber);
      TagValue.Clear();
      return false;
    }
  }
  return true;
}

// The file's bytes become this element's value and are decoded into its children; a missing or
// unreadable file fails before any decode.
bool TZeltaTLV::LoadFromFile(const char* fileName) {
  ZTRACE();
  TZeltaMemory data;
  if (fileName == nullptr || !data.LoadFromFile(fileName)) {
    ZLOG(ZLVL_ERROR, "Falha ao carregar arquivo, fileName=[%s]\n", fileName ? fileName : "(null)");
    return false;
  }
  return Decode(&data);
}
