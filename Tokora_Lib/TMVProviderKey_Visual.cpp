// TMVProviderKey: the caller side of the auxiliary application's actions. Tokora_AUX runs in its
// own process (it owns the windows); it gets the action and its data as environment variables and
// answers with a result code ("PUSH"), or is started and left to run ("ERROR").
#include "TMVProviderKey.h"
#include "TZeltaApp.h"
#include "TZeltaCertificate.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaJSON.h"
#include "TZeltaRotPadroes.h"

namespace {

const char kAuxName[] = "Tokora_AUX";

}  // namespace

namespace {

// "ParamAction=<action>" and, with data, "ParamHashInfo=<data as upper-case hex>"; the bundle path.
int BuildAuxStart(const char* action, const TZeltaMemory* data, TZeltaMemory* param1, TZeltaMemory* param2,
                  TZeltaMemory* program) {
  if (action == nullptr || *action == '\0') {
    ZLOG(ZLVL_ERROR, "Parametro invalido, action=[%p]\n", static_cast<const void*>(action));
    return QVERR_INVALID_ARGUMENT;
  }
  if (!param1->AddFormat("ParamAction=%s", action) || !param2->Add("ParamHashInfo=") ||
      (data != nullptr && !param2->AddToHexAscii(data->FileData ? data->FileData : reinterpret_cast<const uint8_t*>(""),
                                                 data->Count(), 0, false))) {
    ZLOG(ZLVL_ERROR, "Falha ao montar os parametros, action=[%s]\n", action);
    return QVERR_OUT_OF_RESOURCES;
  }
  // Bundles live in the install folder on this platform (or where TOKORA_BUNDLES_DIR says).
  if (!QVRP.GetPathBundle(kAuxName, program)) {
    ZLOG(ZLVL_ERROR, "Falha ao montar o caminho do %s\n", kAuxName);
    return QVERR_FAILURE;
  }
  ZLOG(ZLVL_INFO, "MemParam1=[%s] MemParam2=[%s]\n", param1->Text(), data != nullptr ? param2->Text() : "");
  return QVERR_SUCCESS;
}

// ISO-8859-1 text as UTF-8: the error window takes its texts as UTF-8, like the provider's.
bool Latin1ToUtf8(const char* text, TZeltaMemory* out) {
  out->Clear();
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text ? text : ""); *c; ++c) {
    uint8_t bytes[2];
    size_t length = 1;
    if (*c < 0x80) {
      bytes[0] = *c;
    } else {
      bytes[0] = static_cast<uint8_t>(0xC0 | (*c >> 6));
      bytes[1] = static_cast<uint8_t>(0x80 | (*c & 0x3F));
      length = 2;
    }
    if (!out->Add(bytes, length)) return false;
  }
  return true;
}

}  // namespace

int TMVProviderKey::Call_InterfaceVisual(const char* action, const TZeltaMemory* data) {
  ZTRACE();
  TZeltaMemory param1, param2, program;
  int built = BuildAuxStart(action, data, &param1, &param2, &program);
  if (built != QVERR_SUCCESS) return built;
  // Without data only the action goes: an empty entry would be no variable at all.
  const char* parameters[] = {param1.Text(), data != nullptr ? param2.Text() : nullptr, nullptr};
  TZeltaJSON result;
  int code = QVRP.ExecuteApplication(program.Text(), parameters, true, &result);
  ZLOG(ZLVL_INFO, "Retorno do %s, ParamAction=[%s] result=[%d]\n", kAuxName, action, code);
  return code;
}

int TMVProviderKey::Start_InterfaceVisual(const char* action, const TZeltaMemory* data) {
  ZTRACE();
  TZeltaMemory param1, param2, program;
  int built = BuildAuxStart(action, data, &param1, &param2, &program);
  if (built != QVERR_SUCCESS) return built;
  const char* parameters[] = {param1.Text(), data != nullptr ? param2.Text() : nullptr, nullptr};
  int code = QVRP.StartApplication(program.Text(), parameters, true);
  ZLOG(ZLVL_INFO, "Iniciado o %s, ParamAction=[%s] result=[%d]\n", kAuxName, action, code);
  return code;
}

int TMVProviderKey::ShowRequestPin(TZeltaCertificate* certificate) {
  ZTRACE();
  if (certificate == nullptr) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, Certificate=[%p]\n", static_cast<void*>(certificate));
    return QVERR_FAILURE;
  }
  ProcessControl.Update();
  ProcessControl.ParentEnable(false);
  int result = Call_InterfaceVisual("PUSH", &certificate->SerialNumber);
  ProcessControl.ParentEnable(true);
  return result;
}

void TMVProviderKey::ShowMessageError(bool ShowButtonUpdate, const char* title, const char* info) {
  ZTRACE();
  ProcessControl.Update();
  ProcessControl.ParentEnable(false);
  TZeltaJSON jsonInput;
  TZeltaMemory titleUtf8, infoUtf8;
  if (!Latin1ToUtf8(title, &titleUtf8) || !Latin1ToUtf8(info, &infoUtf8) ||
      !jsonInput.Add("ShowUpdate", ShowButtonUpdate ? 1 : 0) || !jsonInput.Add("Titulo", titleUtf8.Text()) ||
      !jsonInput.Add("Info", infoUtf8.Text()) || !jsonInput.EncodeJSON()) {
    ZLOG(ZLVL_ERROR, "Falha na jsonInput.EncodeJSON\n");
  } else {
    // Not awaited: nothing uses its answer, and a caller holding a lock (the PKCS#11 module's)
    // would hold it until the user closed the window.
    Start_InterfaceVisual("ERROR", &jsonInput.DataJSON);
  }
  ProcessControl.ParentEnable(true);
}
