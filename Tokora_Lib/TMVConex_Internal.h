// Helpers shared by the request files of TMVConex: answer members, the identity text, the URL
// forms and the per-request settings read from the product configuration.
#pragma once

#include <cstdint>

#include "TZeltaJSON.h"
#include "TZeltaMemory.h"

class TMVConex;
class TMVIdentify;
class TModAppConfig;

// The text of a member of object index, or null when it is absent or JSON null (a provider that
// writes null means "not sent").
const char* TMVConex_MemberText(TZeltaJSON* document, uint64_t index, const char* name);

// The identity's upper-case hex text into output; false when the identity was never built.
bool TMVConex_IdentityHex(TMVIdentify* identity, TZeltaMemory* output);

// The identity to use for a request: the given one, else the connection owner's; may be null.
TMVIdentify* TMVConex_PickIdentity(TMVConex* conex, TMVIdentify* identity);

// Appends text percent-encoded (everything but A-Z a-z 0-9 - . _ ~).
bool TMVConex_AddEscaped(TZeltaMemory* output, const char* text);

// The URL of a request into output (the forms of TMVConex::Request_FormatURL); false, and output
// empty, without a base, without an identity for the identity form or without a configuration.
bool TMVConex_BuildURL(TMVConex* conex, const char* base, bool versionForm, TMVIdentify* identity,
                       TZeltaMemory* output);

// The product configuration, logged as missing for the named operation when there is none.
TModAppConfig* TMVConex_Config(const char* operation);

// A data service of the provider as an authenticated request reaches it.
struct TMVConexService {
  const char* Name;                   // its configuration key, as the log names it ("URL_ListCert")
  TZeltaMemory TModAppConfig::*Base;  // the configuration member that holds its base URL
  bool VersionForm;                   // the URL's form (TMVConex_BuildURL)
  TMVIdentify* Identity;              // for the identity form; null: the owner's
};
