// The branding block compiled into every program. Nothing else lives in this unit: the block is
// read only through its extern declaration.
#include "TModAppConfig.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the client number is stored little-endian");

__attribute__((used)) const TModConfNameApp ConfNameApp = {
    "@START_FIXED$", 0, "Tokora", "Corvane", "psccorvane", "$STOPP_FIXED@",
};
