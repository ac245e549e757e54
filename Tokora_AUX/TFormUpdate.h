// TFormUpdate: the update window of the "UPDATER" action. When it opens it asks the provider
// whether a newer version exists; the user can then start the update: the window checks again,
// downloads the package, has it checked and hands the checked copy to the system's "open". The
// work itself is the update engine's (TMVUpdateEngine); the window shows its states and texts and
// drives the engine one step per state.
//
// Threads: the main thread (ShowModal, the button, the close), the form's worker (OnExecuteLoop:
// the engine's steps and the download's progress) and the busy indicator's frame thread. The
// worker sleeps on semExecuteAction and gets one pass of work for each entry into state 1, 3 or
// 7. The state changes only by compare-and-swap, and what the worker hands the window for its
// repaint (the error detail, the no-version flags, the download size) passes under ShownLock.
// A close stops the engine's running step, the installer's start included.
//
// Files: construction and callbacks here; TFormUpdate_State.cpp the states and the repaint;
// TFormUpdate_Loop.cpp the worker and the engine's steps.
#pragma once

#include <atomic>
#include <cstdint>

#include "TFormPadrao.h"
#include "TMVUpdateEngine.h"
#include "TZeltaMemory.h"
#include "TZeltaMutex.h"
#include "TZeltaSemaphore.h"

class TZeltaGUIButton;
class TZeltaGUIImage;
class TZeltaGUILabel;
class TZeltaGUIObjectLayout;
class TZeltaGUIProgressBar;
class TZeltaGUIWaitAnimation;

typedef uint32_t TUpdateState;
enum : TUpdateState {
  US_UpdateAvailable = 0,   // a newer version exists; waits for the user
  US_CheckAndDownload = 1,  // the user asked for the update: check, then download
  US_Downloading = 3,       // download and verification
  US_Install = 4,           // verified; the installer is being started
  US_Error = 5,             // an error, or no newer version, is shown
  US_Verifying = 7,         // the check made when the window opens
};

// What the button does.
enum : uint32_t {
  UA_None = 0,         // nothing (the button is hidden)
  UA_CheckAndDownload = 1,
  UA_BackToOffer = 2,
};

class TFormUpdate : public TFormPadrao {
 public:
  TFormUpdate();
  ~TFormUpdate() override;

  // Runs the window until it has closed; the result is the form's (QVERR_CLOSED_BY_PROGRAM after
  // a started install, QVERR_CLOSED_BY_USER when the user closed it).
  TQVError AbreForm();
  // State change and repaint, whatever the state was.
  void SetNewState(TUpdateState NewState);
  // The same, only when the state is still expected; false (nothing changed) when it is not.
  bool ChangeState(TUpdateState expected, TUpdateState NewState);
  void AtualizaForm();
  bool OnExecuteLoop() override;
  bool ExecuteCheckAndVerify();
  bool ExecuteDownload();

  // The window is closing (its close callback): the engine's running step ends.
  void StopWork();
  // The bar shows held of size bytes when the whole percent changed (worker).
  void ShowDownloadProgress(uint64_t held, uint64_t size);

  TZeltaSemaphore semExecuteAction;
  TZeltaGUIObjectLayout* layProgress;
  TZeltaGUIObjectLayout* layClient;
  TZeltaGUIObjectLayout* layButton;
  TZeltaGUIImage* imgIcon;
  TZeltaGUILabel* lTitle;
  TZeltaGUILabel* lMessage;
  TZeltaGUIProgressBar* pbDownload;
  TZeltaGUIWaitAnimation* aWait;
  TZeltaGUIButton* bAction;
  TMVUpdateEngine Engine;
  std::atomic<TUpdateState> UpdateState;
  std::atomic<uint32_t> bActionForExec;

 private:
  // What a repaint takes from the worker: a copy made under ShownLock, the one-time parts consumed.
  struct TShown {
    bool NoVersionFound = false;
    bool RetryAsUpdate = false;
    TZeltaMemory ErrorDetail;
    TZeltaMemory MessageAlone;
  };
  void TakeShown(TUpdateState state, TShown* shown);
  // The error state with a detail (the opening check's "no newer version" shows it alone), or with
  // a message that stands alone in place of the general sentence and the detail.
  void ShowError(const char* detail, bool noVersionFound);
  void ShowMessageAlone(const char* message);
  // The error state for a step that refused or failed (nothing for a stopped one); false when its
  // request to the provider failed.
  bool ShowStepFailure(TMVUpdateResult result);
  // The installer's start for the verified copy: the window closes, or shows why it could not.
  bool StartInstaller();

  TZeltaMutex ShownLock;
  // Under ShownLock:
  bool NoVersionFound;       // the opening check found no newer version: its detail alone
  bool RetryAsUpdate;        // set with NoVersionFound: the error state's button would read "ATUALIZAR"
  uint64_t DownloadSize;     // the announced size of the file
  TZeltaMemory ErrorDetail;  // the error state's detail; consumed by its repaint
  TZeltaMemory MessageAlone; // replaces the error state's whole message once
  // The worker's alone.
  int32_t PercentShown;
};

// The engine's download progress (param is the form).
void TFormUpdate_ExecuteDownloadProgress(void* form, uint64_t held, uint64_t size);
void TFormUpdate_bActionOnMousePress(TZeltaGUIObject* object, TZeltaGUIMouseParam* mouse);
void TFormUpdate_OnDestroy(TZeltaGUIObject* object);
