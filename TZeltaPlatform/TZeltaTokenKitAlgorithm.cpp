// Key algorithm values: the table of named constants and the algorithm object.
#include "TZeltaTokenKitAlgorithm.h"

#include <cstring>

namespace {

// Each list entry becomes its constant and a comma, so both lists expand into one initializer in
// declaration order, with the RSA list first.
#define ZSEC_KEY_ALGORITHM_ENTRY(name) kSecKeyAlgorithm##name,
const TZeltaSecKeyAlgorithm kAlgorithms[] = {ZSEC_KEY_ALGORITHMS_RSA_SIGNATURE(ZSEC_KEY_ALGORITHM_ENTRY)
                                                 ZSEC_KEY_ALGORITHMS_OTHER(ZSEC_KEY_ALGORITHM_ENTRY)};
#undef ZSEC_KEY_ALGORITHM_ENTRY

// The element count is fixed at compile time, and Get and Find both bound their index by it.
const uint32_t kAlgorithmCount = sizeof(kAlgorithms) / sizeof(kAlgorithms[0]);

}  // namespace

uint32_t TZeltaSecKeyAlgorithms::Count() { return kAlgorithmCount; }

TZeltaSecKeyAlgorithm TZeltaSecKeyAlgorithms::Get(uint32_t index) {
  return index < kAlgorithmCount ? kAlgorithms[index] : nullptr;
}

TZeltaSecKeyAlgorithm TZeltaSecKeyAlgorithms::Find(const char* name) {
  if (!name) return nullptr;
  for (uint32_t i = 0; i < kAlgorithmCount; ++i)
    if (strcmp(kAlgorithms[i], name) == 0) return kAlgorithms[i];
  return nullptr;
}

bool TZeltaTKTokenKeyAlgorithm::IsAlgorithm(TZeltaSecKeyAlgorithm algorithm) const {
  // The pointer comparison settles the common case without strcmp. A null on either side gives
  // false, even when both are null.
  return algorithm_ && algorithm && (algorithm_ == algorithm || strcmp(algorithm_, algorithm) == 0);
}
