// Attribute templates and attribute sets: which attributes each class has, how values are stored
// and refused, the caller-template checks, and the search match rule.
#include <gtest/gtest.h>

#include <p11-kit/pkcs11.h>

#include <cstring>
#include <string>
#include <vector>

#include "TObjectAttribTemplatePKCS.h"
#include "TQVObjectAttribPKCS11.h"
#include "TQVObjectPKCS11.h"

namespace {

// ---- attributes per class ----

struct ClassCase {
  const char* name;
  CK_OBJECT_CLASS cls;
  uint8_t isPrivate;
  // The number of attributes Count() reports once CreateFromTemplate has built the set for this
  // class.
  uint64_t count;
};

// Class table rows plus those of the thirty every object has that the class table lacks.
const ClassCase kClassCases[] = {
    {"Certificate", CKO_CERTIFICATE, 0, 33},
    {"PublicKey", CKO_PUBLIC_KEY, 0, 35},    // with CKA_MODULUS_BITS
    {"PrivateKey", CKO_PRIVATE_KEY, 1, 42},  // with CKA_ALWAYS_SENSITIVE and CKA_ALWAYS_AUTHENTICATE
    {"Data", CKO_DATA, 0, 31},
    {"SecretKey", CKO_SECRET_KEY, 0, 31},
};

// Each row of kClassCases runs as its own test, so one class failing does not hide the others.
class P11AttribClass : public ::testing::TestWithParam<ClassCase> {};

TEST_P(P11AttribClass, CreateFromTemplateListsTheClassAttributesAndSetsClassTokenPrivate) {
  const ClassCase& c = GetParam();
  TQVObjectAttribPKCS11 set;
  // The fourth argument is what the test then reads back as Token. A null first argument is
  // accepted for all five classes.
  ASSERT_EQ(set.CreateFromTemplate(nullptr, c.cls, c.isPrivate, 1), CKR_OK);
  EXPECT_EQ(set.Count(), c.count);
  EXPECT_EQ(set.ObjectClass, c.cls);
  EXPECT_EQ(set.Token, 1);
  EXPECT_EQ(set.Private, c.isPrivate);
  // Every attribute appears once.
  for (uint64_t i = 0; i < set.Count(); ++i) {
    str_TemplateConfig* row = nullptr;
    // GetConfigIndex walks the set by position, and GetConfigType returns the first row of a type.
    // The two agree only when no earlier position holds the same type, so a duplicate type would
    // fail here at its second position.
    ASSERT_EQ(set.GetConfigIndex(i, &row, 0, 0), CKR_OK);
    str_TemplateConfig* first = nullptr;
    ASSERT_EQ(set.GetConfigType(row->type, 0, &first), CKR_OK);
    EXPECT_EQ(first, row) << std::hex << row->type;
  }
  // The index equal to Count() is one past the last row. It is refused even though the out pointer
  // is null.
  EXPECT_EQ(set.GetConfigIndex(set.Count(), nullptr, 0, 0), CKR_ATTRIBUTE_TYPE_INVALID);
  // A class table row wins over the row every object has: CKA_ID is read-only on certificates.
  str_TemplateConfig* id = nullptr;
  ASSERT_EQ(set.GetConfigType(CKA_ID, 0, &id), CKR_OK);
  // For the other four classes CKA_ID is writable, which shows that their CKA_ID row is not a
  // read-only one.
  EXPECT_EQ(id->ReadOnly, c.cls == CKO_CERTIFICATE ? 1 : 0);
}

// The name field becomes the test name, so each name must be unique and a valid identifier.
INSTANTIATE_TEST_SUITE_P(Cases, P11AttribClass, ::testing::ValuesIn(kClassCases),
                         [](const ::testing::TestParamInfo<ClassCase>& row) { return std::string(row.param.name); });

TEST(P11AttribSet, UnknownClassIsRefusedAndLeavesTheSetEmpty) {
  TQVObjectAttribPKCS11 set;
  // Class 5 is outside the five classes the template knows. The refusal leaves Count() at zero
  // rather than a partly built set.
  EXPECT_EQ(set.CreateFromTemplate(nullptr, 5, 0, 1), CKR_TEMPLATE_INCONSISTENT);
  EXPECT_EQ(set.Count(), 0u);
}

// ---- storing values ----

struct SetValueCase {
  const char* name;
  CK_ATTRIBUTE_TYPE type;
  // This value is written with fromCaller 0, so read-only rows accept it. It sets up the state the
  // second write is checked against.
  std::vector<uint8_t> before;  // stored first (not from the caller); empty: nothing
  std::vector<uint8_t> value;
  // This is the fourth argument of SetValue. When it is nonzero the write counts as the caller's,
  // so read-only rows refuse it, and Marked takes this value on success.
  uint8_t fromCaller;
  CK_RV result;
  std::vector<uint8_t> after;   // what a read gives afterwards
};

// Every case runs on a private-key set. In BoolWrongWidthZeroesTheSlot the slot first holds {1}. A
// four-byte write to the one-byte bool is then refused, and afterwards nothing reads back.
// ULongNeedsEightBytes shows that a four-byte CK_ULONG is refused. MissingAttribute is not in the
// private-key set at all. ListedWithoutStorage has a row but fails with CKR_GENERAL_ERROR.
const SetValueCase kSetValueCases[] = {
    {"BoolExactWidth", CKA_SIGN, {}, {1}, 0, CKR_OK, {1}},
    {"BoolWrongWidthZeroesTheSlot", CKA_SIGN, {1}, {1, 0, 0, 0}, 0, CKR_DATA_LEN_RANGE, {}},
    {"ULongNeedsEightBytes", CKA_KEY_TYPE, {}, {0, 0, 0, 0}, 0, CKR_DATA_LEN_RANGE, {}},
    {"BufferAnyLength", CKA_LABEL, {}, std::vector<uint8_t>(300, 'x'), 1, CKR_OK, std::vector<uint8_t>(300, 'x')},
    {"BufferEmptied", CKA_LABEL, {'a', 'b'}, {}, 1, CKR_OK, {}},
    {"ReadOnlyFromCaller", CKA_SIGN, {1}, {0}, 1, CKR_ATTRIBUTE_READ_ONLY, {1}},
    {"ReadOnlyInternalWrite", CKA_SIGN, {1}, {0}, 0, CKR_OK, {0}},
    {"MissingAttribute", CKA_APPLICATION, {}, {1}, 1, CKR_ATTRIBUTE_TYPE_INVALID, {}},
    {"ListedWithoutStorage", CKA_QV_VENDOR_DATA, {}, {1}, 1, CKR_GENERAL_ERROR, {}},
    {"VendorFlagIsWritable", CKA_QV_VENDOR_FLAG, {}, {1}, 1, CKR_OK, {1}},
};

class P11AttribSetValue : public ::testing::TestWithParam<SetValueCase> {};

TEST_P(P11AttribSetValue, StoresOrRefuses) {
  const SetValueCase& c = GetParam();
  TQVObjectAttribPKCS11 set;
  ASSERT_EQ(set.CreateFromTemplate(nullptr, CKO_PRIVATE_KEY, 1, 1), CKR_OK);
  if (!c.before.empty()) {
    ASSERT_EQ(set.SetValue(c.type, c.before.data(), c.before.size(), 0, 0), CKR_OK);
  }
  EXPECT_EQ(set.SetValue(c.type, c.value.data(), c.value.size(), c.fromCaller, 0), c.result);
  str_TemplateConfig* row = nullptr;
  // An attribute the set lacks has no row to read, so the refusal itself is the whole check.
  if (set.GetConfigType(c.type, 0, &row) != CKR_OK) return;
  std::vector<uint8_t> read;
  // A null value pointer reads as an empty vector, which is what an empty after expects.
  if (row->value) read.assign(static_cast<uint8_t*>(row->value), static_cast<uint8_t*>(row->value) + row->length);
  EXPECT_EQ(read, c.after);
  // Marked is compared only after a successful write; the expectations say nothing about it after
  // a refusal.
  if (c.result == CKR_OK) {
    EXPECT_EQ(row->Marked, c.fromCaller);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, P11AttribSetValue, ::testing::ValuesIn(kSetValueCases),
                         [](const ::testing::TestParamInfo<SetValueCase>& row) { return std::string(row.param.name); });

TEST(P11AttribSet, StoringTheSameBufferTwiceKeepsTheStorage) {
  TQVObjectAttribPKCS11 set;
  ASSERT_EQ(set.CreateFromTemplate(nullptr, CKO_CERTIFICATE, 0, 1), CKR_OK);
  const char label[] = "signer";
  // Only the six letters are passed, without a terminator, yet Text() later reads back exactly
  // "signer".
  ASSERT_EQ(set.SetValue(CKA_LABEL, label, 6, 1, 0), CKR_OK);
  const uint8_t* storage = set.Label.FileData;
  ASSERT_EQ(set.SetValue(CKA_LABEL, label, 6, 1, 0), CKR_OK);
  // A second write of identical bytes leaves FileData at the same address, so the buffer is not
  // replaced.
  EXPECT_EQ(set.Label.FileData, storage);
  EXPECT_EQ(std::string(set.Label.Text()), "signer");
}

TEST(P11AttribSet, ClearedSetIsExtractableUntilAValueIsStored) {
  TQVObjectAttribPKCS11 set;
  // Extractable reads 1 even before CreateFromTemplate, and building the set does not change it.
  EXPECT_EQ(set.Extractable, 1);
  ASSERT_EQ(set.CreateFromTemplate(nullptr, CKO_PRIVATE_KEY, 1, 1), CKR_OK);
  EXPECT_EQ(set.Extractable, 1);
  str_TemplateConfig* row = nullptr;
  ASSERT_EQ(set.GetConfigType(CKA_EXTRACTABLE, 0, &row), CKR_OK);
  EXPECT_EQ(row->value, nullptr);  // not stored yet: reads as no value
  // This four-argument form takes the byte itself. Storing it through the CKA_EXTRACTABLE row also
  // changes the Extractable field, so the row and the field hold the same flag.
  ASSERT_EQ(set.SetValue(CKA_EXTRACTABLE, static_cast<uint8_t>(0), 0, 0), CKR_OK);
  EXPECT_EQ(set.Extractable, 0);
}

// ---- the search match ----

struct MatchCase {
  const char* name;
  std::vector<std::pair<CK_ATTRIBUTE_TYPE, std::vector<uint8_t>>> entries;  // empty value: null pValue
  // How many CKA_CLASS entries with a null pValue are appended after the listed ones.
  size_t extraNullEntries;
  bool match;
};

// The bytes are in host order and sizeof(CK_ULONG) long. This is the same form in which the set
// holds its class.
std::vector<uint8_t> ULong(CK_ULONG v) {
  std::vector<uint8_t> bytes(sizeof(v));
  memcpy(bytes.data(), &v, sizeof(v));
  return bytes;
}

// The set holds the exponent {0,1,0,1} and the ID "AB". {1,0,1} matches because the stored value's
// leading zero is ignored for the exponent. {0,0,1,0,1} fails because it is longer than the four
// stored bytes. For CKA_ID, {'A'} fails because other attributes must have the same length. A null
// value is skipped. Yet 36 null entries fail where 35 match, because the template may not have
// more entries than the set's 35 attributes.
const MatchCase kMatchCases[] = {
    {"EmptyTemplate", {}, 0, true},
    {"ClassMatches", {{CKA_CLASS, ULong(CKO_PUBLIC_KEY)}}, 0, true},
    {"ClassDiffers", {{CKA_CLASS, ULong(CKO_PRIVATE_KEY)}}, 0, false},
    {"NullValueIsIgnored", {{CKA_CLASS, {}}}, 0, true},
    {"ExponentWithoutLeadingZero", {{CKA_PUBLIC_EXPONENT, {1, 0, 1}}}, 0, true},
    {"ExponentLongerThanStored", {{CKA_PUBLIC_EXPONENT, {0, 0, 1, 0, 1}}}, 0, false},
    {"ExponentOtherValue", {{CKA_PUBLIC_EXPONENT, {3}}}, 0, false},
    {"OtherAttributeShorter", {{CKA_ID, {'A'}}}, 0, false},
    {"IdMatches", {{CKA_ID, {'A', 'B'}}}, 0, true},
    {"AttributeTheObjectLacks", {{CKA_PRIVATE_EXPONENT, {1}}}, 0, false},
    {"AllOfSeveral", {{CKA_ID, {'A', 'B'}}, {CKA_TOKEN, {1}}, {CKA_CLASS, ULong(CKO_PUBLIC_KEY)}}, 0, true},
    {"OneOfSeveralDiffers", {{CKA_ID, {'A', 'B'}}, {CKA_TOKEN, {0}}}, 0, false},
    {"AsManyEntriesAsAttributes", {}, 35, true},
    {"MoreEntriesThanAttributes", {}, 36, false},
};

class P11AttribMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(P11AttribMatch, HasThisTemplate) {
  const MatchCase& c = GetParam();
  TQVObjectAttribPKCS11 set;
  ASSERT_EQ(set.CreateFromTemplate(nullptr, CKO_PUBLIC_KEY, 0, 1), CKR_OK);
  // The last two match cases depend on this count of 35.
  ASSERT_EQ(set.Count(), 35u);
  const uint8_t exponent[] = {0, 1, 0, 1};
  ASSERT_EQ(set.SetValue(CKA_PUBLIC_EXPONENT, exponent, 4, 0, 0), CKR_OK);
  ASSERT_EQ(set.SetValue(CKA_ID, "AB", 2, 0, 0), CKR_OK);
  std::vector<CK_ATTRIBUTE> entries;
  std::vector<std::vector<uint8_t>> values;
  // All values are collected before any pointer into them is taken. Adding a value therefore
  // cannot move a buffer that an entry already points to.
  for (const auto& entry : c.entries) values.push_back(entry.second);
  for (size_t i = 0; i < c.entries.size(); ++i)
    entries.push_back({c.entries[i].first, values[i].empty() ? nullptr : values[i].data(),
                       static_cast<CK_ULONG>(values[i].size())});
  for (size_t i = 0; i < c.extraNullEntries; ++i) entries.push_back({CKA_CLASS, nullptr, 0});
  // An empty template goes in as a null pointer with count zero, and the expectations count that
  // as a match. A mismatch is reported as CKR_DATA_INVALID.
  CK_RV result = set.HasThisTemplate(entries.empty() ? nullptr : entries.data(), entries.size());
  EXPECT_EQ(result, c.match ? CKR_OK : CKR_DATA_INVALID);
}

INSTANTIATE_TEST_SUITE_P(Cases, P11AttribMatch, ::testing::ValuesIn(kMatchCases),
                         [](const ::testing::TestParamInfo<MatchCase>& row) { return std::string(row.param.name); });

// ---- template lookups and caller-template checks ----

TEST(P11Templates, SearchByClassAndMechanism) {
  TObjectAttribTemplatePKCS templates;
  const str_TemplateConfig* table = nullptr;
  CK_ULONG count = 0;
  // The counts are indexed by class value 0 to 4. For example, class 3 is CKO_PRIVATE_KEY, and its
  // table has 13 rows.
  const CK_ULONG classCounts[] = {1, 7, 7, 13, 2};
  for (CK_OBJECT_CLASS cls = 0; cls < 5; ++cls) {
    CK_OBJECT_CLASS asked = cls;
    // With no mechanism, Search looks the table up by the class it is given.
    ASSERT_EQ(templates.Search(nullptr, &asked, 0, &table, &count), CKR_OK);
    EXPECT_EQ(count, classCounts[cls]) << cls;
  }
  CK_OBJECT_CLASS five = 5;
  EXPECT_EQ(templates.Search(nullptr, &five, 0, &table, &count), CKR_TEMPLATE_INCONSISTENT);
  // A null class pointer is refused before any lookup.
  EXPECT_EQ(templates.Search(nullptr, nullptr, 0, &table, &count), CKR_ARGUMENTS_BAD);

  struct {
    CK_MECHANISM_TYPE mechanism;
    uint8_t isPrivate;
    CK_RV result;
    CK_OBJECT_CLASS cls;
    CK_ULONG count;
  } const mechanisms[] = {
      {CKM_RSA_PKCS_KEY_PAIR_GEN, 1, CKR_OK, CKO_PRIVATE_KEY, 8},
      {CKM_RSA_PKCS_KEY_PAIR_GEN, 0, CKR_OK, CKO_PUBLIC_KEY, 4},
      {CKM_DES_KEY_GEN, 0, CKR_OK, CKO_SECRET_KEY, 5},
      {CKM_DES3_KEY_GEN, 0, CKR_OK, CKO_SECRET_KEY, 4},
      {CKM_AES_KEY_GEN, 0, CKR_OK, CKO_SECRET_KEY, 3},
      {CKM_RSA_PKCS, 0, CKR_TEMPLATE_INCONSISTENT, 0, 0},
  };
  for (const auto& m : mechanisms) {
    CK_MECHANISM mechanism = {m.mechanism, nullptr, 0};
    CK_OBJECT_CLASS cls = 0;
    ASSERT_EQ(templates.Search(&mechanism, &cls, m.isPrivate, &table, &count), m.result) << m.mechanism;
    // On a refusal the class and count are not compared.
    if (m.result != CKR_OK) continue;
    EXPECT_EQ(cls, m.cls);
    EXPECT_EQ(count, m.count);
  }
}

TEST(P11Templates, FlagRowsOfTheReferenceRecord) {
  // The 15 flag rows, in table order, with their bits; no two share a bit.
  uint64_t all = 0;
  for (unsigned i = QV_ATTRIB_FLAG_FIRST; i < QV_ATTRIB_FLAG_FIRST + QV_ATTRIB_FLAG_COUNT; ++i) {
    EXPECT_NE(QVAttribTokenList[i].bit, 0u) << i;
    // Each row is tested against the bits collected from the rows before it, and only then added.
    // Any bit that two rows share is therefore caught at the second row.
    EXPECT_EQ(all & QVAttribTokenList[i].bit, 0u) << i;
    all |= QVAttribTokenList[i].bit;
  }
  EXPECT_EQ(QVAttribTokenList[QV_ATTRIB_FLAG_FIRST].type, static_cast<CK_ATTRIBUTE_TYPE>(CKA_PRIVATE));
  EXPECT_EQ(QVAttribTokenList[QV_ATTRIB_FLAG_FIRST].bit, 0x8u);
  EXPECT_EQ(all, 0xE7F1Fu);
  // Every row outside the flag range must carry no bit.
  for (unsigned i = 0; i < QV_ATTRIB_TOKEN_COUNT; ++i)
    if (i < QV_ATTRIB_FLAG_FIRST || i >= QV_ATTRIB_FLAG_FIRST + QV_ATTRIB_FLAG_COUNT) {
      EXPECT_EQ(QVAttribTokenList[i].bit, 0u);
    }
}

struct ValidCase {
  const char* name;
  // Steps 2 and 3 give Valid an object whose attribute set is built for that class. Steps 0 and 1
  // pass no object.
  int step;  // 0: search check; 1: write check without object; 2: write check with a certificate object;
             // 3: write check with a private-key object
  std::vector<std::pair<CK_ATTRIBUTE_TYPE, CK_ULONG>> entries;  // type and value length
  CK_RV result;
};

const ValidCase kValidCases[] = {
    {"SearchClassOfEightBytes", 0, {{CKA_CLASS, 8}}, CKR_OK},
    {"SearchClassOfFourBytes", 0, {{CKA_CLASS, 4}}, CKR_ATTRIBUTE_VALUE_INVALID},
    {"SearchAnyOtherType", 0, {{CKA_APPLICATION, 3}, {0x12345678, 1}}, CKR_OK},
    {"SearchEmptyTemplate", 0, {}, CKR_OK},
    {"WriteLabelWithoutObject", 1, {{CKA_LABEL, 300}}, CKR_OK},
    {"WriteApplicationWithoutObject", 1, {{CKA_APPLICATION, 3}}, CKR_OK},
    {"WriteModulusWithoutObject", 1, {{CKA_MODULUS, 3}}, CKR_TEMPLATE_INCONSISTENT},
    {"WriteApplicationOnCertificate", 2, {{CKA_APPLICATION, 3}}, CKR_TEMPLATE_INCONSISTENT},
    {"WriteLabelOnCertificate", 2, {{CKA_LABEL, 3}}, CKR_OK},
    {"WriteModulusOnPrivateKey", 3, {{CKA_MODULUS, 3}}, CKR_OK},
    {"WriteSecondEntryOutside", 3, {{CKA_LABEL, 3}, {CKA_VALUE_LEN, 8}}, CKR_TEMPLATE_INCONSISTENT},
};

class P11TemplatesValid : public ::testing::TestWithParam<ValidCase> {};

TEST_P(P11TemplatesValid, ChecksCallerTemplates) {
  const ValidCase& c = GetParam();
  TObjectAttribTemplatePKCS templates;
  // While this member is null, Valid answers CKR_ARGUMENTS_BAD even for a good template, as the
  // test below shows. Here it only needs a non-null address.
  templates.QVInternalVarnPKCS11 = reinterpret_cast<TQVInternalVarnPKCS11*>(&templates);
  TQVObjectPKCS11 object(nullptr);
  if (c.step == 2) {
    ASSERT_EQ(object.Attrib.CreateFromTemplate(nullptr, CKO_CERTIFICATE, 0, 1), CKR_OK);
  }
  if (c.step == 3) {
    ASSERT_EQ(object.Attrib.CreateFromTemplate(nullptr, CKO_PRIVATE_KEY, 1, 1), CKR_OK);
  }
  std::vector<std::vector<uint8_t>> values;
  std::vector<CK_ATTRIBUTE> entries;
  // The values are zero-filled at the given length. Each case differs only in types and lengths.
  for (const auto& e : c.entries) values.emplace_back(e.second, 0);
  for (size_t i = 0; i < c.entries.size(); ++i)
    entries.push_back({c.entries[i].first, values[i].data(), c.entries[i].second});
  CK_ATTRIBUTE none{};
  // An empty template still gets a non-null pointer, because Valid refuses a null template even
  // with count zero.
  CK_ATTRIBUTE* pTemplate = entries.empty() ? &none : entries.data();
  // Step 0 checks a search with the sixth argument set. The other steps check a write with it
  // clear.
  CK_RV result = templates.Valid(c.step == 0 ? QV_OP_FIND : QV_OP_SET_ATTRIBUTE, pTemplate, entries.size(), 0,
                                 c.step >= 2 ? &object : nullptr, c.step == 0, nullptr, nullptr, 0);
  EXPECT_EQ(result, c.result);
}

INSTANTIATE_TEST_SUITE_P(Cases, P11TemplatesValid, ::testing::ValuesIn(kValidCases),
                         [](const ::testing::TestParamInfo<ValidCase>& row) { return std::string(row.param.name); });

TEST(P11Templates, ValidRefusesMissingTemplateAndMissingInstance) {
  TObjectAttribTemplatePKCS templates;
  CK_ATTRIBUTE entry = {CKA_LABEL, nullptr, 0};
  EXPECT_EQ(templates.Valid(QV_OP_FIND, &entry, 1, 0, nullptr, 1, nullptr, nullptr, 0), CKR_ARGUMENTS_BAD);
  templates.QVInternalVarnPKCS11 = reinterpret_cast<TQVInternalVarnPKCS11*>(&templates);
  EXPECT_EQ(templates.Valid(QV_OP_FIND, nullptr, 1, 0, nullptr, 1, nullptr, nullptr, 0), CKR_ARGUMENTS_BAD);
  EXPECT_EQ(templates.Valid(QV_OP_FIND, nullptr, 0, 0, nullptr, 1, nullptr, nullptr, 0), CKR_ARGUMENTS_BAD);
  // A class template that lacks a mandatory attribute of the class.
  CK_OBJECT_CLASS cls = CKO_CERTIFICATE;
  // A certificate template that has only the class and CKA_TOKEN is missing mandatory attributes
  // of the class.
  CK_ATTRIBUTE classOnly[] = {{CKA_CLASS, &cls, sizeof(cls)}, {CKA_TOKEN, nullptr, 0}};
  EXPECT_EQ(templates.Valid(QV_OP_CREATE, classOnly, 2, 1, nullptr, 0, nullptr, nullptr, 0), CKR_TEMPLATE_INCOMPLETE);
  CK_CERTIFICATE_TYPE type = CKC_X_509;
  CK_ATTRIBUTE complete[] = {{CKA_CLASS, &cls, sizeof(cls)}, {CKA_CERTIFICATE_TYPE, &type, sizeof(type)},
                             {CKA_VALUE, nullptr, 0}};
  // CKA_VALUE with a null value is enough here. This shows that the mandatory check looks at which
  // types are present, not at their values.
  EXPECT_EQ(templates.Valid(QV_OP_CREATE, complete, 3, 1, nullptr, 0, nullptr, nullptr, 0), CKR_OK);
}

}  // namespace
