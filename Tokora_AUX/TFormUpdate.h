// TFormUpdate: the update window of the "UPDATER" action. When it opens it asks the provider
// whether a newer version exists; the user can then start the update: the window checks again,
// downloads the package into the module's "tmp" folder (continuing a partial file of the same
// version), checks its size, MD5 and release signature, and hands it to the system's "open".
//
// Threads: the main thread (ShowModal, the button, the close), the form's worker (OnExecuteLoop:
// both requests, the write filter, the check) and the busy indicator's frame thread. The worker
// sleeps on semExecuteAction and gets one pass of work for each entry into state 1, 3 or 7; the
// button is hidden while it works, so the two threads never change the state at once.
//
// Files: construction and callbacks here; TFormUpdate_State.cpp the states and the repaint;
// TFormUpdate_Loop.cpp the worker and the version check; TFormUpdate_Download.cpp the download,
// its write filter and the check of the file.
#pragma once

#include <atomic>
#include <cstdint>

#include "TFormPadrao.h"
#include "TZeltaFile.h"
#include "TZeltaMemory.h"
#include "TZeltaSemaphore.h"

class TZeltaGUIButton;
class TZeltaGUIImage;
class TZeltaGUILabel;
class TZeltaGUIObjectLayout;
class TZeltaGUIProgressBar;
class TZeltaGUIWaitAnimation;

typedef uint32_t TUpdateState;
enum : TUpdateState {
  US_UpdateAvailable = 0,  // a newer version exists; waits for the user
  US_CheckAndDownload = 1,  // the user asked for the update: check, then download
  US_Downloading = 3,       // download and verification
  US_Install = 4,           // verified; the installer is being started
  US_Error = 5,             // an error, or no newer version, is shown
  US_Verifying = 7,         // the check made when the window opens
};

class TFormUpdate : public TFormPadrao {
 public:
  TFormUpdate();
  ~TFormUpdate() override;

  // Runs the window until it has closed; the result is the form's (18 after a started install,
  // 19 when the user closed it).
  TQVError AbreForm();
  void SetNewState(TUpdateState NewState);
  void AtualizaForm();
  bool OnExecuteLoop() override;
  bool ExecuteCheckAndVerify();
  bool ExecuteDownload();

  // The write filter's work for one chunk (worker); ZHTTP_WRITE_ABORT stops the transfer.
  int32_t WriteDownloadChunk(const char* data, uint64_t length);
  // Whether the running transfer must stop (the window is closing).
  bool DownloadMustStop();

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
  bool NoVersionFound;
  uint32_t DownloadSize;
  bool RetryAsUpdate;
  TZeltaFile FileDownload;
  TZeltaMemory HashDownload;
  TZeltaMemory FileNameDownload;
  TZeltaMemory PathTemp;
  TZeltaMemory ErrorDetail;
  std::atomic<TUpdateState> UpdateState;
  std::atomic<uint32_t> bActionForExec;

  // The version answer's "signature" (Base64), kept from the check for the verification.
  TZeltaMemory SignatureDownload;
  // What the write filter stopped the transfer for ("" when it did not), and whether the partial
  // file is bad and must go (a transport failure keeps it for the next run to continue).
  TZeltaMemory DownloadFailure;
  bool DeleteDownload;
  // Bytes held in the file while downloading, and the whole percent the bar last showed.
  uint64_t DownloadHeld;
  int32_t PercentShown;

 private:
  // Hands the verified file to the system's "open" and closes the window, or shows the failure.
  // Runs after the repaint of state 4 has ended its update bracket, never inside it.
  void StartInstaller();
  // Removes the download file (moved aside when it cannot be removed).
  void DiscardDownloadFile();
  // Shows the bytes held on the bar when the whole percent changed.
  void ShowDownloadProgress();
};

// The download's write filter (HTTP client) and its abort check; param is the form.
int32_t TFormUpdate_ExecuteDownloadProgress(void* form, char* DataRecv, uint64_t LenDataRecv);
bool TFormUpdate_DownloadAbort(void* form);
void TFormUpdate_bActionOnMousePress(TZeltaGUIObject* object, TZeltaGUIMouseParam* mouse);
void TFormUpdate_OnDestroy(TZeltaGUIObject* object);
