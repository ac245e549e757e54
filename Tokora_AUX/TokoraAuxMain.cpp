// Tokora_AUX: the auxiliary application that the PKCS#11 module and the token extension start
// whenever the user must be asked or told something. Each run performs one action and ends; its
// result code is the program's result (and goes to the result file named by QV_ENABLE_STDOUT).
//
// Inputs: the action ParamAction and its data ParamHashInfo (upper-case hex of the data bytes),
// from the environment, else from the first two arguments (the action then upper-cased). Data that
// is not whole hex (a non-hex character or an odd count) ends the run with 4 before any action.
//
// Results (TQVError):
//   0   done; "PUSH": approved on the phone, the access token is in the token store
//   4   failure, an unknown action, the error window was shown, or no display for it
//   16  "PUSH": refused on the phone, or the request thread did not start in time
//   17  no action, or "PUSH"/"ERROR" without data
//   18  "PUSH": the window was closed by the program (no display to show it on)
//   19  "PUSH": the user closed the window
//   20  "PUSH": nobody answered in time (the device code expired, or the countdown ended)
//   21  "PUSH": the provider could not be reached while the approval waited
//   28  provider installation not available or failed; 29 its removal
//   50  "PUSH": the certificate is revoked or out of validity
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ROvuraVovozav.h"
#include "TMVGlobals.h"
#include "TMVProviderKey.h"
#include "TModAppConfig.h"
#include "TZeltaAPPInternal.h"
#include "TZeltaApp.h"
#include "TZeltaAppProgram.h"
#include "TZeltaDebug.h"
#include "TZeltaExceptionCall.h"
#include "TZeltaGUIForm.h"
#include "TZeltaGUI_Start.h"
#include "TZeltaJSON.h"
#include "TZeltaRotPadroes.h"
#include "TZeltaTypes.h"
#include "TFormMessageError.h"
#include "TFormRequestPin.h"
#include "TFormUpdate.h"
#include "TokoraAuxPush.h"

int TZeltaAPP_Main();

// The program's name, body and start and stop steps, handed to the common start-up.
static const TZeltaAppProgram kAuxProgram = {
    "Tokora_AUX", TZeltaAPP_Main, TModAppConfig_New, TZeltaGUI_Start, TZeltaGUI_Stop, TZeltaAPPInternal_Start,
    TZeltaAPPInternal_Destroy};
TZELTA_APP_PROGRAM(kAuxProgram)

namespace {

// What ReadInputs found.
enum class TAuxInputs { Found, NoAction, BadData };

// The data's hex text into bytes: every character a hex digit and an even count, else nothing is
// taken (a stray character must not silently become a zero nibble of a serial number).
bool DecodeHashInfo(const TZeltaMemory& hexInfo, TZeltaMemory* data) {
  const uint64_t length = hexInfo.Count();
  for (uint64_t i = 0; i < length; ++i) {
    const char c = static_cast<char>(hexInfo.FileData[i]);
    const bool digit = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    if (!digit) {
      ZLOG(ZLVL_ERROR, "ParamHashInfo invalido, caractere nao hexadecimal na posicao=[%llu] tamanho=[%llu]\n",
           static_cast<unsigned long long>(i), static_cast<unsigned long long>(length));
      return false;
    }
  }
  if (length % 2 != 0) {
    ZLOG(ZLVL_ERROR, "ParamHashInfo invalido, quantidade impar de caracteres=[%llu]\n",
         static_cast<unsigned long long>(length));
    return false;
  }
  return length == 0 || data->AddHexAsciiToChar(hexInfo.Text(), static_cast<int64_t>(length));
}

// The action and its data.
TAuxInputs ReadInputs(TZeltaMemory* action, TZeltaMemory* data) {
  TZeltaRotPadroes& rp = QVRP;
  TZeltaMemory hexInfo;
  bool hasData = false;
  if (rp.GetParamEnv("ParamAction", action, false)) {
    ZLOG(ZLVL_INFO, "Encontrou Variveis do GetParamEnv, ParamAction=[%s]\n", action->Text());
    if (rp.GetParamEnv("ParamHashInfo", &hexInfo, false)) {
      ZLOG(ZLVL_INFO, "Encontrou Variveis do GetParamEnv, ParamHashInfo=[%s]\n", hexInfo.Text());
      hasData = true;
    }
  } else if (rp.ParamArgv.Count() > 1 && rp.GetParamArgv(1, action, true)) {
    ZLOG(ZLVL_INFO, "Encontrou Variveis do GetParamArgv, ParamAction=[%s]\n", action->Text());
    if (rp.ParamArgv.Count() > 2 && rp.GetParamArgv(2, &hexInfo, false)) {
      ZLOG(ZLVL_INFO, "Encontrou Variveis do GetParamArgv, ParamHashInfo=[%s]\n", hexInfo.Text());
      hasData = true;
    }
  }
  if (action->Count() == 0) return TAuxInputs::NoAction;
  if (hasData && !DecodeHashInfo(hexInfo, data)) return TAuxInputs::BadData;
  return TAuxInputs::Found;
}

TQVError RunPush(TZeltaMemory* serial) {
  if (!mvClient) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, mvClient=[%p]\n", static_cast<void*>(mvClient));
    return QVERR_FAILURE;
  }
  TMVProviderKey key;
  // The provider shows the user which program asked for the signature.
  key.ProcessControl.Update();
  // Checked before the provider is asked for a code: the phone is never notified for a window
  // that cannot appear. Without a display the approval runs as before, without a window.
  if (!TZeltaGUI_WindowsAvailable()) {
    ZLOG(ZLVL_INFO, "PUSH: sem display, autorizacao sem janela\n");
    TAuxRequestPin request(mvClient);
    return request.AbreForm(&key, serial->Text(), nullptr);
  }
  TFormRequestPin* window = new TFormRequestPin(mvClient);
  TQVError result = window->AbreForm(&key, serial->Text(), nullptr);
  // AbreForm has waited for the request thread: the window can go.
  delete window;
  return result;
}

TQVError RunError(TZeltaMemory* data) {
  TZeltaJSON message;
  const char* title = nullptr;
  const char* info = nullptr;
  int showUpdate = 0;
  if (message.LoadFromMemory(data->Text())) {
    title = message.GetValue("Titulo");
    info = message.GetValue("Info");
    showUpdate = message.GetValue_Int("ShowUpdate", 0);
  }
  if (!TZeltaGUI_WindowsAvailable()) {
    ZLOG(ZLVL_ERROR, "ERROR: sem display, ShowUpdate=[%d] Titulo=[%s] Info=[%s]\n", showUpdate, title ? title : "",
         info ? info : "");
    return QVERR_FAILURE;
  }
  TFormMessageError* window = new TFormMessageError();
  window->AbreForm(showUpdate, title, info);
  delete window;
  // Whatever the user did: the window was an error.
  return QVERR_FAILURE;
}

// One update window at a time for the user: a signature that finds a newer version starts one
// for each attempt, and the desktop may start one too. The lock is the work folder's file, held
// while this program shows the window (the system drops it when the program ends).
class TUpdaterWindowLock {
 public:
  TUpdaterWindowLock() : Descriptor(-1), Busy(false) {
    TZeltaMemory path;
    const char* folder = QVRP.myAPP_ModulePathConfig;
    // Without the work folder there is nothing to share: the window is shown.
    if (!folder || !*folder || !path.AddFormat("%s/%s", folder, kUpdaterLockName)) return;
    Descriptor = open(path.Text(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (Descriptor < 0) {
      ZLOG(ZLVL_ERROR, "UPDATER: falha ao abrir a trava, FileName=[%s] errno=[%d]\n", path.Text(), errno);
      return;
    }
    if (flock(Descriptor, LOCK_EX | LOCK_NB) == 0) return;
    Busy = errno == EWOULDBLOCK;
    if (!Busy) ZLOG(ZLVL_ERROR, "UPDATER: falha ao travar, FileName=[%s] errno=[%d]\n", path.Text(), errno);
    close(Descriptor);
    Descriptor = -1;
  }
  ~TUpdaterWindowLock() {
    if (Descriptor >= 0) close(Descriptor);
  }
  TUpdaterWindowLock(const TUpdaterWindowLock&) = delete;
  TUpdaterWindowLock& operator=(const TUpdaterWindowLock&) = delete;

  // Another program shows the update window now.
  bool AnotherWindowShown() const { return Busy; }

 private:
  static constexpr const char* kUpdaterLockName = "Tokora_AUX.UPDATER.lock";
  int Descriptor;
  bool Busy;
};

// The update window; whatever it ended with, nobody waits for an answer.
TQVError RunUpdater() {
  if (!TZeltaGUI_WindowsAvailable()) {
    ZLOG(ZLVL_ERROR, "UPDATER: sem display\n");
    return QVERR_FAILURE;
  }
  TUpdaterWindowLock onlyWindow;
  if (onlyWindow.AnotherWindowShown()) {
    ZLOG(ZLVL_INFO, "UPDATER: a janela de atualizacao ja esta aberta\n");
    return QVERR_SUCCESS;
  }
  TFormUpdate* window = new TFormUpdate();
  const TQVError shown = window->AbreForm();
  ZLOG(ZLVL_INFO, "UPDATER: janela encerrada, ModalResult=[%d]\n", static_cast<int>(shown));
  delete window;
  return QVERR_SUCCESS;
}

}  // namespace

int TZeltaAPP_Main() {
  ZTRACE();
  TZeltaMemory action, data;
  const TAuxInputs inputs = ReadInputs(&action, &data);
  if (inputs == TAuxInputs::NoAction) {
    ZLOG(ZLVL_ERROR, "Nenhum parametro de entrada encontrado, ParamAction.LenFileData=[%d]\n",
         static_cast<int>(action.Count()));
    return QVERR_NO_INPUT;
  }
  if (inputs == TAuxInputs::BadData) return QVERR_FAILURE;
  const char* name = action.Text();
  if (strcmp(name, "INSTALL_PROVIDER") == 0) {
    if (!mvClient || !mvClient->CertProvider.InstallProvider()) {
      ZLOG(ZLVL_ERROR, "Falha na mvClient->certProvider.InstallProvider\n");
      return QVERR_PROVIDER_INSTALL;
    }
    return QVERR_SUCCESS;
  }
  if (strcmp(name, "UNINSTALL_PROVIDER") == 0) {
    if (!mvClient || !mvClient->CertProvider.UninstallProvider()) {
      ZLOG(ZLVL_ERROR, "Falha na mvClient->certProvider.UninstallProvider\n");
      return QVERR_PROVIDER_REMOVE;
    }
    return QVERR_SUCCESS;
  }
  if (strcmp(name, "UPDATER") == 0) return RunUpdater();
  const bool push = strcmp(name, "PUSH") == 0;
  const bool error = strcmp(name, "ERROR") == 0;
  if (!push && !error) {
    ZLOG(ZLVL_ERROR, "ParamAction=[%s] desconhecido\n", name);
    return QVERR_FAILURE;
  }
  if (data.Count() == 0) {
    ZLOG(ZLVL_ERROR, "Nenhum parametro de entrada encontrado, ParamHashInfo.LenFileData=[%d]\n",
         static_cast<int>(data.Count()));
    return QVERR_NO_INPUT;
  }
  TQVError result = push ? RunPush(&data) : RunError(&data);
  ZLOG(ZLVL_INFO, "ParamAction=[%s] result=[%d]\n", name, static_cast<int>(result));
  return result;
}
