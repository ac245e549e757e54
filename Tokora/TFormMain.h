// TFormMain: the desktop application's working window. One page at a time in a tab control:
// the version check, home, the association wizard (with the computer's QR symbol), the installed
// certificates, the associated devices and a general error page. Long work runs as jobs of the
// client root (mvClient) on its job thread; the window starts them from its buttons and follows
// them through TFormMain_Update_MVState.
//
// Every page change is decided and made inside one update bracket of the form (BeginUpdate /
// EndUpdate): the job thread and the mouse handlers never interleave, and each change is painted
// once.
//
//   TFormMain.cpp          construction, the worker, AbreForm, releasing the jobs
//   TFormMain_Steps.cpp    the pages and their steps
//   TFormMain_State.cpp    the job state callback
//   TFormMain_Buttons.cpp  the press handlers
//   TFormMain_Grid.cpp     the grids' cells
#pragma once

#include <atomic>
#include <cstdint>

#include "TFormPadrao.h"
#include "TMVJobState.h"
#include "TZeltaTypes.h"

class TZeltaGUITabControl;
class TZeltaGUITabItem;
class TZeltaGUILabel;
class TZeltaGUIGridColum;
class TZeltaMemory;
class TTabHome;
class TTabAssociar;
class TTabCertificados;
class TTabDispositivos;
class TTabErroGeral;
class TTabVersion;
class TButtonTabAssociar;

class TFormMain : public TFormPadrao {
 public:
  TFormMain();
  // Releases the jobs first (ReleaseJobs) when the owner did not.
  ~TFormMain() override;

  // The worker: prepares the client, shows the first page, then waits until the window closes.
  bool OnExecuteLoop() override;
  // Registers the state callback, rebuilds the computer's identity and reads the store "MY".
  void PrepareForm();
  // The version page (and its check) until the version was checked; then home when certificates
  // are installed, else the association wizard.
  void AtualizaHomeTela();
  // A step of a page; a step below 1 enters the page at its first step.
  void AtualizaAssociarTela(int step);
  void AtualizaCertificadostela(int step);
  void AtualizaDispositivostela(int step);
  // The error page: the title, the connection's error text, VOLTAR (centred) when ShowVoltar.
  void AtualizaErroTela(const char* MsgTile, signed char ShowVoltar);
  // The busy indicators and grid rows of the active page.
  void AtualizaTela();
  // The splash, then this window until it closes; the window's result.
  TQVError AbreForm();
  // Switches the job state callback off (waiting for a call in flight) and ends a running job,
  // waiting for the job thread. Afterwards no job thread can call into this window. Not from the
  // job's own callback, and not while holding a lock of the form.
  void ReleaseJobs();

  // The page that shows now (its tab control's ActiveTab).
  TZeltaGUITabItem* ActiveTab() const;
  // One of the association page's four step buttons (0 to 3).
  TButtonTabAssociar* StepButton(int index) const;

  bool VersionChecked;
  TZeltaGUITabControl* TabControl;
  TTabHome* TabHome;
  TTabAssociar* TabAssociar;
  TTabCertificados* TabCertificados;
  TTabDispositivos* TabDispositivos;
  TTabErroGeral* TabErroGeral;
  TTabVersion* TabVersion;
  int32_t StateTabAtual;
  // The worker ran: the window was on the screen.
  std::atomic<bool> WasShown;

 private:
  void ShowTab(TZeltaGUITabItem* tab);
  void SetAssociarStep(int step);
  void SetCertificadosStep(int step);
  void SetDispositivosStep(int step);
  bool JobsReleased;
};

// The window while it exists (set and cleared by the program's main).
extern TFormMain* FormMain;

// The client's state callback; param is the window. Its result tells the job whether to go on.
int8_t TFormMain_Update_MVState(void* form, TMVJobState state, uint32_t Param1, uint32_t Param2);

// Press handlers.
void TTabHome_ButtonOnMousePress(TZeltaGUIObject* object, TZeltaGUIMouseParam* mouse);
void TFormMain_TabAssociarButton(TZeltaGUIObject* object, TZeltaGUIMouseParam* mouse);
void TFormMain_TabCertificadosButton(TZeltaGUIObject* object, TZeltaGUIMouseParam* mouse);
void TFormMain_TabDispositivosButton(TZeltaGUIObject* object, TZeltaGUIMouseParam* mouse);
void TFormMain_TabErroButton(TZeltaGUIObject* object, TZeltaGUIMouseParam* mouse);

// Grid cells: the installed end-entity certificates (subject, serial number, expiry) and the
// devices (IMEI, name, nickname, association date), always as text.
void GridCertificate_OnGetValue(TZeltaGUIGridColum* Colum, int ColumnIndex, int Row, TZeltaMemory* Value);
void tabDispositivos_GrdListOnGetValue(TZeltaGUIGridColum* Colum, int ColumnIndex, int Row, TZeltaMemory* Value);
// The number of end-entity certificates in the client's store list (the grids' rows).
uint32_t TFormMain_CertificateRows();
// A label's text from outside (ISO-8859-1, as the client keeps it), made safe to show.
void TFormMain_SetLabelLatin1(TZeltaGUILabel* label, const char* text);
