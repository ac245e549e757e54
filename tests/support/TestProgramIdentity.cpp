// The unit-test program is an application of the framework like any other: it names itself and
// hands the start-up the product's steps.
#include "TestProgram.h"

TOKORA_TEST_PROGRAM("tokora_unit_tests")
