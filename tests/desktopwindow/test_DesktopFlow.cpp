// The main window with its own worker and real jobs against the stand-in provider: the first
// page after the version check, the association's certificate job to its list, the QR symbol,
// and a window closed while a job runs.
#include <cstdio>

#include "DesktopWindowSupport.h"
#include "TFormSplash.h"

namespace desktoptest {
namespace {

// The text of the QR symbol in a frame, read by zbarimg ("" when none).
std::string ReadQr(const std::string& png) {
  std::string command = "zbarimg --raw -q '" + png + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "";
  std::string text;
  char buffer[512];
  size_t got;
  while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) text.append(buffer, got);
  pclose(pipe);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

bool WaitNoJob() {
  for (int i = 0; i < 1000; ++i) {
    if (mvClient->JobActive.load() == 0 && !mvClient->Thread.IsRunning()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST_F(DesktopWindowTest, FirstStartWithAnEmptyStoreChecksTheVersionThenEntersTheAssociation) {
  // The check takes a moment, so its page is seen.
  ASSERT_TRUE(Provider().PushFault("version_check", "{\"delay\":1}"));
  RunWatched([&](TFormMain&) {
    WaitFrame({{"TTabVersion.aWait"}, {}, {{"TTabVersion.lTitulo", "Verificando Versão do Tokora"}}});
    WaitFrame({{"layButton.bAvancar", "layButton.imgIcone"}, {"layButton.bVoltar", "TTabVersion.aWait"},
               {{"layAssociar.lTitulo", "Você adquiriu o seu certificado Tokora!"}}});
  });
  EXPECT_TRUE(form->VersionChecked);
  EXPECT_EQ(form->StateTabAtual, 0);
}

TEST_F(DesktopWindowTest, InstalledCertificatesOpenHomeAndTheAssociationAtItsQrStep) {
  ASSERT_TRUE(env->InstallUserCertificate("rsa2048"));
  RunWatched([&](TFormMain& window) {
    WaitFrame({{"layButton.bAssociar", "layButton.bCertificados", "layButton.bDispositivos"}, {},
               {{"TTabHome.lTitulo", "Bem-vindo ao Tokora Desktop"}}});
    TTabHome_ButtonOnMousePress(window.TabHome->bAssociar, nullptr);
    ScreenFrame frame = WaitFrame({{"layButton.bVoltar", "layButton.bAvancar", "layButton.imgIcone"}, {},
                                   {{"layAssociar.lTitulo", "Associar dispositivo móvel"}}});
    EXPECT_EQ(ReadQr(frame.PngPath), mvClient->Identify.QRCode_JSON.DataJSON.Text());
    // The certificates page lists the installed end entity.
    TFormMain_TabAssociarButton(window.TabAssociar->bVoltar, nullptr);
    TTabHome_ButtonOnMousePress(window.TabHome->bCertificados, nullptr);
    WaitFrame({{"layCenter.grdList", "layButton.bAvancar"}, {},
               {{"TZeltaGUIGridCell.lInfo", SubjectOf("rsa2048")},
                {"TZeltaGUIGridCell.lInfo", Provider().UserSerial("rsa2048")}}});
  });
}

TEST_F(DesktopWindowTest, ForwardRunsTheCertificateJobToTheListOfEndEntities) {
  RunScripted([&](ScriptedMain& window) {
    window.VersionChecked = true;
    window.AtualizaAssociarTela(1);
    TFormMain_TabAssociarButton(window.TabAssociar->bAvancar, nullptr);
    WaitFrame({{"layAssociarCenter.grdList", "layButton.bAvancar"}, {"layAssociarCenter.aWait"},
               {{"layAssociar.lTitulo", "Certificados Instalados"},
                {"TZeltaGUIGridCell.lInfo", SubjectOf("rsa2048")},
                {"TZeltaGUIGridCell.lInfo", SubjectOf("rsa4096")}}});
    window.BeginUpdate();
    EXPECT_EQ(window.StateTabAtual, 3);
    // Only the users' certificates: the provider's root and CA are not rows.
    EXPECT_EQ(window.TabAssociar->grdList->GetRowCount(), 2u);
    window.EndUpdate();
    TFormMain_TabAssociarButton(window.TabAssociar->bAvancar, nullptr);
    WaitFrame({{"layButtonConcluido.bConcluir"}, {}, {{"layAssociar.lTitulo", "Tudo Pronto!"}}});
  });
}

TEST_F(DesktopWindowTest, AProviderErrorOnTheDeviceListShowsTheErrorPage) {
  ASSERT_TRUE(env->InstallUserCertificate("rsa2048"));
  ASSERT_TRUE(Provider().PushFault("devices", "{\"http_status\":500}"));
  RunScripted([&](ScriptedMain& window) {
    window.VersionChecked = true;
    window.AtualizaHomeTela();
    TTabHome_ButtonOnMousePress(window.TabHome->bDispositivos, nullptr);
    WaitFrame({{"layButton.bVoltar"}, {}, {{"TTabErroGeral.lTitulo", "Recuperar Informações do Dispositivo"}}});
    TFormMain_TabErroButton(window.TabErroGeral->bVoltar, nullptr);
    WaitFrame({{"layButton.bDispositivos"}, {}, {}});
  });
}

// The user closes the window while the device job waits for the provider: the window lets go of
// the job before it goes, and nothing calls into it afterwards (the sanitizer build watches).
TEST_F(DesktopWindowTest, ClosingWhileAJobRunsEndsClean) {
  ASSERT_TRUE(env->InstallUserCertificate("rsa2048"));
  ASSERT_TRUE(Provider().PushFault("devices", "{\"delay\":2}"));
  RunWatched([&](TFormMain& window) {
    WaitFrame({{"layButton.bDispositivos"}, {}, {}});
    // The version check reported its end; its thread lets go of the client just after.
    ASSERT_TRUE(WaitNoJob());
    TTabHome_ButtonOnMousePress(window.TabHome->bDispositivos, nullptr);
    WaitFrame({{"layCenter.aWait"}, {"layButton.bVoltar"}, {{"TTabCertificados.lInfo", "Recuperando Informações do Dispositivo"}}});
    EXPECT_EQ(mvClient->JobActive.load(), 1);
  });
  form->ReleaseJobs();
  EXPECT_EQ(mvClient->JobActive.load(), 0);
  EXPECT_FALSE(mvClient->Thread.IsRunning());
  EXPECT_FALSE(mvClient->HasFuncUpdateState());
  delete form;
  form = nullptr;
}

TEST_F(DesktopWindowTest, SplashShowsItsPictureAndClosesByItself) {
  TFormSplash splash;
  EXPECT_EQ(splash.ShowModal(), QVERR_CLOSED_BY_PROGRAM);
  ScreenFrame frame;
  ASSERT_TRUE(frames->WaitForObject("TFormSplash.imgSplash", 1000, &frame));
  EXPECT_EQ(frame.WindowWidth, 700);
  EXPECT_EQ(frame.WindowHeight, 470);
}

}  // namespace
}  // namespace desktoptest
