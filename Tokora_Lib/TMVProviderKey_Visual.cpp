// TMVProviderKey: the caller side of the auxiliary application's actions. Tokora_AUX runs in its
// own process (it owns the windows); it gets the action and its data as environment variables and
// answers with a result code.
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

int TMVProviderKey::Call_InterfaceVisual(const char* action, const TZeltaMemory* data) {
  ZTRACE();
  if (action == nullptr || *action == '\0') {
    ZLOG(ZLVL_ERROR, "Parametro invalido, action=[%p]\n", static_cast<const void*>(action));
    return QVERR_INVALID_ARGUMENT;
  }
  TZeltaMemory param1, param2, program;
  if (!param1.AddFormat("ParamAction=%s", action) || !param2.Add("ParamHashInfo=") ||
      (data != nullptr && !param2.AddToHexAscii(data->FileData ? data->FileData : reinterpret_cast<const uint8_t*>(""),
                                                data->Count(), 0, false))) {
    ZLOG(ZLVL_ERROR, "Falha ao montar os parametros, action=[%s]\n", action);
    return QVERR_OUT_OF_RESOURCES;
  }
  // Bundles live in the install folder on this platform (or where TOKORA_BUNDLES_DIR says).
  if (!QVRP.GetPathBundle(kAuxName, &program)) {
    ZLOG(ZLVL_ERROR, "Falha ao montar o caminho do %s\n", kAuxName);
    return QVERR_FAILURE;
  }
  // Without data only the action goes: an empty entry would be no variable at all.
  const char* parameters[] = {param1.Text(), data != nullptr ? param2.Text() : nullptr, nullptr};
  ZLOG(ZLVL_INFO, "MemParam1=[%s] MemParam2=[%s]\n", param1.Text(), data != nullptr ? param2.Text() : "");
  TZeltaJSON result;
  int code = QVRP.ExecuteApplication(program.Text(), parameters, true, &result);
  ZLOG(ZLVL_INFO, "Retorno do %s, ParamAction=[%s] result=[%d]\n", kAuxName, action, code);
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
  if (!jsonInput.Add("ShowUpdate", ShowButtonUpdate ? 1 : 0) || !jsonInput.Add("Titulo", title ? title : "") ||
      !jsonInput.Add("Info", info ? info : "") || !jsonInput.EncodeJSON()) {
    ZLOG(ZLVL_ERROR, "Falha na jsonInput.EncodeJSON\n");
  } else {
    Call_InterfaceVisual("ERROR", &jsonInput.DataJSON);
  }
  ProcessControl.ParentEnable(true);
}
