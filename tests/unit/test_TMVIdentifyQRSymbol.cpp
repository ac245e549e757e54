// The QR symbol left for its first reader: the identity and the QR text are the same as with the
// symbol built at once, and EnsureQRSymbol gives the same symbol and picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "TMVIdentify.h"

namespace {

TZeltaDiskInfo DiskRecord() {
  TZeltaDiskInfo disk{};
  snprintf(disk.DiskProductId, sizeof(disk.DiskProductId), "%s", "Model");
  snprintf(disk.DiskSerialNumber, sizeof(disk.DiskSerialNumber), "%s", "SN-1");
  return disk;
}

TZeltaCPUInfo CpuRecord() {
  TZeltaCPUInfo cpu{};
  snprintf(cpu.CPU_Name, sizeof(cpu.CPU_Name), "%s", "cpu");
  snprintf(cpu.CPU_Identifier, sizeof(cpu.CPU_Identifier), "%s", "A1");
  return cpu;
}

std::string Bytes(const TZeltaMemory& memory) {
  return memory.Count() ? std::string(reinterpret_cast<const char*>(memory.FileData), memory.Count()) : std::string();
}

struct QRSymbolCase {
  const char* name;
  std::string host;
  bool builtAtOnce;  // expected state of the symbol right after the deferred update
  bool updates;      // expected result of the update
};

const QRSymbolCase kCases[] = {
    {"short text waits for its reader", "mac", false, true},
    {"text near the largest symbol waits too", std::string(1100, 'h'), false, true},
    // Too long for any symbol: the encoding is tried at once and the update fails as before.
    {"text past the largest symbol fails at once", std::string(1300, 'h'), false, false},
};

class TMVIdentifyQRSymbol : public ::testing::TestWithParam<QRSymbolCase> {};

TEST_P(TMVIdentifyQRSymbol, DeferredSymbolMatchesTheOneBuiltAtOnce) {
  const QRSymbolCase& c = GetParam();
  TZeltaDiskInfo disk = DiskRecord();
  TZeltaCPUInfo cpu = CpuRecord();
  TMVIdentify eager, deferred;
  bool eagerResult = eager.Update(c.host.c_str(), "ana", &disk, &cpu);
  bool deferredResult = deferred.Update(c.host.c_str(), "ana", &disk, &cpu, false);
  ASSERT_EQ(eagerResult, c.updates) << c.name;
  ASSERT_EQ(deferredResult, c.updates) << c.name;
  if (!c.updates) {
    EXPECT_EQ(deferred.QRCode_JSON.DataJSON.Count(), 0u) << c.name;
    EXPECT_EQ(deferred.QRCode.Value.Count(), 0u) << c.name;
    EXPECT_TRUE(deferred.EnsureQRSymbol()) << c.name << ": nothing to build";
    return;
  }
  // Everything but the symbol is there at once.
  EXPECT_STREQ(deferred.IdentityHash.GetResultHexAscii(), std::string(eager.IdentityHash.GetResultHexAscii()).c_str());
  EXPECT_EQ(Bytes(deferred.QRCode_JSON.DataJSON), Bytes(eager.QRCode_JSON.DataJSON)) << c.name;
  EXPECT_EQ(Bytes(deferred.QRCode.Value), Bytes(eager.QRCode.Value)) << c.name;
  EXPECT_EQ(deferred.QRCode.QRData != nullptr, c.builtAtOnce) << c.name;

  ASSERT_TRUE(deferred.EnsureQRSymbol()) << c.name;
  ASSERT_NE(deferred.QRCode.QRData, nullptr) << c.name;
  EXPECT_EQ(deferred.QRCode.QRData->width, eager.QRCode.QRData->width) << c.name;
  EXPECT_EQ(Bytes(deferred.QRCode.ValueBMP), Bytes(eager.QRCode.ValueBMP)) << c.name;
  // A second call keeps the symbol; the eager one has nothing left to build.
  QRcode* built = deferred.QRCode.QRData;
  EXPECT_TRUE(deferred.EnsureQRSymbol()) << c.name;
  EXPECT_EQ(deferred.QRCode.QRData, built) << c.name;
  EXPECT_TRUE(eager.EnsureQRSymbol()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, TMVIdentifyQRSymbol, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<QRSymbolCase>& row) {
                           return std::to_string(row.index);
                         });

TEST(TMVIdentifyQRSymbolEdges, EmptyAndClearedIdentityHaveNothingToBuild) {
  TMVIdentify identity;
  EXPECT_TRUE(identity.EnsureQRSymbol());
  EXPECT_EQ(identity.QRCode.QRData, nullptr);
  TZeltaDiskInfo disk = DiskRecord();
  TZeltaCPUInfo cpu = CpuRecord();
  ASSERT_TRUE(identity.Update("mac", "ana", &disk, &cpu, false));
  identity.Clear();
  EXPECT_TRUE(identity.EnsureQRSymbol());
  EXPECT_EQ(identity.QRCode.QRData, nullptr);
  // A failed update (no processor) after a deferred one leaves nothing behind either.
  ASSERT_TRUE(identity.Update("mac", "ana", &disk, &cpu, false));
  EXPECT_FALSE(identity.Update("mac", "ana", &disk, nullptr, false));
  EXPECT_EQ(identity.QRCode.Value.Count(), 0u);
  EXPECT_TRUE(identity.EnsureQRSymbol());
  EXPECT_EQ(identity.QRCode.QRData, nullptr);
}

}  // namespace
