// The program table registered for the common start-up. Both pointers are constant-initialised,
// so the table can be registered and read from any initialiser.
#include "TZeltaAppProgram.h"

namespace {
constexpr TZeltaAppProgram kNoProgram = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
const TZeltaAppProgram* registered = nullptr;
}  // namespace

const TZeltaAppProgram& TZeltaAPP_Program() { return registered ? *registered : kNoProgram; }

void TZeltaAPP_SetProgram(const TZeltaAppProgram* program) { registered = program; }
