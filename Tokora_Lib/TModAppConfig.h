// The product's configuration (the process-wide QVCONFIG): the framework's variables plus the
// "Conex" group that moves the provider services to their test, development or local hosts, the
// provider host names and service URLs built from the client code, and the names the product
// start fills in. The client code and the product names come from the branding block ConfNameApp.
//
//   TModAppConfigBranding.cpp  the branding block
//   TModAppConfig.cpp          the variables, the host rule, the start-up factory
#pragma once

#include <cstddef>
#include <cstdint>

#include "TZeltaAppConfig.h"
#include "TZeltaMemory.h"

// The branding block: a fixed layout found in a finished program file by its markers, so that a
// build step can rewrite the fields. Numbers are little-endian; names are NUL-padded.
struct __attribute__((packed)) TModConfNameApp {
  char StartMarker[16];         // "@START_FIXED$" and three NULs
  int32_t APP_COD_CLIENTE;      // client number (index of the branded images)
  char APP_NOME[100];           // product name
  char APP_NOME_CLIENTE[100];   // client firm name
  char APP_SIGLA_CLIENTE[100];  // client code: first label of the provider host names
  char StopMarker[14];          // "$STOPP_FIXED@" and one NUL
};
static_assert(sizeof(TModConfNameApp) == 334, "the branding block is 334 bytes");
static_assert(offsetof(TModConfNameApp, APP_COD_CLIENTE) == 16, "branding block layout");
static_assert(offsetof(TModConfNameApp, APP_NOME) == 20, "branding block layout");
static_assert(offsetof(TModConfNameApp, APP_NOME_CLIENTE) == 120, "branding block layout");
static_assert(offsetof(TModConfNameApp, APP_SIGLA_CLIENTE) == 220, "branding block layout");
static_assert(offsetof(TModConfNameApp, StopMarker) == 320, "branding block layout");

// Defined in its own unit and read only through this declaration, so no reader can fold the
// values the build step rewrites.
extern __attribute__((visibility("default"))) const TModConfNameApp ConfNameApp;

// Group id (and preference-file section "Conex") of the provider connection settings.
enum : int32_t { APPCONFIG_GROUP_CONEX = 10 };

class TModAppConfig : public TZeltaAppConfig {
 public:
  // Declares and loads the product's variables (missing keys are written with their defaults),
  // then builds the host names and URLs.
  TModAppConfig();
  ~TModAppConfig() override;

  // Texts 0 to 13 from the branding block and the "Conex" variables as loaded; built again from
  // scratch on every call.
  void ConfigURLCliente();

  // A name field of the branding block as text, never reading past the field.
  static void BrandText(const char* field, size_t fieldSize, TZeltaMemory* out);
  // Host names with an optional ":port" (1-65535); anything else could reshape the URLs.
  static bool IsValidServiceDomain(const char* domain);

  TZeltaMemory HostLabelMain;
  TZeltaMemory HostLabelRelease;
  TZeltaMemory ServiceDomain;
  TZeltaMemory HostMain;
  TZeltaMemory HostRelease;
  TZeltaMemory URL_GetTokenAuthentic;
  TZeltaMemory URL_GetDeviceCode;
  TZeltaMemory URL_GetStatusAuth;
  TZeltaMemory URL_ListCert;
  TZeltaMemory URL_ListDisp;
  TZeltaMemory URL_SignHash;
  TZeltaMemory URL_VerCheck;
  TZeltaMemory URL_VerDownload;
  TZeltaMemory URL_Portal;
  TZeltaMemory APP_NOME_MODULO;
  TZeltaMemory APP_NOME_SHOW;
  TZeltaMemory MV_CSP_NAME;
  TZeltaMemory MV_PIV_NAME;
  TZeltaMemory PRV_InstallArg1;
  TZeltaMemory PRV_InstallArg2;
  TZeltaMemory PRV_InstallArg3;
  TZeltaMemory PRV_InstallArg4;
};

// QVCONFIG as the product's configuration; null before the start or after the stop.
TModAppConfig* TModAppConfig_Global();
// A new product configuration: the factory every program hands the common start (TZeltaAppProgram.h).
TZeltaAppConfig* TModAppConfig_New();
