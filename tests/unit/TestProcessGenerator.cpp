// The unit-test program does not run the framework's start-up, which seeds the process random
// generator in QVRP. This environment seeds it the same way (kernel bytes into QVRP's seed block)
// before any test runs, so code that draws from it (the PSS salt) works as in the products.
#include <gtest/gtest.h>
#include <sys/random.h>

#include "TZeltaMutex.h"
#include "TZeltaRandom.h"
#include "TZeltaRotPadroes.h"

namespace {

class ProcessGeneratorEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    TZeltaMutexGuard hold(QVRP.Mutex);
    ASSERT_EQ(getrandom(QVRP.SeedBlock, QVRP_SEED_BLOCK_SIZE, 0), static_cast<ssize_t>(QVRP_SEED_BLOCK_SIZE));
    ASSERT_TRUE(TZeltaRandom_Init(QVRP.RandomContext, QVRP.SeedBlock, QVRP_SEED_BLOCK_SIZE));
  }
};

const ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new ProcessGeneratorEnvironment);

}  // namespace
