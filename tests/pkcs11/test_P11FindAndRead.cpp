// The object operations over a real store of two certificates: find templates, the search state
// of each session, attribute reads (every entry answered) and attribute writes.
#include "P11ObjectTestSupport.h"

namespace {

using namespace p11test;

// Fixture over a store built from two certificates; every test below sees the same six objects,
// and the tables' indexes refer to their store order.
class P11FindAndRead : public ObjectStoreTest {
 protected:
  void SetUp() override {
    ObjectStoreTest::SetUp();
    // The find cases show that the order is each certificate's objects in turn: certificate,
    // public key, private key. This gives indexes 0 to 2 for the first and 3 to 5 for the second.
    Build({"ee2048", "ee1024"});
    ASSERT_EQ(list->Count(), 6u);
    // The handles are kept in store order so that Pick can turn a table's object indexes into the
    // handle values a search returns.
    for (uint64_t i = 0; i < 6; ++i) handles.push_back(Handle(list->GetObject(i)));
    // first and second hold the reference values (serial text, DER serial, issuer, encoding) of
    // the two stored certificates, which the find templates are built from.
    first = ReferenceOf(mvClient->ListCertStore.Get(0)->SerialNumber.Text());
    second = ReferenceOf(mvClient->ListCertStore.Get(1)->SerialNumber.Text());
  }
  // Every handle the search finds, fetched max at a time.
  std::vector<CK_OBJECT_HANDLE> FindAll(TQVFindStatePKCS11* find, CK_ULONG max) {
    std::vector<CK_OBJECT_HANDLE> found;
    // The guard caps the loop at 20 calls so that a search that never reports zero cannot hang the
    // test. Six objects at one per page take seven calls, the last of them empty.
    for (int guard = 0; guard < 20; ++guard) {
      std::vector<CK_OBJECT_HANDLE> page(max);
      CK_ULONG count = 0;
      EXPECT_EQ(list->C_FindObjects(find, page.data(), max, &count), static_cast<CK_RV>(CKR_OK));
      // Only the first count slots of the page are taken, because the rest of the page is left as
      // it was.
      found.insert(found.end(), page.begin(), page.begin() + static_cast<long>(count));
      // The loop ends only on an empty page. A short, non-empty page does not stop it, so the call
      // after the last object must report zero.
      if (count == 0) break;
    }
    return found;
  }
  // Turns store indexes into handles, keeping the order given. For example, {2, 5} gives the two
  // private keys.
  std::vector<CK_OBJECT_HANDLE> Pick(std::initializer_list<int> indexes) {
    std::vector<CK_OBJECT_HANDLE> picked;
    for (int i : indexes) picked.push_back(handles[static_cast<size_t>(i)]);
    return picked;
  }

  std::vector<CK_OBJECT_HANDLE> handles;
  Reference first, second;
};

// One search row: a name for the test, a template builder run with the fixture's references, and
// the objects expected, in store order.
struct FindCase {
  const char* name;
  // Builds the template entries (type, value; an empty value is passed as a null pointer).
  std::vector<std::pair<CK_ATTRIBUTE_TYPE, Bytes>> (*entries)(const Reference& first, const Reference& second);
  std::initializer_list<int> found;  // object indexes in the store order
};

// Template entries are ANDed. For example, the issuer of the first certificate alone would match
// its three objects, and adding class CKO_PUBLIC_KEY leaves only index 1.
const FindCase kFindCases[] = {
    {"EmptyTemplateFindsAllInOrder", [](const Reference&, const Reference&) { return std::vector<std::pair<CK_ATTRIBUTE_TYPE, Bytes>>{}; },
     {0, 1, 2, 3, 4, 5}},
    {"PrivateKeys", [](const Reference&, const Reference&) {
       return std::vector<std::pair<CK_ATTRIBUTE_TYPE, Bytes>>{{CKA_CLASS, ULongBytes(CKO_PRIVATE_KEY)}}; },
     {2, 5}},
    {"Certificates", [](const Reference&, const Reference&) {
       return std::vector<std::pair<CK_ATTRIBUTE_TYPE, Bytes>>{{CKA_CLASS, ULongBytes(CKO_CERTIFICATE)}}; },
     {0, 3}},
    {"IdOfTheSecondCertificate", [](const Reference&, const Reference& s) {
       return std::vector<std::pair<CK_ATTRIBUTE_TYPE, Bytes>>{{CKA_ID, TextBytes(s.serialText)}}; },
     {3, 4, 5}},
    {"SerialNumberDerOfTheFirst", [](const Reference& f, const Reference&) {
       return std::vector<std::pair<CK_ATTRIBUTE_TYPE, Bytes>>{{CKA_SERIAL_NUMBER, f.serialDER}}; },
     {0, 1, 2}},
    {"IssuerAndClassOfTheFirst", [](const Reference& f, const Reference&) {
       return std::vector<std::pair<CK_ATTRIBUTE_TYPE, Bytes>>{{CKA_ISSUER, f.issuer}, {CKA_CLASS, ULongBytes(CKO_PUBLIC_KEY)}}; },
     {1}},
    {"CertificateByValue", [](const Reference&, const Reference& s) {
       return std::vector<std::pair<CK_ATTRIBUTE_TYPE, Bytes>>{{CKA_VALUE, s.der}}; },
     {3}},
    {"ShortExponentMatchesEveryKey", [](const Reference&, const Reference&) {
       return std::vector<std::pair<CK_ATTRIBUTE_TYPE, Bytes>>{{CKA_PUBLIC_EXPONENT, Bytes{1, 0, 1}}}; },
     {1, 2, 4, 5}},
    {"ClassWithoutValueMatchesAll", [](const Reference&, const Reference&) {
       // An entry with an empty value is passed as a null pointer with length 0, and it restricts
       // nothing: all six objects match.
       return std::vector<std::pair<CK_ATTRIBUTE_TYPE, Bytes>>{{CKA_CLASS, Bytes{}}}; },
     {0, 1, 2, 3, 4, 5}},
    {"SigningKeys", [](const Reference&, const Reference&) {
       return std::vector<std::pair<CK_ATTRIBUTE_TYPE, Bytes>>{{CKA_SIGN, Bytes{1}}, {CKA_PRIVATE, Bytes{1}}}; },
     {2, 5}},
    {"SigningKeyOfTheSecondById", [](const Reference&, const Reference& s) {
       // CKA_SIGN narrows the second certificate's three objects sharing that ID to its private
       // key at index 5.
       return std::vector<std::pair<CK_ATTRIBUTE_TYPE, Bytes>>{{CKA_SIGN, Bytes{1}}, {CKA_ID, TextBytes(s.serialText)}}; },
     {5}},
    {"VerifyingKeys", [](const Reference&, const Reference&) {
       return std::vector<std::pair<CK_ATTRIBUTE_TYPE, Bytes>>{{CKA_VERIFY, Bytes{1}}}; },
     {1, 4}},
    {"LabelNobodyHas", [](const Reference&, const Reference&) {
       return std::vector<std::pair<CK_ATTRIBUTE_TYPE, Bytes>>{{CKA_LABEL, TextBytes("x")}}; },
     {}},
    {"AttributeNoObjectHas", [](const Reference&, const Reference&) {
       return std::vector<std::pair<CK_ATTRIBUTE_TYPE, Bytes>>{{CKA_APPLICATION, TextBytes("app")}}; },
     {}},
};

// Each FindCase row becomes one instance of the find test, named after the row.
class P11FindTemplates : public P11FindAndRead, public ::testing::WithParamInterface<FindCase> {};

TEST_P(P11FindTemplates, FindsTheMatchingObjectsInOrder) {
  const FindCase& c = GetParam();
  // The builder takes both references, and each row uses the one its name says.
  auto entries = c.entries(first, second);
  // The caller's copy is overwritten right after the init: the search must have kept its own.
  std::vector<Bytes> values;
  // The values are copied out so that they, and not the case's own data, can be scrambled after
  // the init.
  for (auto& e : entries) values.push_back(e.second);
  std::vector<CK_ATTRIBUTE> attributes;
  for (size_t i = 0; i < entries.size(); ++i)
    attributes.push_back({entries[i].first, values[i].empty() ? nullptr : values[i].data(),
                          static_cast<CK_ULONG>(values[i].size())});
  TQVFindStatePKCS11 find;
  // An empty template is passed as a null pointer with count 0.
  ASSERT_EQ(list->C_FindObjectsInit(&find, attributes.empty() ? nullptr : attributes.data(), attributes.size()),
            static_cast<CK_RV>(CKR_OK));
  // Overwriting both the bytes and the types checks that the search copied the template at init.
  // Results read through the caller's pointers would change here.
  for (auto& v : values) std::fill(v.begin(), v.end(), 0x5A);
  for (auto& a : attributes) a.type = CKA_LABEL;
  for (CK_ULONG max : {1UL, 4UL, 10UL}) {
    // Rewinding Find_Index replays the same search for each page size without a new init. The
    // results must not depend on max: at 1, 4 or 10 per call, the same handles come back in the
    // same order.
    find.Find_Index = 0;
    EXPECT_EQ(FindAll(&find, max), Pick(c.found)) << "max " << max;
  }
  // Finalizing once after all three runs must still succeed.
  EXPECT_EQ(list->C_FindObjectsFinal(&find), static_cast<CK_RV>(CKR_OK));
}

INSTANTIATE_TEST_SUITE_P(Cases, P11FindTemplates, ::testing::ValuesIn(kFindCases),
                         [](const ::testing::TestParamInfo<FindCase>& row) { return std::string(row.param.name); });

// The order a search needs: init, then find, then final. Each out-of-order or malformed call gets
// its own return code.
TEST_F(P11FindAndRead, SearchStateRules) {
  TQVFindStatePKCS11 find;
  CK_OBJECT_HANDLE page[8];
  // 77 is a marker: a refused find on an uninitialized state must leave the caller's count alone.
  CK_ULONG count = 77;
  EXPECT_EQ(list->C_FindObjects(&find, page, 8, &count), static_cast<CK_RV>(CKR_OPERATION_NOT_INITIALIZED));
  EXPECT_EQ(count, 77u);
  EXPECT_EQ(list->C_FindObjectsFinal(&find), static_cast<CK_RV>(CKR_OPERATION_NOT_INITIALIZED));
  CK_ULONG four = 4;
  CK_ATTRIBUTE shortClass = {CKA_CLASS, &four, sizeof(four)};
  ASSERT_EQ(list->C_FindObjectsInit(&find, &shortClass, 1), static_cast<CK_RV>(CKR_OK));
  // A second init while a search is active is refused, even with a valid empty template.
  EXPECT_EQ(list->C_FindObjectsInit(&find, nullptr, 0), static_cast<CK_RV>(CKR_OPERATION_ACTIVE));
  // A zero max and a null count pointer are both refused on an active search, before any object is
  // returned.
  EXPECT_EQ(list->C_FindObjects(&find, page, 0, &count), static_cast<CK_RV>(CKR_ARGUMENTS_BAD));
  EXPECT_EQ(list->C_FindObjects(&find, page, 8, nullptr), static_cast<CK_RV>(CKR_ARGUMENTS_BAD));
  EXPECT_EQ(list->C_FindObjects(&find, page, 8, &count), static_cast<CK_RV>(CKR_OK));
  EXPECT_EQ(count, 0u);  // no object has class 4
  EXPECT_EQ(list->C_FindObjectsFinal(&find), static_cast<CK_RV>(CKR_OK));
  // Final clears both the active flag and the stored template. That is what lets a later init on
  // the same state succeed.
  EXPECT_EQ(find.IsFindActive, 0);
  EXPECT_EQ(find.TemplateFind.Count, 0u);
  // A null template is accepted only with count 0. A non-zero count with null is refused, and so
  // is a null state.
  EXPECT_EQ(list->C_FindObjectsInit(&find, nullptr, 2), static_cast<CK_RV>(CKR_ARGUMENTS_BAD));
  EXPECT_EQ(list->C_FindObjectsInit(nullptr, nullptr, 0), static_cast<CK_RV>(CKR_ARGUMENTS_BAD));
}

// Two states searched in turn. Each keeps its own template and position, and finalizing one does
// not disturb the other.
TEST_F(P11FindAndRead, EachSessionHasItsOwnSearch) {
  TQVFindStatePKCS11 one, two;
  CK_OBJECT_CLASS keyClass = CKO_PRIVATE_KEY;
  CK_ATTRIBUTE keys = {CKA_CLASS, &keyClass, sizeof(keyClass)};
  ASSERT_EQ(list->C_FindObjectsInit(&one, nullptr, 0), static_cast<CK_RV>(CKR_OK));
  ASSERT_EQ(list->C_FindObjectsInit(&two, &keys, 1), static_cast<CK_RV>(CKR_OK));
  CK_OBJECT_HANDLE page[2];
  CK_ULONG count = 0;
  ASSERT_EQ(list->C_FindObjects(&one, page, 2, &count), static_cast<CK_RV>(CKR_OK));
  EXPECT_EQ(std::vector<CK_OBJECT_HANDLE>(page, page + count), Pick({0, 1}));
  // The second search runs to its end, giving the two private keys, while the first is paused
  // after two objects.
  EXPECT_EQ(FindAll(&two, 8), Pick({2, 5}));
  EXPECT_EQ(list->C_FindObjectsFinal(&two), static_cast<CK_RV>(CKR_OK));
  // The first search goes on where it stopped.
  EXPECT_EQ(FindAll(&one, 8), Pick({2, 3, 4, 5}));
  // Ending a session's search (close, finalize) lets it start again.
  one.Reset();
  // After Reset the state accepts a new init instead of reporting an active operation.
  EXPECT_EQ(list->C_FindObjectsInit(&one, &keys, 1), static_cast<CK_RV>(CKR_OK));
}

// ---- attribute reads ----

struct ReadEntry {
  CK_ATTRIBUTE_TYPE type;
  int buffer;  // -1: no buffer (length query); otherwise the room given, as an offset from the value's length
};
struct ReadCase {
  const char* name;
  int object;  // store index of the object read
  std::vector<ReadEntry> entries;
  CK_RV result;
  std::vector<CK_ULONG> lengths;  // ulValueLen afterwards, per entry; CK_UNAVAILABLE_INFORMATION spelled U
  std::vector<bool> filled;       // whether the entry's buffer holds the value
};
const CK_ULONG U = CK_UNAVAILABLE_INFORMATION;
// L is a marker one below U, so a row can ask for the object's real value length, which the test
// looks up at run time.
const CK_ULONG L = CK_UNAVAILABLE_INFORMATION - 1;  // the length of the object's value (the store order varies)

// Every entry gets its length set even after an earlier entry fails, and the result is the first
// failure met. For example, in FirstFailureIsReported TYPE_INVALID wins over the later short
// buffer.
const ReadCase kReadCases[] = {
    {"LengthQuery", 0, {{CKA_ID, -1}}, CKR_OK, {L}, {false}},
    {"ExactBuffer", 0, {{CKA_ID, 0}, {CKA_CLASS, 0}}, CKR_OK, {L, 8}, {true, true}},
    {"LargerBufferGetsTheRealLength", 0, {{CKA_CHECK_VALUE, 10}}, CKR_OK, {40}, {true}},
    {"OneByteShortThenAGoodEntry", 0, {{CKA_ID, -1 - 1000}, {CKA_CLASS, 0}}, CKR_BUFFER_TOO_SMALL, {U, 8}, {false, true}},
    {"MissingAttributeThenAGoodEntry", 0, {{CKA_MODULUS, 0}, {CKA_TOKEN, 0}}, CKR_ATTRIBUTE_TYPE_INVALID, {U, 1},
     {false, true}},
    {"MissingAttributeQuery", 1, {{CKA_VALUE, -1}}, CKR_ATTRIBUTE_TYPE_INVALID, {U}, {false}},
    {"SensitivePartThenModulus", 2, {{CKA_PRIME_1, 0}, {CKA_MODULUS, 0}}, CKR_ATTRIBUTE_SENSITIVE, {U, L},
     {false, true}},
    {"FirstFailureIsReported", 2, {{CKA_VALUE, 0}, {CKA_ID, -1 - 1000}, {CKA_SIGN, 0}}, CKR_ATTRIBUTE_TYPE_INVALID,
     {U, U, 1}, {false, false, true}},
    {"EmptyValue", 1, {{CKA_CHECK_VALUE, 0}, {CKA_SUBJECT, -1}}, CKR_OK, {0, 0}, {true, false}},
};

class P11ReadRules : public P11FindAndRead, public ::testing::WithParamInterface<ReadCase> {};

// Checks each entry's length and buffer against the object's own stored value, not against fixed
// bytes.
TEST_P(P11ReadRules, EveryEntryIsAnswered) {
  const ReadCase& c = GetParam();
  TQVObjectPKCS11* object = list->GetObject(static_cast<uint64_t>(c.object));
  std::vector<Bytes> expected, buffers;
  std::vector<CK_ATTRIBUTE> entries;
  for (const ReadEntry& e : c.entries) {
    str_TemplateConfig* row = nullptr;
    Bytes value;
    // The expected value comes from the object's config row for that type. A missing type, or a
    // row with no value, leaves it empty.
    if (object->Attrib.GetConfigType(e.type, 0, &row) == CKR_OK && row->value)
      value.assign(static_cast<uint8_t*>(row->value), static_cast<uint8_t*>(row->value) + row->length);
    expected.push_back(value);
    // -1 - 1000: one byte short of the value.
    long room = e.buffer == -1 ? 0 : e.buffer <= -1000 ? static_cast<long>(value.size()) - 1
                                                       : static_cast<long>(value.size()) + e.buffer;
    // One spare 0xEE byte past the room keeps the buffer non-empty, so a buffer given with room 0
    // still has a byte to check. For example, an 8-byte value read one byte short gets room 7 and
    // a buffer of 8 bytes.
    buffers.emplace_back(static_cast<size_t>(room) + 1, 0xEE);
  }
  for (size_t i = 0; i < c.entries.size(); ++i) {
    const ReadEntry& e = c.entries[i];
    // A length query passes null with length 12345, so an answer of L or U shows the length was
    // written over.
    CK_ULONG room = e.buffer == -1 ? 12345 : static_cast<CK_ULONG>(buffers[i].size() - 1);
    entries.push_back({e.type, e.buffer == -1 ? nullptr : buffers[i].data(), room});
  }
  EXPECT_EQ(list->C_GetAttributeValue(nullptr, object, entries.data(), entries.size()), c.result);
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(GetAttributeTypeDesc(entries[i].type));
    // For example, ExactBuffer on the certificate expects the ID entry's length to equal the
    // stored ID's size, and 8 for the class.
    EXPECT_EQ(entries[i].ulValueLen, c.lengths[i] == L ? expected[i].size() : c.lengths[i]);
    if (c.lengths[i] == L) {
      // A row that expects L needs a non-empty stored value, or the length check would pass
      // against an empty lookup.
      EXPECT_GT(expected[i].size(), 0u);
    }
    if (c.filled[i]) {
      EXPECT_EQ(Bytes(buffers[i].begin(), buffers[i].begin() + static_cast<long>(expected[i].size())), expected[i]);
    } else if (entries[i].pValue) {
      // A refused entry must not be written. Its first byte is still the 0xEE fill.
      EXPECT_EQ(buffers[i][0], 0xEE) << "a refused entry's buffer is left alone";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, P11ReadRules, ::testing::ValuesIn(kReadCases),
                         [](const ::testing::TestParamInfo<ReadCase>& row) { return std::string(row.param.name); });

TEST_F(P11FindAndRead, ReadRefusesMissingArguments) {
  CK_ATTRIBUTE entry = {CKA_ID, nullptr, 0};
  EXPECT_EQ(list->C_GetAttributeValue(nullptr, nullptr, &entry, 1), static_cast<CK_RV>(CKR_ARGUMENTS_BAD));
  EXPECT_EQ(list->C_GetAttributeValue(nullptr, list->GetObject(0), nullptr, 1), static_cast<CK_RV>(CKR_ARGUMENTS_BAD));
  // A count of 0 succeeds even though the entry it points to is never read.
  EXPECT_EQ(list->C_GetAttributeValue(nullptr, list->GetObject(0), &entry, 0), static_cast<CK_RV>(CKR_OK));
}

// ---- attribute writes ----

struct WriteCase {
  const char* name;
  int object;
  std::vector<std::pair<CK_ATTRIBUTE_TYPE, Bytes>> entries;
  CK_RV result;
  CK_ATTRIBUTE_TYPE readBack;
  Bytes readValue;
};

// Writes go in template order and stop at the first failure. In EarlierEntriesStay the label is
// kept although CKA_SIGN is then refused.
const WriteCase kWriteCases[] = {
    {"LabelOnPrivateKey", 2, {{CKA_LABEL, TextBytes("my key")}}, CKR_OK, CKA_LABEL, TextBytes("my key")},
    {"IdOnPublicKey", 1, {{CKA_ID, TextBytes("01")}}, CKR_OK, CKA_ID, TextBytes("01")},
    {"IdOnCertificateIsReadOnly", 0, {{CKA_ID, TextBytes("01")}}, CKR_ATTRIBUTE_READ_ONLY, CKA_ID, {}},
    {"SignIsReadOnly", 2, {{CKA_SIGN, Bytes{0}}}, CKR_ATTRIBUTE_READ_ONLY, CKA_SIGN, Bytes{1}},
    {"ValueOnCertificate", 0, {{CKA_VALUE, Bytes{1, 2, 3}}}, CKR_OK, CKA_VALUE, Bytes{1, 2, 3}},
    {"VendorDataHasNoStorage", 2, {{CKA_QV_VENDOR_DATA, Bytes{1}}}, CKR_GENERAL_ERROR, CKA_LABEL, {}},
    {"MissingAttribute", 0, {{CKA_MODULUS, Bytes{1}}}, CKR_ATTRIBUTE_TYPE_INVALID, CKA_LABEL, {}},
    {"EarlierEntriesStay", 2, {{CKA_LABEL, TextBytes("kept")}, {CKA_SIGN, Bytes{0}}, {CKA_QV_VENDOR_FLAG, Bytes{1}}},
     CKR_ATTRIBUTE_READ_ONLY, CKA_LABEL, TextBytes("kept")},
};

class P11WriteRules : public P11FindAndRead, public ::testing::WithParamInterface<WriteCase> {};

// Each row names an attribute to read back after the write, to show what was stored or that
// nothing changed.
TEST_P(P11WriteRules, StoresInOrderUntilTheFirstFailure) {
  const WriteCase& c = GetParam();
  TQVObjectPKCS11* object = list->GetObject(static_cast<uint64_t>(c.object));
  Bytes before = ReadAttribute(list, object, c.readBack).value;
  std::vector<Bytes> values;
  // The values are copied so that each template entry can point at writable bytes; the case's own
  // data is const.
  for (auto& e : c.entries) values.push_back(e.second);
  std::vector<CK_ATTRIBUTE> entries;
  for (size_t i = 0; i < c.entries.size(); ++i)
    entries.push_back({c.entries[i].first, values[i].data(), static_cast<CK_ULONG>(values[i].size())});
  EXPECT_EQ(list->C_SetAttributeValue(nullptr, object, entries.data(), entries.size()), c.result);
  Read read = ReadAttribute(list, object, c.readBack);
  EXPECT_EQ(read.rv, static_cast<CK_RV>(CKR_OK));
  // An empty readValue on a failed row means "unchanged": the read-back must equal the value read
  // before the write, as in IdOnCertificateIsReadOnly.
  EXPECT_EQ(read.value, c.result == CKR_OK || !c.readValue.empty() ? c.readValue : before);
}

INSTANTIATE_TEST_SUITE_P(Cases, P11WriteRules, ::testing::ValuesIn(kWriteCases),
                         [](const ::testing::TestParamInfo<WriteCase>& row) { return std::string(row.param.name); });

TEST_F(P11FindAndRead, WriteRefusesMissingArguments) {
  TQVObjectPKCS11* key = list->GetObject(2);
  const Bytes before = ReadAttribute(list, key, CKA_LABEL).value;
  Bytes label = TextBytes("not written");
  CK_ATTRIBUTE entry = {CKA_LABEL, label.data(), static_cast<CK_ULONG>(label.size())};
  EXPECT_EQ(list->C_SetAttributeValue(nullptr, nullptr, &entry, 1), static_cast<CK_RV>(CKR_ARGUMENTS_BAD));
  EXPECT_EQ(list->C_SetAttributeValue(nullptr, key, nullptr, 1), static_cast<CK_RV>(CKR_ARGUMENTS_BAD));
  // A count of 0 succeeds, and the next line confirms that the label was left as it was.
  EXPECT_EQ(list->C_SetAttributeValue(nullptr, key, &entry, 0), static_cast<CK_RV>(CKR_OK));
  EXPECT_EQ(ReadAttribute(list, key, CKA_LABEL).value, before);
}

}  // namespace
