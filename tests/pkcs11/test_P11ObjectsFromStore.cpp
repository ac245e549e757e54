// Token objects built from a real certificate store: the attribute table of each class against
// what OpenSSL reads from the same certificate, creation order, handles, keys and deletion.
#include <set>

#include "P11ObjectTestSupport.h"

namespace {

using namespace p11test;

// How a row expects a read to end. ABSENT means CKR_ATTRIBUTE_TYPE_INVALID, and SENSITIVE means
// CKR_ATTRIBUTE_SENSITIVE, both with length CK_UNAVAILABLE_INFORMATION. EMPTY means CKR_OK with
// length 0. VALUE means these exact bytes. NUMBER means the same bytes once leading zeros are
// stripped.
enum Kind { ABSENT, EMPTY, VALUE, NUMBER, SENSITIVE };
// value is only used for the VALUE and NUMBER kinds.
struct Want {
  Kind kind;
  Bytes value;
};
Want Absent() { return {ABSENT, {}}; }
Want Empty() { return {EMPTY, {}}; }
// B builds one byte, for CK_BBOOL flags. U builds the bytes of a CK_ULONG, and T builds the bytes
// of a text.
Want B(uint8_t v) { return {VALUE, {v}}; }
Want U(CK_ULONG v) { return {VALUE, ULongBytes(v)}; }
Want V(const Bytes& v) { return {VALUE, v}; }
Want T(const std::string& v) { return {VALUE, TextBytes(v)}; }
Want N(const Bytes& v) { return {NUMBER, v}; }  // a big integer: leading zero bytes do not count
Want Sensitive() { return {SENSITIVE, {}}; }

// One attribute type, with the expected read for each of the three object classes. The test picks
// the column by its class offset.
struct Row {
  CK_ATTRIBUTE_TYPE type;
  Want certificate, publicKey, privateKey;
};

// What a host reads from each class of object built from the certificate r.
std::vector<Row> AttributeTable(const Reference& r) {
  // Label and ID both carry the certificate's serial text. CKA_VALUE and CKA_SUBJECT carry bytes
  // on the certificate only, while the modulus is on the two keys only.
  std::vector<Row> rows = {
      {CKA_CLASS, U(CKO_CERTIFICATE), U(CKO_PUBLIC_KEY), U(CKO_PRIVATE_KEY)},
      {CKA_TOKEN, B(1), B(1), B(1)},
      {CKA_PRIVATE, B(0), B(0), B(1)},
      {CKA_LABEL, T(r.serialText), T(r.serialText), T(r.serialText)},
      {CKA_ID, T(r.serialText), T(r.serialText), T(r.serialText)},
      {CKA_VALUE, V(r.der), Absent(), Absent()},
      {CKA_CERTIFICATE_TYPE, U(CKC_X_509), Empty(), Empty()},
      {CKA_SUBJECT, V(r.subject), Empty(), Empty()},
      {CKA_ISSUER, V(r.issuer), V(r.issuer), V(r.issuer)},
      {CKA_SERIAL_NUMBER, V(r.serialDER), V(r.serialDER), V(r.serialDER)},
      {CKA_TRUSTED, B(1), Empty(), Empty()},
      {CKA_CERTIFICATE_CATEGORY, U(1), Empty(), Empty()},  // installed as an end-entity certificate
      {CKA_CHECK_VALUE, T(r.sha1Text), Empty(), Empty()},
      {CKA_START_DATE, T(r.start), Empty(), Empty()},
      {CKA_END_DATE, T(r.end), Empty(), Empty()},
      {CKA_MODULUS, Absent(), V(r.modulus), V(r.modulus)},
      {CKA_PUBLIC_EXPONENT, Absent(), N(r.exponent), N(r.exponent)},
      {CKA_KEY_TYPE, U(CKK_RSA), U(CKK_RSA), U(CKK_RSA)},
      {CKA_KEY_GEN_MECHANISM, U(0), U(0), U(0)},
      // Only the private key signs and only the public key verifies (locally): each key claims
      // what C_SignInit and C_VerifyInit accept of it.
      {CKA_SIGN, B(0), B(0), B(1)},
      {CKA_VERIFY, B(0), B(1), B(0)},
      // The key lives in the provider's HSM.
      {CKA_SENSITIVE, B(0), B(0), B(1)},
      {CKA_ALWAYS_SENSITIVE, Absent(), Absent(), B(1)},
      // The approval on the phone stands for a login per signature.
      {CKA_ALWAYS_AUTHENTICATE, Absent(), Absent(), B(0)},
      {CKA_EXTRACTABLE, B(0), B(0), B(0)},
      {CKA_MODIFIABLE, Empty(), Empty(), Empty()},
      {CKA_QV_VENDOR_DATA, Empty(), Empty(), Empty()},
      {CKA_APPLICATION, Absent(), Absent(), Absent()},
      {CKA_MODULUS_BITS, Absent(), U(r.modulusBits), Absent()},
  };
  // The RSA private parts are unknown to the certificate and the public key. The private key has
  // them but refuses them as sensitive.
  for (CK_ATTRIBUTE_TYPE part : std::vector<CK_ATTRIBUTE_TYPE>{CKA_PRIVATE_EXPONENT, CKA_PRIME_1, CKA_PRIME_2, CKA_EXPONENT_1, CKA_EXPONENT_2,
                                 CKA_COEFFICIENT})
    rows.push_back({part, Absent(), Absent(), Sensitive()});
  // These flags read as false on all three classes.
  for (CK_ATTRIBUTE_TYPE flag : std::vector<CK_ATTRIBUTE_TYPE>{CKA_NEVER_EXTRACTABLE, CKA_LOCAL, CKA_ENCRYPT, CKA_DECRYPT, CKA_WRAP, CKA_UNWRAP,
                                 CKA_SIGN_RECOVER, CKA_VERIFY_RECOVER, CKA_DERIVE, CKA_QV_VENDOR_FLAG})
    rows.push_back({flag, B(0), B(0), B(0)});
  return rows;
}

class P11ObjectsFromStore : public ObjectStoreTest {
 protected:
  void SetUp() override {
    ObjectStoreTest::SetUp();
    // Two store entries, giving six objects: one certificate, one public key and one private key
    // per entry.
    Build({"ee2048", "ee1024"});
  }
};

struct ClassCase {
  const char* name;
  // The offset is the class's position within each certificate's triple of objects.
  int offset;  // 0 certificate, 1 public key, 2 private key
};
const ClassCase kClasses[] = {{"Certificate", 0}, {"PublicKey", 1}, {"PrivateKey", 2}};

class P11ObjectAttributes : public P11ObjectsFromStore, public ::testing::WithParamInterface<ClassCase> {};

TEST_P(P11ObjectAttributes, EveryAttributeAsOpenSSLReadsTheCertificate) {
  const int offset = GetParam().offset;
  ASSERT_EQ(list->Count(), 6u);
  for (int c = 0; c < 2; ++c) {
    // Objects come in triples per certificate. For example, c = 1 with offset 2 gives index 5, the
    // second certificate's private key.
    TQVObjectPKCS11* object = list->GetObject(static_cast<uint64_t>(3 * c + offset));
    ASSERT_NE(object, nullptr);
    // The expected values are read by OpenSSL from the store's c-th certificate. This relies on
    // the list keeping the store's order.
    Reference r = ReferenceOf(mvClient->ListCertStore.Get(static_cast<unsigned long>(c))->SerialNumber.Text());
    ASSERT_FALSE(r.der.empty());
    // A start date of eight characters, the CK_DATE form YYYYMMDD.
    ASSERT_EQ(r.start.size(), 8u);
    for (const Row& row : AttributeTable(r)) {
      const Want& want = offset == 0 ? row.certificate : offset == 1 ? row.publicKey : row.privateKey;
      Read read = ReadAttribute(list, object, row.type);
      // Each failure names the attribute and the certificate's serial.
      SCOPED_TRACE(std::string(GetAttributeTypeDesc(row.type)) + " certificate " + r.serialText);
      switch (want.kind) {
        case ABSENT:
          EXPECT_EQ(read.rv, static_cast<CK_RV>(CKR_ATTRIBUTE_TYPE_INVALID));
          EXPECT_EQ(read.length, CK_UNAVAILABLE_INFORMATION);
          break;
        case SENSITIVE:
          EXPECT_EQ(read.rv, static_cast<CK_RV>(CKR_ATTRIBUTE_SENSITIVE));
          EXPECT_EQ(read.length, CK_UNAVAILABLE_INFORMATION);
          break;
        case EMPTY:
          EXPECT_EQ(read.rv, static_cast<CK_RV>(CKR_OK));
          EXPECT_EQ(read.length, 0u);
          break;
        case VALUE:
          EXPECT_EQ(read.rv, static_cast<CK_RV>(CKR_OK));
          EXPECT_EQ(read.value, want.value);
          break;
        case NUMBER:
          EXPECT_EQ(read.rv, static_cast<CK_RV>(CKR_OK));
          // The exponent may come back with or without leading zero bytes. For example, 01 00 01
          // and 00 01 00 01 compare equal.
          EXPECT_EQ(StripZeros(read.value), StripZeros(want.value));
          break;
      }
    }
    // Only key objects carry a key length, so the certificate is skipped.
    if (offset != 0) {
      EXPECT_EQ(object->Attrib.KeyLenMultiple, r.keyBytes);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Classes, P11ObjectAttributes, ::testing::ValuesIn(kClasses),
                         [](const ::testing::TestParamInfo<ClassCase>& row) { return std::string(row.param.name); });

TEST_F(P11ObjectsFromStore, ThreeObjectsPerCertificateInOrderWithUniqueNonZeroHandles) {
  ASSERT_EQ(list->Count(), 6u);
  std::set<CK_OBJECT_HANDLE> handles;
  const CK_OBJECT_CLASS order[] = {CKO_CERTIFICATE, CKO_PUBLIC_KEY, CKO_PRIVATE_KEY};
  for (uint64_t i = 0; i < 6; ++i) {
    TQVObjectPKCS11* object = list->GetObject(i);
    ASSERT_NE(object, nullptr);
    // The class follows the triple order: for example, i = 4 gives 4 % 3 = 1, a public key.
    EXPECT_EQ(object->Attrib.ObjectClass, order[i % 3]);
    EXPECT_EQ(object->QVInternalSessionPKCS11, Session());
    CK_OBJECT_HANDLE handle = Handle(object);
    EXPECT_NE(handle, static_cast<CK_OBJECT_HANDLE>(CK_INVALID_HANDLE));
    handles.insert(handle);
    // The handle must map back to the same object it came from.
    EXPECT_EQ(list->FindObject(handle), object);
  }
  EXPECT_EQ(handles.size(), 6u);
  // CK_INVALID_HANDLE never finds an object, even though six exist.
  EXPECT_EQ(list->FindObject(CK_INVALID_HANDLE), nullptr);
  // Key objects are partners; only the private key holds the provider's remote key.
  for (uint64_t c = 0; c < 2; ++c) {
    TQVObjectPKCS11* certificate = list->GetObject(3 * c);
    TQVObjectPKCS11* publicKey = list->GetObject(3 * c + 1);
    TQVObjectPKCS11* privateKey = list->GetObject(3 * c + 2);
    EXPECT_EQ(certificate->QVObjectPKCS11Public, nullptr);
    // The partner links point both ways between the two keys; the certificate has no partner.
    EXPECT_EQ(publicKey->QVObjectPKCS11Public, privateKey);
    EXPECT_EQ(privateKey->QVObjectPKCS11Public, publicKey);
    EXPECT_EQ(certificate->ProviderKey, nullptr);
    EXPECT_EQ(publicKey->ProviderKey, nullptr);
    ASSERT_NE(privateKey->ProviderKey, nullptr);
    EXPECT_TRUE(mvProvider->HasKey(privateKey->ProviderKey));
  }
  EXPECT_EQ(list->hProvSessionLocal, mvProvider);
  // All six objects share the one provider session held by the list.
  EXPECT_EQ(mvProvider->QtdProvSession, 1u);
}

TEST_F(P11ObjectsFromStore, DeletingAKeyDeletesItsPartnerAndTheListClosesTheProviderSession) {
  TQVObjectPKCS11* publicKey = list->GetObject(1);
  TQVObjectPKCS11* privateKey = list->GetObject(2);
  CK_OBJECT_HANDLE privateHandle = Handle(privateKey);
  // Deleting the public key takes its private partner with it, so the count drops from 6 to 4.
  EXPECT_EQ(list->DeleteObject(publicKey, 0), static_cast<CK_RV>(CKR_OK));
  EXPECT_EQ(list->Count(), 4u);
  EXPECT_EQ(list->FindObject(privateHandle), nullptr);
  // The pointer no longer belongs to the list, so a second delete is refused rather than repeated.
  EXPECT_EQ(list->DeleteObject(publicKey, 0), static_cast<CK_RV>(CKR_OBJECT_HANDLE_INVALID));
  // Clearing the list does not release the provider session: the count only drops to 0 once the
  // list itself is deleted.
  EXPECT_EQ(list->ClearListObject(1), static_cast<CK_RV>(CKR_OK));
  EXPECT_EQ(list->Count(), 0u);
  delete list;
  list = nullptr;
  EXPECT_EQ(mvProvider->QtdProvSession, 0u);
}

TEST_F(ObjectStoreTest, EmptyStoreGivesNoObjects) {
  Build({});
  EXPECT_EQ(list->Count(), 0u);
  TQVFindStatePKCS11 find;
  ASSERT_EQ(list->C_FindObjectsInit(&find, nullptr, 0), static_cast<CK_RV>(CKR_OK));
  CK_OBJECT_HANDLE handles[4];
  // The count is seeded with 99, so the test sees C_FindObjects set it to 0.
  CK_ULONG count = 99;
  EXPECT_EQ(list->C_FindObjects(&find, handles, 4, &count), static_cast<CK_RV>(CKR_OK));
  EXPECT_EQ(count, 0u);
}

TEST_F(ObjectStoreTest, BuildingRequiresASessionAndTheProvider) {
  list = new TQVListObjectPKCS11();
  // A null session is refused before the provider is looked at.
  EXPECT_EQ(list->UpdateListObjectFromCertStore(nullptr), static_cast<CK_RV>(CKR_ARGUMENTS_BAD));
  EXPECT_EQ(list->UpdateListObjectFromCertStore(Session()), static_cast<CK_RV>(CKR_FUNCTION_FAILED));  // no mvProvider
  // A failed build leaves the list without a provider session.
  EXPECT_EQ(list->hProvSessionLocal, nullptr);
}

// ---- objects built without the store ----

TEST(P11ObjectBuild, TemplateObjectsNeedTheirMandatoryAttributes) {
  TQVListObjectPKCS11 list;
  TQVObjectPKCS11* object = nullptr;
  CK_OBJECT_CLASS cls = CKO_DATA;
  CK_BBOOL yes = 1;
  CK_ATTRIBUTE withoutValue[] = {{CKA_CLASS, &cls, sizeof(cls)}, {CKA_TOKEN, &yes, 1}};
  // A data object without CKA_VALUE is refused. No object is returned and the list stays empty.
  EXPECT_EQ(list.CreateObjectFromTemplate(nullptr, 0, 0, 1, withoutValue, 2, &object),
            static_cast<CK_RV>(CKR_ATTRIBUTE_TYPE_INVALID));
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(list.Count(), 0u);
  char data[] = "payload";
  // The value is seven bytes with no terminator, yet Value.Text() must still give "payload".
  CK_ATTRIBUTE complete[] = {{CKA_CLASS, &cls, sizeof(cls)}, {CKA_TOKEN, &yes, 1}, {CKA_VALUE, data, 7}};
  ASSERT_EQ(list.CreateObjectFromTemplate(nullptr, 0, 0, 1, complete, 3, &object), static_cast<CK_RV>(CKR_OK));
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->Attrib.ObjectClass, static_cast<CK_OBJECT_CLASS>(CKO_DATA));
  EXPECT_EQ(std::string(object->Attrib.Value.Text()), "payload");
  EXPECT_EQ(list.Count(), 1u);
  CK_OBJECT_CLASS bad = 9;
  CK_ATTRIBUTE badClass[] = {{CKA_CLASS, &bad, sizeof(bad)}};
  object = nullptr;
  // An unknown class is refused, and the object created earlier stays the only one.
  EXPECT_EQ(list.CreateObjectFromTemplate(nullptr, 0, 0, 1, badClass, 1, &object),
            static_cast<CK_RV>(CKR_TEMPLATE_INCONSISTENT));
  EXPECT_EQ(list.Count(), 1u);
}

TEST(P11ObjectBuild, ReferenceRecordSetsFlagsLabelAndIdAndRoundTrips) {
  TQVListObjectPKCS11 list;
  TQVObjectPKCS11* publicKey = nullptr;
  TQVObjectPKCS11* privateKey = nullptr;
  ASSERT_EQ(list.CreateObjectFromTemplate(nullptr, CKO_PUBLIC_KEY, 0, 1, nullptr, 0, &publicKey), CKR_OK);
  ASSERT_EQ(list.CreateObjectFromTemplate(nullptr, CKO_PRIVATE_KEY, 1, 1, nullptr, 0, &privateKey), CKR_OK);
  // The two keys are linked by hand, the way the store build links its key pairs.
  publicKey->QVObjectPKCS11Public = privateKey;
  privateKey->QVObjectPKCS11Public = publicKey;

  TZeltaMemory shortRecord;
  ASSERT_TRUE(shortRecord.LoadFromMemory("0123456789", 10));
  // A ten-byte record is refused with CKR_DATA_INVALID, and a null record with CKR_ARGUMENTS_BAD.
  EXPECT_EQ(privateKey->ObjectRefConfig_Load(0, &shortRecord), static_cast<CK_RV>(CKR_DATA_INVALID));
  EXPECT_EQ(privateKey->ObjectRefConfig_Load(0, nullptr), static_cast<CK_RV>(CKR_ARGUMENTS_BAD));

  // Header {pub 0x2800 | decrypt, priv 0x2809, mechanism 7, key type 0, ID 2 bytes, label 3 bytes}.
  QVPKC11_OBJREF_CONFIG header = {0x2A00, 0x2809, 7, 0, 2, 3, 0};
  TZeltaMemory record;
  ASSERT_TRUE(record.LoadFromMemory(&header, sizeof(header)));
  // The header is followed by the label bytes and then the ID bytes: "LBL" then "id", the lengths
  // 3 and 2 taken from the header.
  ASSERT_TRUE(record.Add("LBLid", 5));
  // A record shorter than its label and ID is refused.
  TZeltaMemory truncated;
  // One byte short of the label and ID that the header announces.
  ASSERT_TRUE(truncated.LoadFromMemory(record.FileData, record.Count() - 1));
  EXPECT_EQ(publicKey->ObjectRefConfig_Load(0, &truncated), static_cast<CK_RV>(CKR_DATA_INVALID));

  // Both keys load the same record, and each takes its own flag word. The public key's word gives
  // decrypt 1 and sensitive 0; the private key's word gives decrypt 0, sensitive 1 and private 1.
  ASSERT_EQ(publicKey->ObjectRefConfig_Load(0, &record), CKR_OK);
  ASSERT_EQ(privateKey->ObjectRefConfig_Load(0, &record), CKR_OK);
  EXPECT_EQ(publicKey->Attrib.Decrypt, 1);
  EXPECT_EQ(publicKey->Attrib.Sensitive, 0);
  EXPECT_EQ(privateKey->Attrib.Decrypt, 0);
  EXPECT_EQ(privateKey->Attrib.Sensitive, 1);
  EXPECT_EQ(privateKey->Attrib.Private, 1);
  EXPECT_EQ(privateKey->Attrib.KeyGenMechanism, 7u);
  EXPECT_EQ(std::string(privateKey->Attrib.Label.Text()), "LBL");
  EXPECT_EQ(std::string(privateKey->Attrib.Id.Text()), "id");

  TZeltaMemory saved;
  // With a first argument of 1 the object writes its record into saved. It must match the loaded
  // record byte for byte.
  ASSERT_EQ(privateKey->ObjectRefConfig_Load(1, &saved), CKR_OK);
  ASSERT_EQ(saved.Count(), record.Count());
  EXPECT_EQ(memcmp(saved.FileData, record.FileData, record.Count()), 0);
  // Deleting the private key also removes its public partner, which leaves the list empty.
  EXPECT_EQ(list.DeleteObject(privateKey, 0), CKR_OK);
  EXPECT_EQ(list.Count(), 0u);
}

}  // namespace
