// The media test program names itself as a framework application, with the product's steps.
#include "TestProgram.h"

TOKORA_TEST_PROGRAM("tokora_media_tests")
