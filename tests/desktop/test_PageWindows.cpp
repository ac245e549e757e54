// Each page shown in a standard window on an Xvfb of the test's own, prepared as the main window
// prepares it for one of its steps: the frame lists the objects the page shows (and none of the
// other pages' or of the hidden ones) with their texts as drawn, at the places the layout gives.
#include <ostream>
#include <string>
#include <vector>

#include "PagesFixture.h"
#include "PictureSupport.h"
#include "TButtonTabAssociar.h"
#include "TButtonTabHome.h"
#include "TZeltaGUIButton.h"
#include "TZeltaGUIGrid.h"
#include "TZeltaGUIImage.h"
#include "TZeltaGUILabel.h"
#include "TZeltaGUIObjectLayout.h"
#include "TZeltaGUIWaitAnimation.h"
#include "WindowTestSupport.h"

namespace {

// An object the frame must list: its name, and its text unless null.
struct Shown {
  // Matched exactly against each listed object's name. Several entries may share a name (as the
  // grid headers do), and each entry needs only one object that matches it.
  const char* Name;
  // Null accepts any text. Otherwise the frame's text must equal these bytes, so the escapes here
  // are the single-byte characters the frame lists.
  const char* Text;
};

// A rectangle the layout must give (form coordinates).
struct Placed {
  // Looked up with frame.Find, so the rectangle is checked on the one object Find returns for this
  // name.
  const char* Name;
  // Compared for equality with no tolerance, so a one-pixel change in the layout fails the case.
  int Left, Top, Width, Height;
};

// One row per page or step. Prepare runs before the window is shown, then Expected, Hidden and
// Places are all checked against the same frame. Busy and CheckPixels may be null, which skips
// their checks.
struct PageWindowCase {
  const char* Name;
  // Sets the page up as the window does for the step and returns it.
  TZeltaGUITabItem* (*Prepare)(MainPages&);
  std::vector<Shown> Expected;
  // Names that frame.Find must not return, whether the object is hidden or belongs to another
  // page.
  std::vector<const char*> Hidden;
  // May be empty, in which case nothing about the layout is checked.
  std::vector<Placed> Places;
  // The busy indicator that runs while the page shows, if any.
  TZeltaGUIWaitAnimation* (*Busy)(MainPages&);
  // Pixels to look at, if any.
  void (*CheckPixels)(const ScreenFrame&, const FramePicture&);
};

// gtest prints a parameter with this in its failure messages, so only the case's name appears, not
// the struct's bytes.
void PrintTo(const PageWindowCase& c, std::ostream* out) { *out << c.Name; }

// Only texts change here: every object of the home page stays visible, which is why the case lists
// all three buttons.
TZeltaGUITabItem* HomePage(MainPages& p) {
  TTabHome* home = p.Home;
  home->lTitulo->SetText("Bem-vindo ao Tokora Desktop");
  home->lInfo->SetText("Selecione uma das op\xE7\xF5" "es abaixo para gerenciar seu certificado Tokora");
  home->bAssociar->lTitulo->SetText("Associar");
  home->bAssociar->lInfo->SetText("Associar dispositivos m\xF3veis a este\ncomputador");
  home->bCertificados->lTitulo->SetText("Certificados");
  home->bCertificados->lInfo->SetText("Listar e sincronizar certificados\ninstalados neste computador");
  home->bDispositivos->lTitulo->SetText("Dispositivos");
  home->bDispositivos->lInfo->SetText("Gerenciar dispositivos m\xF3veis\nassociados a este computador");
  return home;
}

// Calls Focus on every step button, with true only at index focused, so exactly one button has the
// focused look whatever was focused before.
void NameSteps(TTabAssociar* page, int focused) {
  const char* names[] = {"Bem-vindo", "Associar", "Certificados", "Concluido"};
  for (int i = 0; i < TTabAssociar::kStepCount; ++i) {
    page->bMenu[i]->lTitulo->SetText(names[i]);
    page->bMenu[i]->Focus(i == focused);
  }
}

// Association step 0 of a first start (no certificates yet: no way back).
TZeltaGUITabItem* AssociarWelcome(MainPages& p) {
  // The objects hidden here are the ones the AssociarWelcome row lists under Hidden. bAvancar and
  // imgIcone stay visible.
  TTabAssociar* page = p.Associar;
  NameSteps(page, 0);
  page->bVoltar->Visible = false;
  page->layButtonConcluido->Visible = false;
  page->aWait->Visible = false;
  page->aWaitInfo->Visible = false;
  page->imgIconeDone->Visible = false;
  page->grdList->Visible = false;
  page->lTitulo->SetText("Voc\xEA adquiriu o seu certificado Tokora!");
  page->lInfo->SetText(
      "Instale o Tokora no seu dispositivo m\xF3vel, dispon\xEDvel na Google Play ou\nApp Store, realize as "
      "instru\xE7\xF5" "es solicitadas no aplicativo e em seguida\nclique no bot\xE3o \"Avan\xE7" "ar\" abaixo:");
  // The size is set before loading, and 226 by 122 is the rectangle the row expects for
  // layButton.imgIcone.
  page->imgIcone->Width = 226;
  page->imgIcone->Height = 122;
  page->imgIcone->LoadFromResource("imgAppIcon", 4, ZIT_PNG);
  return page;
}

// Association step 3: the certificates installed, in the grid (no rows: the client's list is the
// window's).
TZeltaGUITabItem* AssociarCertificates(MainPages& p) {
  // Focuses the third button (index 2). bVoltar, bAvancar and grdList stay visible, so the grid
  // headers and both captions are listed.
  TTabAssociar* page = p.Associar;
  NameSteps(page, 2);
  page->layButtonConcluido->Visible = false;
  page->aWait->Visible = false;
  page->aWaitInfo->Visible = false;
  page->imgIcone->Visible = false;
  page->imgIconeDone->Visible = false;
  page->lTitulo->SetText("Certificados Instalados");
  page->lInfo->SetText(
      "Os seguintes certificados foram instalados para uso neste computador.\nClique no bot\xE3o \"Avan\xE7" "ar\" "
      "para concluir.");
  return page;
}

// Association step 4: done, with only "CONCLUIR".
TZeltaGUITabItem* AssociarDone(MainPages& p) {
  // Both navigation buttons and the grid are hidden while layButtonConcluido is left visible, so
  // CONCLUIR is the only caption the row expects.
  TTabAssociar* page = p.Associar;
  NameSteps(page, 3);
  page->bVoltar->Visible = false;
  page->bAvancar->Visible = false;
  page->aWait->Visible = false;
  page->aWaitInfo->Visible = false;
  page->imgIcone->Visible = false;
  page->grdList->Visible = false;
  page->lTitulo->SetText("Tudo Pronto!");
  page->lInfo->SetText("Voc\xEA concluiu a instala\xE7\xE3o do seu certificado Tokora.");
  return page;
}

// The grid and the button row stay visible; only the busy parts and the done picture are hidden.
TZeltaGUITabItem* CertificadosList(MainPages& p) {
  TTabCertificados* page = p.Certificados;
  page->aWait->Visible = false;
  page->aWaitInfo->Visible = false;
  page->imgIconeDone->Visible = false;
  page->lTitulo->SetText("Certificados Instalados");
  page->lInfo->SetText("Estes s\xE3o os certificados digitais que est\xE3o instalados no seu computador.");
  return page;
}

// Hiding layButton removes both captions, which the row checks under Hidden. aWait stays visible
// so that Busy can start it.
TZeltaGUITabItem* CertificadosInstalling(MainPages& p) {
  TTabCertificados* page = p.Certificados;
  page->layButton->Visible = false;
  page->imgIconeDone->Visible = false;
  page->grdList->Visible = false;
  page->lTitulo->SetText("Instalar Certificados");
  page->lInfo->SetText("Validando Dispositivo");
  // The row expects layCenter.aWaitInfo with exactly this text.
  page->aWaitInfo->SetText("Validando Certificado(s) (0 de 3)");
  return page;
}

// The wait indicator and its text are hidden, leaving the grid with its four headers and the add
// button listed.
TZeltaGUITabItem* DispositivosList(MainPages& p) {
  TTabDispositivos* page = p.Dispositivos;
  page->aWait->Visible = false;
  page->aWaitInfo->Visible = false;
  page->lTitulo->SetText("Dispositivos Associados");
  page->lInfo->SetText("Estes s\xE3o os dispositivos m\xF3veis associados a este computador.");
  return page;
}

// Only the texts are set; the row checks that bAvancar is not listed and that bVoltar and imgIcone
// are placed.
TZeltaGUITabItem* ErroGeral(MainPages& p) {
  TTabErroGeral* page = p.ErroGeral;
  page->lTitulo->SetText("Associar dispositivo m\xF3vel");
  page->lInfo->SetText("O servi\xE7o n\xE3o respondeu.");
  return page;
}

TZeltaGUITabItem* Version(MainPages& p) {
  TTabVersion* page = p.Version;
  page->lTitulo->SetText("Verificando Vers\xE3o do Tokora");
  page->lInfo->SetText("Aguarde at\xE9 que a verifica\xE7\xE3o de vers\xE3o esteja conclu\xED" "da.");
  return page;
}

// The objects of that name, in the order the frame lists them.
std::vector<const ScreenObject*> All(const ScreenFrame& frame, const std::string& name) {
  std::vector<const ScreenObject*> objects;
  for (const ScreenObject& object : frame.Objects)
    if (object.Name == name) objects.push_back(&object);
  return objects;
}

// The focused step alone has the light blue background and the blue line on its right edge.
void FirstStepFocused(const ScreenFrame& frame, const FramePicture& shot) {
  // Steps and lines are paired by their position in frame order, so both must be listed in the
  // same order.
  std::vector<const ScreenObject*> steps = All(frame, "TButtonTabAssociar");
  std::vector<const ScreenObject*> lines = All(frame, "TButtonTabAssociar.bLine");
  ASSERT_EQ(steps.size(), 4u);
  ASSERT_EQ(lines.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const int area = lines[i]->Width * lines[i]->Height;
    // The blue line must end at the step's right edge.
    EXPECT_EQ(lines[i]->Left + lines[i]->Width, steps[i]->Left + steps[i]->Width) << "the line's right edge " << i;
    if (i == 0) {
      // Integer thresholds: more than half the step must be near the light colour within 3, and
      // more than 9/10 of the line near the blue. For a 4 by 100 line, area is 400 and more than
      // 360 pixels must be blue.
      EXPECT_GT(shot.CountNear(*steps[i], 0xF0FAFF, 3), steps[i]->Width * steps[i]->Height / 2) << "background " << i;
      EXPECT_GT(shot.CountNear(*lines[i], 0x0089D0, 3), area * 9 / 10) << "line " << i;
    } else {
      // Unfocused steps must show neither colour anywhere, not just less of it.
      EXPECT_EQ(shot.CountNear(*steps[i], 0xF0FAFF, 3), 0) << "background " << i;
      EXPECT_EQ(shot.CountNear(*lines[i], 0x0089D0, 3), 0) << "line " << i;
    }
  }
}

// Every button caption is listed under this one name, so the rows tell the captions apart by their
// Text.
const char kButtonText[] = "TZeltaGUIButton.lInfoButton";
const char kHeaderText[] = "TZeltaGUIGridCell.lInfo";

// Places are derived from the layout. On Home, 45+250+30 gives 325, 325+250+30 gives 605, and
// 605+250+45 gives 900. On AssociarWelcome the picture's left is 190+(710−226)/2 = 432, and its
// top is 245+73/2 = 281 because the division truncates. On AssociarDone CONCLUIR starts at
// 210+490/2 = 455, and on ErroGeral VOLTAR starts at 20+680/2 = 360.
const PageWindowCase kPageWindows[] = {
    {"Home",
     HomePage,
     {{"TTabHome.lTitulo", "Bem-vindo ao Tokora Desktop"},
      {"TTabHome.lInfo", "Selecione uma das op\xE7\xF5" "es abaixo para gerenciar seu certificado Tokora"},
      {"TButtonTabHome.lTitulo", "Associar"},
      {"TButtonTabHome.lInfo", "Associar dispositivos m\xF3veis a este\ncomputador"},
      {"TButtonTabHome.imgIcone", nullptr}},
     {"TTabAssociar", "TTabVersion.lTitulo"},
     // Left, centred and right in the row, 45 from the window's sides and 60 above its bottom.
     {{"TTabHome.lTitulo", 0, 115, 900, 40},
      {"layButton.bAssociar", 45, 230, 250, 210},
      {"layButton.bCertificados", 325, 230, 250, 210},
      {"layButton.bDispositivos", 605, 230, 250, 210}},
     nullptr, nullptr},
    {"AssociarWelcome",
     AssociarWelcome,
     {{"TTabAssociar.layMenu", nullptr},
      {"TButtonTabAssociar.lTitulo", "Bem-vindo"},
      {"layAssociar.lTitulo", "Voc\xEA adquiriu o seu certificado Tokora!"},
      {"layButton.imgIcone", nullptr},
      {"layButton.bAvancar", nullptr},
      {kButtonText, "AVAN\xC7" "AR"}},
     {"layButton.bVoltar", "layButton.layButtonConcluido", "layAssociarCenter.aWait", "layAssociarCenter.grdList",
      "layAssociar.imgIconeDone", "TTabHome"},
     // The menu down the left, four steps of 100; the picture centred in what the texts leave.
     {{"TTabAssociar.layMenu", 0, 100, 190, 400},
      {"layButton.bAvancar", 760, 450, 120, 30},
      {"layButton.imgIcone", 190 + (710 - 226) / 2, 245 + (195 - 122) / 2, 226, 122}},
     nullptr, FirstStepFocused},
    {"AssociarCertificates",
     AssociarCertificates,
     {{"layAssociar.lTitulo", "Certificados Instalados"},
      {"layAssociarCenter.grdList", nullptr},
      {kHeaderText, "Certificado"},
      {kHeaderText, "N\xFAmero de s\xE9rie"},
      {kHeaderText, "Data de Vencimento"},
      {kButtonText, "VOLTAR"},
      {kButtonText, "AVAN\xC7" "AR"}},
     {"layButton.imgIcone", "layAssociarCenter.aWait", "layButtonConcluido.bConcluir"},
     {{"layButton.bVoltar", 210, 450, 120, 30}},
     nullptr, nullptr},
    {"AssociarDone",
     AssociarDone,
     {{"layAssociar.imgIconeDone", nullptr}, {"layButtonConcluido.bConcluir", nullptr}, {kButtonText, "CONCLUIR"}},
     {"layButton.bVoltar", "layButton.bAvancar", "layAssociarCenter.grdList"},
     // "CONCLUIR" centred under the step's content.
     {{"layButtonConcluido.bConcluir", 190 + 20 + (900 - 190 - 40 - 180) / 2, 450, 180, 30}},
     nullptr, nullptr},
    {"CertificadosList",
     CertificadosList,
     {{"TTabCertificados.lTitulo", "Certificados Instalados"},
      {"layCenter.grdList", nullptr},
      {kHeaderText, "N\xFAmero de s\xE9rie"},
      {kButtonText, "VOLTAR"},
      {kButtonText, "INSTALAR NOVOS CERTIFICADOS"}},
     {"TTabCertificados.imgIconeDone", "layCenter.aWait", "layCenter.aWaitInfo"},
     {{"layButton.bVoltar", 20, 450, 120, 30}, {"layButton.bAvancar", 620, 450, 260, 30}},
     nullptr, nullptr},
    {"CertificadosInstalling",
     CertificadosInstalling,
     {{"TTabCertificados.lTitulo", "Instalar Certificados"},
      {"layCenter.aWaitInfo", "Validando Certificado(s) (0 de 3)"},
      {"layCenter.aWait", nullptr}},
     {"layCenter.grdList", "layButton.bVoltar", "layButton.bAvancar"},
     {},
     [](MainPages& p) { return p.Certificados->aWait; }, nullptr},
    {"DispositivosList",
     DispositivosList,
     {{"TTabCertificados.lTitulo", "Dispositivos Associados"},
      {"layCenter.grdList", nullptr},
      {kHeaderText, "IMEI"},
      {kHeaderText, "Dispositivo"},
      {kHeaderText, "Apelido"},
      {kHeaderText, "Data Associa\xE7\xE3o"},
      {kButtonText, "ADICIONAR NOVOS DISPOSITIVOS"}},
     {"layCenter.aWait", "TTabCertificados.imgIconeDone"},
     {{"layButton.bAvancar", 610, 450, 270, 30}},
     nullptr, nullptr},
    {"ErroGeral",
     ErroGeral,
     {{"TTabErroGeral.lTitulo", "Associar dispositivo m\xF3vel"},
      {"TTabErroGeral.lInfo", "O servi\xE7o n\xE3o respondeu."},
      {"TTabErroGeral.imgIcone", nullptr},
      {kButtonText, "VOLTAR"}},
     {"layButton.bAvancar"},
     // "VOLTAR" centred in its row.
     {{"layButton.bVoltar", 20 + (860 - 180) / 2, 450, 180, 30}, {"TTabErroGeral.imgIcone", 0, 205, 900, 120}},
     nullptr, nullptr},
    {"Version",
     Version,
     {{"TTabVersion.lTitulo", "Verificando Vers\xE3o do Tokora"},
      {"TTabVersion.lInfo", "Aguarde at\xE9 que a verifica\xE7\xE3o de vers\xE3o esteja conclu\xED" "da."},
      {"TTabVersion.aWait", nullptr}},
     {"TTabHome", "layButton.layButton"},
     {{"TTabVersion.aWait", 0, 310, 900, 100}},
     [](MainPages& p) { return p.Version->aWait; }, nullptr},
};

// True when some object has the name and, if a text is given, the same text. A null Text is
// satisfied by the name alone.
bool Lists(const ScreenFrame& frame, const Shown& shown) {
  for (const ScreenObject& object : frame.Objects)
    if (object.Name == shown.Name && (!shown.Text || object.Text == shown.Text)) return true;
  return false;
}

class PageWindow : public WindowTest, public ::testing::WithParamInterface<PageWindowCase> {};

TEST_P(PageWindow, ShowsItsObjectsAndTexts) {
  const PageWindowCase& c = GetParam();
  PagesForm form;
  MainPages pages(form.TabControl);
  // The page is prepared and made the active tab before ShowModal, so the first frame already
  // shows the step's state.
  TZeltaGUITabItem* page = c.Prepare(pages);
  form.TabControl->ActiveTab = page;
  // Resolved before showing, so the script and its frame choice both know whether an indicator
  // runs.
  TZeltaGUIWaitAnimation* busy = c.Busy ? c.Busy(pages) : nullptr;
  // Runs inside ShowModal. Its reference captures are test locals, which outlive it because
  // ShowModal returns before the test ends.
  form.Script = [&](PagesForm& self) {
    if (busy) {
      self.BeginUpdate();
      busy->SetEnable(true);
      self.EndUpdate();
    }
    // A running busy indicator paints every 100 ms: no quiet frame comes, its first frame is taken.
    ScreenFrame frame = busy ? FrameWith(busy->DebugMarkName) : QuietFrame(page->DebugMarkName);
    for (const Shown& shown : c.Expected)
      EXPECT_TRUE(Lists(frame, shown)) << shown.Name << " [" << (shown.Text ? shown.Text : "") << "]";
    // A null result means the frame does not list the name.
    for (const char* hidden : c.Hidden) EXPECT_EQ(frame.Find(hidden), nullptr) << hidden;
    for (const Placed& place : c.Places) {
      const ScreenObject* object = frame.Find(place.Name);
      // An ASSERT returns from the script, which skips the later checks and the Close(41) below.
      ASSERT_NE(object, nullptr) << place.Name;
      EXPECT_EQ(object->Left, place.Left) << place.Name;
      EXPECT_EQ(object->Top, place.Top) << place.Name;
      EXPECT_EQ(object->Width, place.Width) << place.Name;
      EXPECT_EQ(object->Height, place.Height) << place.Name;
    }
    if (c.CheckPixels) {
      FramePicture shot;
      // The PNG is loaded only for rows that look at pixels.
      ASSERT_TRUE(shot.Load(frame.PngPath));
      c.CheckPixels(frame, shot);
    }
    if (busy) {
      // A few frames on, the turning picture is drawn in the indicator's rectangle.
      ScreenFrame turning = FrameWith(busy->DebugMarkName, frame.Number + 2);
      const ScreenObject* area = turning.Find(busy->DebugMarkName);
      FramePicture shot;
      ASSERT_NE(area, nullptr);
      ASSERT_TRUE(shot.Load(turning.PngPath));
      // Counts the pixels in the indicator's rectangle that are not near white within 30; more
      // than 100 are required. For Version's 900 by 100 rectangle, fewer than 89900 of the 90000
      // pixels may be near white.
      EXPECT_GT(area->Width * area->Height - shot.CountNear(*area, 0xFFFFFF, 30), 100) << "the busy picture";
      // The indicator is disabled and its frame thread stopped before Close, so it is not running
      // when the window goes.
      busy->SetEnable(false);
      busy->StopFrameThread();
    }
    // 41 is the value checked against ShowModal's result below, so a run that ends any other way
    // fails.
    self.Close(41);
  };
  EXPECT_EQ(form.ShowModal(), 41);
}

// Each test is named after its row's Name, so the names must be distinct and usable as gtest test
// names.
INSTANTIATE_TEST_SUITE_P(Pages, PageWindow, ::testing::ValuesIn(kPageWindows),
                         [](const ::testing::TestParamInfo<PageWindowCase>& row) { return std::string(row.param.Name); });

}  // namespace
