// The main window's pages as the job states and the buttons move them: a table of starting
// pages, states or presses, and what the window then shows.
#include <fstream>
#include <ostream>
#include <sstream>

#include "DesktopWindowSupport.h"
#include "SavedEnvironment.h"

namespace desktoptest {
namespace {

using S = TMVJobState;

// One state report for TFormMain_Update_MVState. The meaning of value1 and value2 depends on the
// state: for S::Progress the table expects {2, 3} to show "(2 de 3)". For CertJobEnded,
// DispJobEnded and VersionEnded, value1 1 leads to the success rows and 0 to the failure rows.
struct JobState {
  TMVJobState state;
  uint32_t value1, value2;
};

// Each name is an object's DebugMarkName path, as WaitFrame takes it.
const char kErrorTitle[] = "TTabErroGeral.lTitulo";
const char kErrorInfo[] = "TTabErroGeral.lInfo";
const char kAssociarTitle[] = "layAssociar.lTitulo";
const char kAssociarStatus[] = "layAssociarCenter.aWaitInfo";
const char kBack[] = "layButton.bVoltar";
const char kForward[] = "layButton.bAvancar";

struct StateCase {
  const char* name;
  void (*prepare)(TFormMain&);  // the page and step the window shows first
  std::vector<JobState> states;
  // The answer to the last report only. Every row whose job ended with value1 0 expects 0; all
  // other rows expect 1.
  int8_t lastResult;  // what the window answered to the last state
  const char* page;   // the page shown afterwards (its DebugMarkName)
  // -1 survives only from VersionPage: the rows where the window stays on the error page after a
  // version check expect it unchanged.
  int step;           // StateTabAtual afterwards
  FrameExpectation frame;
  // The VersionCheckFailure rows differ only in this flag. With the certificate, a failed check
  // shows the error page; without it, the same states answer 0 but enter TTabAssociar at step 0.
  bool withCertificate = false;  // the user's certificate installed before the window opens
};

// Goes through step 1 to reach step 2, the step the rows that start here expect while a job runs.
void AssociarWaiting(TFormMain& form) {
  form.AtualizaAssociarTela(1);
  form.AtualizaAssociarTela(2);
}
// The tab and step are changed inside the update bracket, the same bracket the test takes when it
// reads them.
void VersionPage(TFormMain& form) {
  form.BeginUpdate();
  form.TabControl->ActiveTab = form.TabVersion;
  form.StateTabAtual = -1;
  form.EndUpdate();
}
// Both helpers pass -1 rather than a step number.
void CertificadosList(TFormMain& form) { form.AtualizaCertificadostela(-1); }
void DispositivosWaiting(TFormMain& form) { form.AtualizaDispositivostela(-1); }
// The user left the association while its job ran.
void AssociarLeft(TFormMain& form) {
  AssociarWaiting(form);
  form.VersionChecked = true;
  form.AtualizaHomeTela();
}
// Like AssociarLeft, but for the device job. The association call afterwards leaves step 0, and
// the late DispJobEnded must keep it.
void DispositivosLeft(TFormMain& form) {
  DispositivosWaiting(form);
  form.VersionChecked = true;
  form.AtualizaAssociarTela(-1);
}

// The states of a row are reported in order to the same window, and only the last answer is
// compared. For example, ProgressLastOfThree sends four reports and checks the "(2 de 3)" text of
// the last one.
const StateCase kStateCases[] = {
    {"CertificateJobStartOnTheAssociation", AssociarWaiting, {{S::CertJobStarted, 0, 0}}, 1, "TTabAssociar", 2,
     {{kAssociarStatus, "layAssociarCenter.aWait"}, {kForward, kBack}, {{kAssociarStatus, "Validando Dispositivo"}}}},
    {"ProgressCountsFromZero", AssociarWaiting, {{S::CertJobStarted, 0, 0}, {S::Progress, 0, 3}}, 1, "TTabAssociar", 2,
     {{kAssociarStatus}, {}, {{kAssociarStatus, "Validando Certificado(s) (0 de 3)"}}}},
    {"ProgressLastOfThree", AssociarWaiting,
     {{S::CertJobStarted, 0, 0}, {S::Progress, 0, 3}, {S::Progress, 1, 3}, {S::Progress, 2, 3}},
     1, "TTabAssociar", 2,
     {{kAssociarStatus}, {}, {{kAssociarStatus, "Validando Certificado(s) (2 de 3)"}}}},
    {"InstallingOnTheAssociation", AssociarWaiting,
     {{S::CertJobStarted, 0, 0}, {S::CertReceived, 0, 0}, {S::CertInstalled, 0, 0}},
     1, "TTabAssociar", 2,
     {{kAssociarStatus}, {}, {{kAssociarStatus, "Instalando Certificado(s) no sistema operacional"}}}},
    {"CertificateJobEndShowsTheList", AssociarWaiting, {{S::CertJobStarted, 0, 0}, {S::CertJobEnded, 1, 0}},
     1, "TTabAssociar", 3,
     {{"layAssociarCenter.grdList", kBack, kForward}, {"layAssociarCenter.aWait"},
      {{kAssociarTitle, "Certificados Instalados"}}}},
    {"CertificateJobFailureShowsTheError", AssociarWaiting, {{S::CertJobStarted, 0, 0}, {S::CertJobEnded, 0, 0}},
     0, "TTabErroGeral", 2,
     {{kBack}, {}, {{kErrorTitle, "Associar dispositivo móvel"}, {"TZeltaGUIButton.lInfoButton", "VOLTAR"}}}},
    {"CertificatesPageMovesOnAtTheJobStart", CertificadosList, {{S::CertJobStarted, 0, 0}}, 1, "TTabCertificados", 1,
     {{"layCenter.aWait", "layCenter.aWaitInfo"}, {kBack, "layCenter.grdList"},
      {{"TTabCertificados.lTitulo", "Instalar Certificados"}, {"layCenter.aWaitInfo", "Validando Dispositivo"}}}},
    {"CertificatesJobEnd", CertificadosList, {{S::CertJobStarted, 0, 0}, {S::CertJobEnded, 1, 0}},
     1, "TTabCertificados", 2,
     {{"TTabCertificados.imgIconeDone", kBack}, {kForward, "layCenter.aWait"}, {}}},
    {"DeviceJobEndShowsTheList", DispositivosWaiting, {{S::DispJobStarted, 0, 0}, {S::DispJobEnded, 1, 0}},
     1, "TTabDispositivos", 1,
     {{"layCenter.grdList", kBack, kForward}, {"layCenter.aWait"},
      {{"TTabCertificados.lTitulo", "Dispositivos Associados"}}}},
    {"DeviceJobFailureShowsTheError", DispositivosWaiting, {{S::DispJobStarted, 0, 0}, {S::DispJobEnded, 0, 0}},
     0, "TTabErroGeral", 0,
     {{kBack}, {}, {{kErrorTitle, "Recuperar Informações do Dispositivo"}}}},
    {"VersionCheckedWithAnEmptyStoreEntersTheAssociation", VersionPage,
     {{S::VersionStarted, 0, 0}, {S::VersionEnded, 1, 0}},
     1, "TTabAssociar", 0,
     {{kForward, "layButton.imgIcone"}, {kBack}, {{kAssociarTitle, "Você adquiriu o seu certificado Tokora!"}}}},
    {"VersionCheckFailureShowsTheErrorWithAWayBack", VersionPage, {{S::VersionStarted, 0, 0}, {S::VersionEnded, 0, 0}},
     0, "TTabErroGeral", -1,
     {{kBack}, {}, {{kErrorTitle, "Verificando Versão do Tokora"}}}, true},
    // A computer not associated yet fails the check: the way on is the association.
    {"VersionCheckFailureWithAnEmptyStoreEntersTheAssociation", VersionPage,
     {{S::VersionStarted, 0, 0}, {S::VersionEnded, 0, 0}},
     0, "TTabAssociar",
     0, {{kForward}, {kBack, kErrorTitle}, {{kAssociarTitle, "Você adquiriu o seu certificado Tokora!"}}}},
    {"NewerVersionLeavesNoWayBack", VersionPage, {{S::VersionStarted, 0, 0}, {S::VersionEnded, 1, 1}},
     1, "TTabErroGeral", -1,
     {{kErrorInfo}, {kBack},
      {{kErrorTitle, "Atualizar Versão"}, {kErrorInfo, "Existe uma versão mais nova do Tokora."}}}},
    {"CertificateJobEndAfterTheUserLeftChangesNothing", AssociarLeft, {{S::CertJobEnded, 1, 0}}, 1, "TTabAssociar", 0,
     {{kForward}, {"layAssociarCenter.grdList"}, {{kAssociarTitle, "Você adquiriu o seu certificado Tokora!"}}}},
    {"CertificateJobFailureAfterTheUserLeftChangesNothing", AssociarLeft, {{S::CertJobEnded, 0, 0}},
     0, "TTabAssociar", 0,
     {{kForward}, {kErrorTitle}, {}}},
    {"DeviceJobEndAfterTheUserLeftChangesNothing", DispositivosLeft, {{S::DispJobEnded, 1, 0}}, 1, "TTabAssociar", 0,
     {{kForward}, {"layCenter.grdList"}, {}}},
    {"VersionEndOffItsPageChangesNothing", CertificadosList, {{S::VersionEnded, 1, 1}}, 1, "TTabCertificados", 0,
     {{"layCenter.grdList"}, {kErrorTitle}, {}}},
    {"UnknownStateChangesNothing", AssociarWaiting, {{static_cast<S>(42), 7, 7}},
     1, "TTabAssociar", 2, {{kAssociarStatus}, {}, {}}},
};

// A failing case names itself, not its bytes.
void PrintTo(const StateCase& c, std::ostream* out) { *out << c.name; }

// The window fixture from DesktopWindowTest, run once for each row of kStateCases.
class DesktopStates : public DesktopWindowTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(DesktopStates, PageAndStepFollowTheJob) {
  const StateCase& c = GetParam();
  if (c.withCertificate) {
    ASSERT_TRUE(env->InstallUserCertificate("rsa2048"));
  }
  // The provider's error message is set before the window opens, so an error page reached by a row
  // always has text to show.
  mvClient->Conex.Request_MsgErro.Clear();
  mvClient->Conex.Request_MsgErro.Add("falha do provedor");
  // These sentinels are values no row expects. If the script never runs, all three comparisons
  // fail; -100 is used because -1 is a real expected step.
  int8_t result = -1;
  std::string page;
  int step = -100;
  RunScripted([&](ScriptedMain& window) {
    c.prepare(window);
    for (const JobState& s : c.states)
      result = TFormMain_Update_MVState(&window, s.state, s.value1, s.value2);
    // The page and step are read together under the bracket, so no update by the window falls
    // between the two reads.
    window.BeginUpdate();
    page = window.ActiveTab()->DebugMarkName;
    step = window.StateTabAtual;
    window.EndUpdate();
    WaitFrame(c.frame);
  });
  EXPECT_EQ(result, c.lastResult);
  EXPECT_EQ(page, c.page);
  EXPECT_EQ(step, c.step);
}

// gtest takes each row's name as the test name, so the names must stay unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Window, DesktopStates, ::testing::ValuesIn(kStateCases),
                         [](const ::testing::TestParamInfo<StateCase>& row) { return std::string(row.param.name); });

// Without a window the update is not applied, and the answer is 0, the same as a failed job.
TEST_F(DesktopWindowTest, NoWindowAnswersFalse) {
  EXPECT_EQ(TFormMain_Update_MVState(nullptr, S::CertJobEnded, 1, 0), 0);
}

// Exactly one step button is focused, the one of the step.
TEST_F(DesktopWindowTest, OneStepButtonIsFocusedPerStep) {
  RunScripted([&](ScriptedMain& window) {
    // There are five steps and four buttons: steps 1 and 2 share button 1. Step 2, for example,
    // expects only button 1 to have a nonzero Fill.Kind.
    const int focused[] = {0, 1, 1, 2, 3};
    for (int step = 0; step <= 4; ++step) {
      window.AtualizaAssociarTela(step);
      window.BeginUpdate();
      for (int i = 0; i < 4; ++i)
        EXPECT_EQ(window.StepButton(i)->Fill.Kind != 0, i == focused[step]) << "step " << step << " button " << i;
      window.EndUpdate();
    }
  });
}

// The step already shown is not set up again: only the busy indicators and grids are refreshed.
TEST_F(DesktopWindowTest, SameStepOnlyRefreshes) {
  // Step 3 is reached through step 1, so the later call with 3 repeats the step already shown.
  RunScripted([&](ScriptedMain& window) {
    window.AtualizaAssociarTela(1);
    window.AtualizaAssociarTela(3);
    window.BeginUpdate();
    // The title is overwritten inside the bracket. Repeating step 3 must keep "marca", which
    // proves the page was not set up again.
    window.TabAssociar->lTitulo->SetText("marca");
    window.EndUpdate();
    window.AtualizaAssociarTela(3);
    WaitFrame({{"layAssociarCenter.grdList"}, {}, {{kAssociarTitle, "marca"}}});
    // A different step does set the page up: the title is replaced and the step buttons go.
    window.AtualizaAssociarTela(4);
    WaitFrame({{"layButtonConcluido.bConcluir", "layAssociar.imgIconeDone"}, {kForward, kBack},
               {{kAssociarTitle, "Tudo Pronto!"}}});
  });
}

// AVANÇAR at step 1 moves on only when the certificate job was accepted; a refused start (a job
// already runs) shows the error page.
TEST_F(DesktopWindowTest, ForwardWithARefusedJobShowsTheError) {
  RunScripted([&](ScriptedMain& window) {
    window.AtualizaAssociarTela(1);
    // JobActive is set only around the press and is cleared before waiting, so only the start of
    // the job sees a busy client.
    mvClient->JobActive.store(1);  // as while another job runs
    TFormMain_TabAssociarButton(window.TabAssociar->bAvancar, nullptr);
    mvClient->JobActive.store(0);
    WaitFrame({{kBack}, {}, {{kErrorTitle, "Associar dispositivo móvel"}}});
    EXPECT_EQ(window.ActiveTab(), window.TabErroGeral);
    // The back button is the only way off the error page, and it is centred there.
    EXPECT_EQ(window.TabErroGeral->bVoltar->Align, gtlCenter);
  });
}

// The error page's text comes from the provider: shown as text, whatever it holds.
TEST_F(DesktopWindowTest, ProviderErrorTextIsShownAsText) {
  mvClient->Conex.Request_MsgErro.Clear();
  // The text holds format directives, an escape byte and a delete byte.
  mvClient->Conex.Request_MsgErro.Add("falha %s%n\x1b[31m fim\x7f");
  RunScripted([&](ScriptedMain& window) {
    // The title is passed as ISO-8859-1 bytes.
    window.AtualizaErroTela("Associar dispositivo m\xF3vel", true);
    // The expectation keeps %s and %n literally, so they were not expanded as a format.
    WaitFrame({{kErrorInfo}, {}, {{kErrorInfo, "falha %s%n [31m fim "}}});
  });
}

// Device names reach the cells as text: a format, an escape sequence and a character outside
// ISO-8859-1 (which the client keeps as "?").
TEST_F(DesktopWindowTest, DeviceNamesAreShownAsText) {
  TDispositivo* device = mvClient->ListDispositivos.AddNewDisp();
  ASSERT_NE(device, nullptr);
  // The name has the same kinds of content as the provider text above, plus a character outside
  // ISO-8859-1.
  ASSERT_TRUE(device->SetInfo("35-209900-176148-1", "Telefone %s%n\x1b[2J €", "2024-03-01 10:00:00", "Meu"));
  RunScripted([&](ScriptedMain& window) {
    window.AtualizaDispositivostela(-1);
    // A device job that ended with 1 fills the device grid from ListDispositivos.
    TFormMain_Update_MVState(&window, S::DispJobEnded, 1, 0);
    WaitFrame({{"layCenter.grdList"}, {}, {{"TZeltaGUIGridCell.lInfo", "Telefone %s%n?[2J ?"}}});
  });
}

// A newer version starts Tokora_AUX with "UPDATER" (and leaves it to run); one that cannot be
// started leaves the notice as it is.
TEST_F(DesktopWindowTest, NewerVersionStartsTheUpdater) {
  // The fake Tokora_AUX appends one line per run to this file.
  const std::string record = env->Home() + "/aux-record.txt";
  SavedEnvironment bundles("TOKORA_BUNDLES_DIR"), recordFile("TOKORA_FAKE_AUX_RECORD");
  setenv("TOKORA_BUNDLES_DIR", TOKORA_FAKE_AUX_BUNDLES_DIR, 1);
  setenv("TOKORA_FAKE_AUX_RECORD", record.c_str(), 1);
  RunScripted([&](ScriptedMain& window) {
    VersionPage(window);
    EXPECT_EQ(TFormMain_Update_MVState(&window, S::VersionEnded, 1, 1), 1);
    WaitFrame({{kErrorInfo}, {kBack}, {{kErrorTitle, "Atualizar Versão"}}});
  });
  std::string recorded;
  // The updater runs on its own after the window has closed. The loop polls up to 500 times at 10
  // ms, about 5 s, until something is recorded.
  for (int i = 0; i < 500 && recorded.empty(); ++i) {
    std::ifstream in(record);
    std::stringstream text;
    text << in.rdbuf();
    recorded = text.str();
    if (recorded.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The line has no tab, so the updater was started with an action and no data.
  EXPECT_EQ(recorded, "UPDATER\n");
}

TEST_F(DesktopWindowTest, NewerVersionWithoutTheUpdaterKeepsTheNotice) {
  SavedEnvironment bundles("TOKORA_BUNDLES_DIR");
  setenv("TOKORA_BUNDLES_DIR", env->Home().c_str(), 1);  // no Tokora_AUX.app there
  RunScripted([&](ScriptedMain& window) {
    VersionPage(window);
    EXPECT_EQ(TFormMain_Update_MVState(&window, S::VersionEnded, 1, 1), 1);
    // The notice still shows its text after a failed start, and the answer is still 1.
    WaitFrame({{kErrorInfo}, {kBack}, {{kErrorInfo, "Existe uma versão mais nova do Tokora."}}});
  });
}

}  // namespace
}  // namespace desktoptest
