// Texts for the module's trace lines: a CK_RV and a CK_ATTRIBUTE_TYPE with their standard names.
#pragma once

#include <p11-kit/pkcs11.h>

// "result=[0x%08X : NAME]", prefixed "DBERRO " for any result but CKR_OK; "UNKNOW" for a code
// without a name. The text lives in a buffer of the calling thread, rewritten by its next call.
const char* GetResultDesc(CK_RV rv);
// "type=[0x%08X : NAME]", "UNKNOW" for a type without a name; same buffer rule.
const char* GetAttributeTypeDesc(CK_ATTRIBUTE_TYPE type);

// The bare names ("UNKNOW" when none).
const char* GetResultName(CK_RV rv);
const char* GetAttributeTypeName(CK_ATTRIBUTE_TYPE type);
