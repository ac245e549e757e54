// The pages' object trees: every object a page makes, in creation order under its parent, with
// its name, class, alignment, the sizes and margins it is given; the text styles, buttons, grid
// columns and pictures the pages set up.
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "PagesFixture.h"
#include "TButtonTabAssociar.h"
#include "TButtonTabHome.h"
#include "TZeltaGUIBox.h"
#include "TZeltaGUIButton.h"
#include "TZeltaGUIGrid.h"
#include "TZeltaGUILabel.h"
#include "TZeltaGUIObjectLayout.h"
#include "TZeltaGUIWaitAnimation.h"

namespace {

// Short aliases for the class tags, so each expected row fits on one line. They are compared as
// plain numbers against the class each object reports.
const uint32_t kLayout = GTC_ZeltaGUIObjectLayout, kBox = GTC_ZeltaGUIBox, kLabel = GTC_ZeltaGUILabel,
               kImage = GTC_ZeltaGUIImage, kButton = GTC_ZeltaGUIButton, kBusy = GTC_ZeltaGUIWaitAnimation,
               kGrid = GTC_ZeltaGUIGrid, kPage = GTC_ZeltaGUITabItem;

// A home button and its children, at the given depth.
std::vector<TreeRow> HomeButtonRows(int depth, const char* name, uint32_t align, int32_t height) {
  // Each row reads depth, name, class tag, alignment, width, height, then four margins. The icon's
  // 30, 30, 20, 20 are the normal look that ExpectLook checks: sides 30, top and bottom 20. A
  // highlighted button would show 25 and 15 instead, so this tree only matches while no button has
  // focus. Only the centre button is given a height: 210, the same as its layButton parent.
  return {{depth, name, kBox, align, 250, height, 0, 0, 0, 0},
          {depth + 1, "TButtonTabHome.imgIcone", kImage, gtlClient, 0, 0, 30, 30, 20, 20},
          {depth + 1, "TButtonTabHome.lInfo", kLabel, gtlBottom, 0, 50, 10, 10, 0, 0},
          {depth + 1, "TButtonTabHome.lTitulo", kLabel, gtlBottom, 0, 49, 0, 0, 0, 0}};
}

// Takes no name because every step button is built alike. ExpectedAssociar calls it once per step,
// so the number of calls there must match the steps the page makes, or the size assertion fails
// before any row is compared.
std::vector<TreeRow> StepButtonRows(int depth) {
  return {{depth, "TButtonTabAssociar", kBox, gtlTop, 0, 100, 0, 0, 0, 0},
          {depth + 1, "TButtonTabAssociar.bLine", kBox, gtlRight, 3, 0, 0, 0, 0, 0},
          {depth + 1, "TButtonTabAssociar.imgIcone", kImage, gtlClient, 0, 0, 20, 20, 10, 10},
          {depth + 1, "TButtonTabAssociar.lTitulo", kLabel, gtlBottom, 0, 25, 0, 0, 0, 5}};
}

// Concatenates the parts in argument order. Order matters because actual and expected rows are
// compared position by position, so a part out of place shifts every later row.
std::vector<TreeRow> Join(std::vector<std::vector<TreeRow>> parts) {
  std::vector<TreeRow> rows;
  for (auto& part : parts) rows.insert(rows.end(), part.begin(), part.end());
  return rows;
}

// Depth counts from the page at 0. The three home buttons sit at depth 2 under layButton, and
// their children sit at depth 3. The rows list the buttons in creation order: left, centre, right.
std::vector<TreeRow> ExpectedHome() {
  return Join({{{0, "TTabHome", kPage, gtlClient, 0, 0, 0, 0, 0, 0},
                {1, "TTabHome.lTitulo", kLabel, gtlTop, 0, 40, 0, 0, 15, 0},
                {1, "TTabHome.lInfo", kLabel, gtlClient, 0, 0, 0, 0, 15, 0},
                {1, "TTabHome.layButton", kLayout, gtlBottom, 0, 210, 45, 45, 0, 60}},
               HomeButtonRows(2, "layButton.bAssociar", gtlLeft, 0),
               HomeButtonRows(2, "layButton.bCertificados", gtlCenter, 210),
               HomeButtonRows(2, "layButton.bDispositivos", gtlRight, 0)});
}

// Rows follow creation order, not screen order. layButton.layButton and its buttons come before
// layAssociarCenter even though the centre layout is client-aligned. Names are compared as exact
// strings, prefix included.
std::vector<TreeRow> ExpectedAssociar() {
  return Join({{{0, "TTabAssociar", kPage, gtlClient, 0, 0, 0, 0, 0, 0},
                {1, "TTabAssociar.layMenu", kBox, gtlLeft, 190, 0, 0, 0, 0, 0}},
               StepButtonRows(2), StepButtonRows(2), StepButtonRows(2), StepButtonRows(2),
               {{1, "TTabAssociar.layAssociar", kLayout, gtlClient, 0, 40, 0, 0, 15, 0},
                {2, "layAssociar.imgIconeDone", kImage, gtlTop, 0, 140, 0, 0, 0, 0},
                {2, "layAssociar.lTitulo", kLabel, gtlTop, 0, 40, 0, 0, 0, 0},
                {2, "layAssociar.lInfo", kLabel, gtlTop, 0, 60, 0, 0, 15, 0},
                {2, "layButton.layButton", kLayout, gtlBottom, 0, 30, 20, 20, 10, 20},
                {3, "layButton.bVoltar", kButton, gtlLeft, 120, 0, 0, 0, 0, 0},
                {3, "layButton.bAvancar", kButton, gtlRight, 120, 0, 0, 0, 0, 0},
                {3, "layButton.layButtonConcluido", kLayout, gtlCenter, 180, 30, 0, 0, 0, 0},
                {4, "layButtonConcluido.bConcluir", kButton, gtlClient, 0, 0, 0, 0, 0, 0},
                {2, "layAssociar.layAssociarCenter", kLayout, gtlClient, 0, 40, 0, 0, 15, 0},
                {3, "layButton.imgIcone", kImage, gtlCenter, 0, 0, 0, 0, 35, 35},
                {3, "layAssociarCenter.aWaitInfo", kLabel, gtlBottom, 0, 30, 0, 0, 10, 60},
                {3, "layAssociarCenter.aWait", kBusy, gtlBottom, 0, 100, 0, 0, 0, 40},
                {3, "layAssociarCenter.grdList", kGrid, gtlClient, 0, 0, 20, 20, 10, 10}}});
}

// The certificates and devices pages differ in their first picture, the forward button's width
// and the centre layout's name.
std::vector<TreeRow> ListPageRows(const char* page, bool withDonePicture, int32_t forwardWidth, const char* centre) {
  // The list pages' root row carries a top margin of 15, while the other pages' roots have none.
  std::vector<TreeRow> rows = {{0, page, kPage, gtlClient, 0, 0, 0, 0, 15, 0}};
  // Only the certificates page makes the done picture first. For the devices page this row is
  // skipped, so every later row moves up one place.
  if (withDonePicture) rows.push_back({1, "TTabCertificados.imgIconeDone", kImage, gtlTop, 0, 140, 0, 0, 0, 0});
  // The child names keep the TTabCertificados prefix for both pages, so the devices case expects
  // these same strings. The forward button's width is the only value passed in: 260 for
  // certificates and 270 for devices.
  std::vector<TreeRow> rest = {{1, "TTabCertificados.lTitulo", kLabel, gtlTop, 0, 40, 0, 0, 0, 0},
                               {1, "TTabCertificados.lInfo", kLabel, gtlTop, 0, 60, 0, 0, 15, 0},
                               {1, "layButton.layButton", kLayout, gtlBottom, 0, 30, 20, 20, 10, 20},
                               {2, "layButton.bVoltar", kButton, gtlLeft, 120, 0, 0, 0, 0, 0},
                               {2, "layButton.bAvancar", kButton, gtlRight, forwardWidth, 0, 0, 0, 0, 0},
                               {1, centre, kLayout, gtlClient, 0, 40, 0, 0, 15, 0},
                               {2, "layCenter.aWaitInfo", kLabel, gtlBottom, 0, 30, 0, 0, 10, 60},
                               {2, "layCenter.aWait", kBusy, gtlBottom, 0, 100, 0, 0, 0, 40},
                               {2, "layCenter.grdList", kGrid, gtlClient, 0, 0, 20, 20, 10, 10}};
  // Appended after the optional picture row, so the shared rows keep their place in creation
  // order.
  rows.insert(rows.end(), rest.begin(), rest.end());
  return rows;
}

// The error page's back button is centred with a fixed 180 by 30 size. The other pages' back
// buttons are left-docked with width 120.
std::vector<TreeRow> ExpectedErroGeral() {
  return {{0, "TTabErroGeral", kPage, gtlClient, 0, 0, 0, 0, 0, 0},
          {1, "TTabErroGeral.lTitulo", kLabel, gtlTop, 0, 40, 0, 0, 15, 0},
          {1, "TTabErroGeral.imgIcone", kImage, gtlTop, 0, 120, 0, 0, 50, 30},
          {1, "TTabErroGeral.lInfo", kLabel, gtlClient, 0, 0, 0, 0, 15, 0},
          {1, "TTabErroGeral.layButton", kLayout, gtlBottom, 0, 30, 20, 20, 10, 20},
          {2, "layButton.bVoltar", kButton, gtlCenter, 180, 30, 0, 0, 0, 0}};
}

// The version page has no buttons. Its busy indicator is bottom-docked with a bottom margin of 90.
std::vector<TreeRow> ExpectedVersion() {
  return {{0, "TTabVersion", kPage, gtlClient, 0, 0, 0, 0, 0, 0},
          {1, "TTabVersion.lTitulo", kLabel, gtlTop, 0, 40, 0, 0, 15, 0},
          {1, "TTabVersion.lInfo", kLabel, gtlTop, 0, 80, 0, 0, 15, 0},
          {1, "TTabVersion.aWait", kBusy, gtlBottom, 0, 100, 0, 0, 0, 90}};
}

// Both members are function pointers, so the page is looked up only after the fixture has built
// the pages. The expected rows are likewise built fresh for each run.
struct TreeCase {
  const char* Name;
  TZeltaGUITabItem* (*Page)(MainPages&);
  std::vector<TreeRow> (*Expected)();
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const TreeCase& c, std::ostream* out) { *out << c.Name; }

// The explicit return type makes each lambda's signature exactly TZeltaGUITabItem*(MainPages&).
// Only with that exact signature can the captureless lambda convert to the Page function pointer;
// the members have their own derived types.
const TreeCase kTrees[] = {
    {"Home", [](MainPages& p) -> TZeltaGUITabItem* { return p.Home; }, ExpectedHome},
    {"Associar", [](MainPages& p) -> TZeltaGUITabItem* { return p.Associar; }, ExpectedAssociar},
    {"Certificados", [](MainPages& p) -> TZeltaGUITabItem* { return p.Certificados; },
     [] { return ListPageRows("TTabCertificados", true, 260, "TTabCertificados.layCenter"); }},
    {"Dispositivos", [](MainPages& p) -> TZeltaGUITabItem* { return p.Dispositivos; },
     [] { return ListPageRows("TTabDispositivos", false, 270, "TTabDispositivos.layCenter"); }},
    {"ErroGeral", [](MainPages& p) -> TZeltaGUITabItem* { return p.ErroGeral; }, ExpectedErroGeral},
    {"Version", [](MainPages& p) -> TZeltaGUITabItem* { return p.Version; }, ExpectedVersion},
};

class PageTree : public PagesFixture, public ::testing::WithParamInterface<TreeCase> {};

// The page's parent and parent form are checked before its tree, so a page attached to the wrong
// control fails here even if its tree matches.
TEST_P(PageTree, ObjectsInCreationOrderWithTheirPlaces) {
  TZeltaGUITabItem* page = GetParam().Page(*pages);
  EXPECT_EQ(page->Parent, form->TabControl);
  EXPECT_EQ(page->ParentForm, form.get());
  std::vector<TreeRow> actual = TreeOf(page);
  std::vector<TreeRow> expected = GetParam().Expected();
  // The sizes must agree first; otherwise the row loop below would read past the end of the actual
  // rows. After that, each mismatching row is reported separately with its index.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(actual[i], expected[i]) << "row " << i;
}

// The name generator turns each case's Name into the test's suffix. Names must therefore stay
// unique and made only of identifier characters.
INSTANTIATE_TEST_SUITE_P(Pages, PageTree, ::testing::ValuesIn(kTrees),
                         [](const ::testing::TestParamInfo<TreeCase>& row) { return std::string(row.param.Name); });

// The tab control's children are checked by identity, in this exact order. The count must be
// exactly six, so any extra child made under the tab control fails the test.
TEST_F(PagesFixture, PagesAreTheTabControlsChildrenInTheWindowsOrder) {
  TZeltaGUIListObject* list = form->TabControl->ListObject;
  ASSERT_EQ(list->Count(), 6u);
  const TZeltaGUIObject* order[] = {pages->Home, pages->Associar, pages->Certificados,
                                    pages->Dispositivos, pages->ErroGeral, pages->Version};
  for (uint64_t i = 0; i < 6; ++i) EXPECT_EQ(list->GetItem(i), order[i]) << i;
}

// Text styles: size, bold bit, colour and vertical alignment (1 top, 0 centred).
struct StyleCase {
  const char* Name;
  TZeltaGUIObject* (*Object)(MainPages&);
  // Style holds bit flags; only bit 1, bold, is compared. AlignVertical follows the convention
  // given above: 1 top, 0 centred.
  uint32_t Size, Style, ColorARGB, AlignVertical;
};

void PrintTo(const StyleCase& c, std::ostream* out) { *out << c.Name; }

const uint32_t kGrey = 0xFF777777;
// Titles are 24-point bold and centred, and info texts are 14-point and top-aligned. The two
// wait-status labels use their own colour instead of the shared grey.
const StyleCase kStyles[] = {
    {"HomeTitle", [](MainPages& p) -> TZeltaGUIObject* { return p.Home->lTitulo; }, 24, 1, kGrey, 0},
    {"HomeInfo", [](MainPages& p) -> TZeltaGUIObject* { return p.Home->lInfo; }, 14, 0, kGrey, 1},
    {"HomeButtonTitle", [](MainPages& p) -> TZeltaGUIObject* { return p.Home->bDispositivos->lTitulo; }, 24, 1, kGrey, 0},
    {"HomeButtonInfo", [](MainPages& p) -> TZeltaGUIObject* { return p.Home->bDispositivos->lInfo; }, 14, 0, kGrey, 1},
    {"StepTitle", [](MainPages& p) -> TZeltaGUIObject* { return p.Associar->bMenu[3]->lTitulo; }, 20, 0, kGrey, 0},
    {"AssociarTitle", [](MainPages& p) -> TZeltaGUIObject* { return p.Associar->lTitulo; }, 24, 1, kGrey, 0},
    {"AssociarInfo", [](MainPages& p) -> TZeltaGUIObject* { return p.Associar->lInfo; }, 14, 0, kGrey, 1},
    {"AssociarStatus", [](MainPages& p) -> TZeltaGUIObject* { return p.Associar->aWaitInfo; }, 14, 0, 0xFF00446A, 1},
    {"CertificadosStatus", [](MainPages& p) -> TZeltaGUIObject* { return p.Certificados->aWaitInfo; }, 14, 0, 0xFF00446A, 1},
    {"DispositivosInfo", [](MainPages& p) -> TZeltaGUIObject* { return p.Dispositivos->lInfo; }, 14, 0, kGrey, 1},
    {"ErroTitle", [](MainPages& p) -> TZeltaGUIObject* { return p.ErroGeral->lTitulo; }, 24, 1, kGrey, 0},
    {"VersionInfo", [](MainPages& p) -> TZeltaGUIObject* { return p.Version->lInfo; }, 14, 0, kGrey, 1},
};

class PageTextStyle : public PagesFixture, public ::testing::WithParamInterface<StyleCase> {};

TEST_P(PageTextStyle, SizeBoldColourAndAlignment) {
  const StyleCase& c = GetParam();
  const TZeltaGUIFont& font = c.Object(*pages)->GUIFont;
  EXPECT_EQ(font.Size, c.Size);
  EXPECT_EQ(font.Style & 1, c.Style);
  EXPECT_EQ(font.ColorARGB, c.ColorARGB);
  EXPECT_EQ(font.AlignVertical, c.AlignVertical);
  // Each styled label must also ignore the pointer. This is the same rule the home and step
  // buttons' children are held to further down.
  EXPECT_FALSE(c.Object(*pages)->MouseEnabled);
}

INSTANTIATE_TEST_SUITE_P(Labels, PageTextStyle, ::testing::ValuesIn(kStyles),
                         [](const ::testing::TestParamInfo<StyleCase>& row) { return std::string(row.param.Name); });

// Buttons: their text as drawn (ISO-8859-1), bold or not, and the back buttons' outlined look.
struct ButtonCase {
  const char* Name;
  TZeltaGUIButton* (*Button)(MainPages&);
  const char* Text;
  bool Bold;
  // When false, the button must instead have the theme's fill kind 1; no border values are checked
  // for it.
  bool Outlined;  // "VOLTAR": no fill, a blue frame and blue text
};

void PrintTo(const ButtonCase& c, std::ostream* out) { *out << c.Name; }

// The forward text is split into two literals because a hex escape keeps consuming hex digits.
// Written as one literal, the A after the escape would become part of the character code.
const ButtonCase kButtons[] = {
    {"AssociarBack", [](MainPages& p) { return p.Associar->bVoltar; }, "VOLTAR", true, true},
    {"AssociarForward", [](MainPages& p) { return p.Associar->bAvancar; }, "AVAN\xC7" "AR", true, false},
    {"AssociarFinish", [](MainPages& p) { return p.Associar->bConcluir; }, "CONCLUIR", true, false},
    {"CertificadosBack", [](MainPages& p) { return p.Certificados->bVoltar; }, "VOLTAR", true, true},
    {"CertificadosInstall", [](MainPages& p) { return p.Certificados->bAvancar; }, "INSTALAR NOVOS CERTIFICADOS", true, false},
    {"DispositivosBack", [](MainPages& p) { return p.Dispositivos->bVoltar; }, "VOLTAR", true, true},
    {"DispositivosAdd", [](MainPages& p) { return p.Dispositivos->bAvancar; }, "ADICIONAR NOVOS DISPOSITIVOS", true, false},
    {"ErroBackIsNotBold", [](MainPages& p) { return p.ErroGeral->bVoltar; }, "VOLTAR", false, true},
};

class PageButton : public PagesFixture, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(PageButton, TextBoldAndLook) {
  const ButtonCase& c = GetParam();
  TZeltaGUIButton* button = c.Button(*pages);
  ASSERT_NE(button->lInfoButton, nullptr);
  EXPECT_STREQ(button->lInfoButton->GetTextShown(), c.Text);
  EXPECT_EQ((button->GUIFont.Style & 1) != 0, c.Bold);
  // The text was rendered with the button's own style, bold bit included.
  EXPECT_EQ(button->lInfoButton->GUIFontActive, &button->GUIFont);
  if (c.Outlined) {
    // Fill kind 0 means no fill. The frame and the text share one colour, and the frame has a
    // radius of 10.
    EXPECT_EQ(button->Fill.Kind, 0u);
    EXPECT_EQ(button->Border.Kind, 1u);
    EXPECT_EQ(button->Border.ColorARGB, 0xFF0088C3u);
    EXPECT_EQ(button->Border.Radius, 10);
    EXPECT_EQ(button->GUIFont.ColorARGB, 0xFF0088C3u);
  } else {
    EXPECT_EQ(button->Fill.Kind, 1u) << "the theme's filled button";
  }
}

INSTANTIATE_TEST_SUITE_P(Buttons, PageButton, ::testing::ValuesIn(kButtons),
                         [](const ::testing::TestParamInfo<ButtonCase>& row) { return std::string(row.param.Name); });

// Grid columns: header texts in ISO-8859-1, widths, left-docked, in order.
struct GridCase {
  const char* Name;
  TZeltaGUIGrid* (*Grid)(MainPages&);
  std::vector<std::string> Captions;
  std::vector<int32_t> Widths;
};

void PrintTo(const GridCase& c, std::ostream* out) { *out << c.Name; }

// The certificates and associar grids share their captions, but their first column is 550 and 370
// wide. Only the devices grid has four columns.
const GridCase kGrids[] = {
    {"Associar", [](MainPages& p) { return p.Associar->grdList; },
     {"Certificado", "N\xFAmero de s\xE9rie", "Data de Vencimento"}, {370, 150, 150}},
    {"Certificados", [](MainPages& p) { return p.Certificados->grdList; },
     {"Certificado", "N\xFAmero de s\xE9rie", "Data de Vencimento"}, {550, 150, 150}},
    {"Dispositivos", [](MainPages& p) { return p.Dispositivos->grdList; },
     {"IMEI", "Dispositivo", "Apelido", "Data Associa\xE7\xE3o"}, {250, 310, 150, 150}},
};

class PageGrid : public PagesFixture, public ::testing::WithParamInterface<GridCase> {};

TEST_P(PageGrid, ColumnsWithHeaderTextsAndWidths) {
  const GridCase& c = GetParam();
  TZeltaGUIGrid* grid = c.Grid(*pages);
  // Freshly built grids hold no rows; rows come only later through SetRowCount.
  EXPECT_EQ(grid->GetRowCount(), 0u);
  ASSERT_NE(grid->ParentScrool, nullptr);
  std::vector<std::string> captions;
  std::vector<int32_t> widths;
  for (uint64_t i = 0; i < grid->ParentScrool->ListObject->Count(); ++i) {
    // The scroll container can hold objects that are not columns. dynamic_cast yields null for
    // those, and they are skipped, so only columns are collected, in their list order.
    auto* column = dynamic_cast<TZeltaGUIGridColum*>(grid->ParentScrool->ListObject->GetItem(i));
    if (!column) continue;
    EXPECT_EQ(column->Align, gtlLeft);
    captions.push_back(column->Caption.Text());
    widths.push_back(column->Width);
  }
  EXPECT_EQ(captions, c.Captions);
  EXPECT_EQ(widths, c.Widths);
}

INSTANTIATE_TEST_SUITE_P(Grids, PageGrid, ::testing::ValuesIn(kGrids),
                         [](const ::testing::TestParamInfo<GridCase>& row) { return std::string(row.param.Name); });

// Pictures set up by the constructors, and how they fill their rectangles.
struct PictureCase {
  const char* Name;
  TZeltaGUIImage* (*Image)(MainPages&);
  // With a null Picture, the test only checks that the bitmap list is empty; Index is then
  // ignored.
  const char* Picture;  // null: none loaded yet
  int Index;
  uint32_t WrapMode;
};

void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.Name; }

// The home icons use indices 0, 2 and 4, which is twice the button's position. The highlighted
// look in the other test shows the next index up. The two null entries are pictures the
// constructor leaves empty.
const PictureCase kPictures[] = {
    {"HomeAssociar", [](MainPages& p) { return p.Home->bAssociar->imgIcone; }, "imgTabHomeIcones", 0, TWM_Square},
    {"HomeCertificados", [](MainPages& p) { return p.Home->bCertificados->imgIcone; }, "imgTabHomeIcones", 2, TWM_Square},
    {"HomeDispositivos", [](MainPages& p) { return p.Home->bDispositivos->imgIcone; }, "imgTabHomeIcones", 4, TWM_Square},
    {"AssociarDone", [](MainPages& p) { return p.Associar->imgIconeDone; }, "imgAppIcon", 2, TWM_Square},
    {"AssociarIconWaitsForTheWindow", [](MainPages& p) { return p.Associar->imgIcone; }, nullptr, 0, TWM_Default},
    {"StepIconWaitsForFocus", [](MainPages& p) { return p.Associar->bMenu[0]->imgIcone; }, nullptr, 0, TWM_Square},
    {"CertificadosDone", [](MainPages& p) { return p.Certificados->imgIconeDone; }, "imgAppIcon", 2, TWM_Square},
    {"ErroWarning", [](MainPages& p) { return p.ErroGeral->imgIcone; }, "imgAppIcon", 1, TWM_Square},
};

class PagePicture : public PagesFixture, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(PagePicture, EmbeddedPictureAndWrapMode) {
  const PictureCase& c = GetParam();
  TZeltaGUIImage* image = c.Image(*pages);
  EXPECT_EQ(image->WrapMode, c.WrapMode);
  if (c.Picture) {
    // ShowsPicture compares the image against the embedded picture and index named in the case.
    // WrapMode is checked for every entry, including those with no picture loaded.
    EXPECT_TRUE(ShowsPicture(image, c.Picture, c.Index));
  } else {
    EXPECT_EQ(image->ZeltaImage.Bitmap.Count(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Pictures, PagePicture, ::testing::ValuesIn(kPictures),
                         [](const ::testing::TestParamInfo<PictureCase>& row) { return std::string(row.param.Name); });

TEST_F(PagesFixture, HomeButtonsAreHandCursorBoxesThatReactToThePointer) {
  TButtonTabHome* buttons[] = {pages->Home->bAssociar, pages->Home->bCertificados, pages->Home->bDispositivos};
  // p doubles as the expected icon index divisor. The odd index above each even one is left free
  // for the highlighted picture.
  for (int p = 0; p < 3; ++p) {
    TButtonTabHome* button = buttons[p];
    SCOPED_TRACE(button->DebugMarkName);
    EXPECT_EQ(button->IconIndex, 2 * p);
    EXPECT_FALSE(button->IsFocused);
    EXPECT_TRUE(button->MouseEnabled);
    EXPECT_EQ(button->Cursor, gcrPointingHand);
    EXPECT_EQ(button->Border.Kind, 1u);
    EXPECT_EQ(button->Border.ColorARGB, 0xFFDDDDDDu);
    EXPECT_EQ(button->Border.Radius, 5);
    // Entry and leave share one handler. That handler tells the two apart from the mouse record's
    // event, as the crossing cases show.
    EXPECT_EQ(button->OnMouseMoveEntry, TButtonTabHome_OnMouseEntryLeave);
    EXPECT_EQ(button->OnMouseMoveLeave, TButtonTabHome_OnMouseEntryLeave);
    // The children ignore the pointer, so crossing the icon or the texts inside the button never
    // counts as leaving it.
    EXPECT_FALSE(button->imgIcone->MouseEnabled);
    EXPECT_FALSE(button->lInfo->MouseEnabled);
    EXPECT_FALSE(button->lTitulo->MouseEnabled);
  }
}

TEST_F(PagesFixture, StepButtonsStartUnfilledWithTheirColoursReady) {
  TZeltaGUIBox* menu = pages->Associar->layMenu;
  EXPECT_EQ(menu->Border.Kind, 1u);
  EXPECT_EQ(menu->Border.ColorARGB, 0xFFDCDCDCu);
  // The loop bound is the page's own step count, so this test follows however many steps the page
  // makes. The tree test above, by contrast, fixes four step buttons.
  for (int p = 0; p < TTabAssociar::kStepCount; ++p) {
    TButtonTabAssociar* step = pages->Associar->bMenu[p];
    SCOPED_TRACE(p);
    EXPECT_EQ(step->IconIndex, 2 * p);
    // Fill kind 0 draws nothing, yet its colour is already set. The test pins that colour along
    // with the line's blue, which match the home button's highlighted title colour.
    EXPECT_EQ(step->Fill.Kind, 0u);
    EXPECT_EQ(step->Fill.ColorARGB, 0xFFF0FAFFu);
    EXPECT_EQ(step->bLine->Fill.Kind, 0u);
    EXPECT_EQ(step->bLine->Fill.ColorARGB, 0xFF0089D0u);
    EXPECT_FALSE(step->imgIcone->MouseEnabled);
    EXPECT_FALSE(step->lTitulo->MouseEnabled);
  }
}

}  // namespace
