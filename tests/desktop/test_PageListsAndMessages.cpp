// Pages met as a user meets them, in a standard window on an Xvfb of the test's own: a list page
// opened straight from home lays its header cells out on that first visit, a short list shows no
// scroll bar, and the error page keeps a long or many-lined message inside its text label (read
// from the frames' object lists and pictures).
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "PagesFixture.h"
#include "PictureSupport.h"
#include "TZeltaGUIGrid.h"
#include "TZeltaGUILabel.h"
#include "TZeltaGUIScroolBar.h"
#include "TZeltaGUIWaitAnimation.h"
#include "WindowTestSupport.h"

namespace {

void CellText(TZeltaGUIGridColum*, int columnIndex, int row, TZeltaMemory* value) {
  // The certificates list's serial numbers are 40 characters long.
  if (columnIndex == 1)
    value->AddFormat("%040d", row);
  else
    value->AddFormat("linha %d coluna %d", row, columnIndex);
}

struct ListVisit {
  const char* Name;
  TZeltaGUITabItem* (*Page)(MainPages&);
  TZeltaGUIGrid* (*Grid)(MainPages&);
  std::vector<int> Widths;  // the columns' widths, as the page makes them
  uint32_t Rows;
};

void PrintTo(const ListVisit& c, std::ostream* out) { *out << c.Name; }

// The page as the main window shows its list: the busy indicator and its text hidden.
TZeltaGUITabItem* CertificatesList(MainPages& p) {
  p.Certificados->aWait->Visible = false;
  p.Certificados->aWaitInfo->Visible = false;
  p.Certificados->imgIconeDone->Visible = false;
  return p.Certificados;
}

TZeltaGUITabItem* DevicesList(MainPages& p) {
  p.Dispositivos->aWait->Visible = false;
  p.Dispositivos->aWaitInfo->Visible = false;
  return p.Dispositivos;
}

const ListVisit kListVisits[] = {
    {"CertificatesStraightFromHome", CertificatesList, [](MainPages& p) { return p.Certificados->grdList; },
     {550, 150, 150}, 2},
    {"DevicesWithThreeRowsStraightFromHome", DevicesList, [](MainPages& p) { return p.Dispositivos->grdList; },
     {250, 310, 150, 150}, 3},
};

class ListPageVisit : public WindowTest, public ::testing::WithParamInterface<ListVisit> {};

TEST_P(ListPageVisit, HeaderCellsLieOverTheirColumnsAndAShortListHasNoBar) {
  const ListVisit& c = GetParam();
  PagesForm form;
  MainPages pages(form.TabControl);
  TZeltaGUIGrid* grid = c.Grid(pages);
  grid->OnGetValue = CellText;
  form.TabControl->ActiveTab = pages.Home;
  form.Script = [&](PagesForm& self) {
    QuietFrame("TTabHome");
    // As the main window does when its list arrives: the page and its rows in one bracket.
    self.BeginUpdate();
    self.TabControl->ActiveTab = c.Page(pages);
    grid->SetRowCount(c.Rows);
    self.EndUpdate();
    ScreenFrame frame = QuietFrame(grid->DebugMarkName);
    const ScreenObject* shown = frame.Find(grid->DebugMarkName);
    ASSERT_NE(shown, nullptr);
    std::vector<const ScreenObject*> headers;
    for (const ScreenObject& object : frame.Objects)
      if (object.Name == "TZeltaGUIGridColum.Header") headers.push_back(&object);
    ASSERT_EQ(headers.size(), c.Widths.size());
    int left = shown->Left;
    for (size_t i = 0; i < headers.size(); ++i) {
      EXPECT_EQ(headers[i]->Left, left) << "header " << i;
      EXPECT_EQ(headers[i]->Top, shown->Top) << "header " << i;
      EXPECT_EQ(headers[i]->Width, c.Widths[i]) << "header " << i;
      EXPECT_EQ(headers[i]->Height, grid->RowHeight) << "header " << i;
      left += c.Widths[i];
    }
    // Rows that fit: no bar either way.
    EXPECT_EQ(frame.Find("BarVer"), nullptr);
    EXPECT_EQ(frame.Find("BarHor"), nullptr);
    EXPECT_EQ(grid->ScroolHeight, 0);
    EXPECT_EQ(grid->ScroolWidth, 0);
    // A cell too narrow for its text ends it with the ellipsis, inside the cell.
    for (const ScreenObject& object : frame.Objects) {
      if (object.Name != "TZeltaGUIGridCell.lInfo" || object.Text.size() != 40) continue;
      TZeltaGUIGridColum* column = static_cast<TZeltaGUIGridColum*>(grid->ParentScrool->ListObject->GetItem(1));
      TZeltaGUIGridCell* cell = static_cast<TZeltaGUIGridCell*>(column->ListObject->GetItem(0));
      const std::string fitted = cell->lInfo->FittedText();
      if (object.Width < 300) {
        ASSERT_GE(fitted.size(), 4u);
        EXPECT_EQ(fitted.substr(fitted.size() - 3), "...");
        EXPECT_EQ(fitted.substr(0, fitted.size() - 3), object.Text.substr(0, fitted.size() - 3));
      }
      break;
    }
    self.Close(42);
  };
  EXPECT_EQ(form.ShowModal(), 42);
}

INSTANTIATE_TEST_SUITE_P(Lists, ListPageVisit, ::testing::ValuesIn(kListVisits),
                         [](const ::testing::TestParamInfo<ListVisit>& row) { return std::string(row.param.Name); });

std::string LongMessage() {
  std::string text =
      "O servi\xE7o de assinatura do provedor est\xE1 temporariamente indispon\xEDvel; tente novamente em alguns "
      "minutos ou procure o suporte do seu provedor de certificados.";
  text.resize(150, '.');
  return text;
}

std::string TwentyLines() {
  std::string text;
  for (int i = 1; i <= 20; ++i) text += "Linha " + std::to_string(i) + " da mensagem de erro do provedor\n";
  return text;
}

struct ErrorMessage {
  const char* Name;
  std::string (*Message)();
  bool Cut;
};

void PrintTo(const ErrorMessage& c, std::ostream* out) { *out << c.Name; }

const ErrorMessage kErrorMessages[] = {
    {"HundredAndFiftyCharacters", LongMessage, false},
    {"TwentyLines", TwentyLines, true},
};

bool Inside(const ScreenObject& area, int x, int y) {
  return x >= area.Left && x < area.Left + area.Width && y >= area.Top && y < area.Top + area.Height;
}

// A pixel of grey text (the labels' 0x777777 blended into white), not a border's light grey.
bool TextGrey(uint32_t rgb) {
  const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  return std::abs(r - g) < 12 && std::abs(g - b) < 12 && r < 0xD0;
}

class ErrorPageMessage : public WindowTest, public ::testing::WithParamInterface<ErrorMessage> {};

TEST_P(ErrorPageMessage, StaysInsideItsLabel) {
  const ErrorMessage& c = GetParam();
  PagesForm form;
  MainPages pages(form.TabControl);
  TTabErroGeral* page = pages.ErroGeral;
  page->lTitulo->SetText("Falha na assinatura");
  const std::string message = c.Message();
  page->lInfo->SetText(message.c_str());
  form.TabControl->ActiveTab = page;
  form.Script = [&](PagesForm& self) {
    ScreenFrame frame = QuietFrame("TTabErroGeral.lInfo");
    const ScreenObject* info = frame.Find("TTabErroGeral.lInfo");
    const ScreenObject* title = frame.Find("TTabErroGeral.lTitulo");
    const ScreenObject* icon = frame.Find("TTabErroGeral.imgIcone");
    const ScreenObject* header = frame.Find("TZeltaGUIFormHeader");
    ASSERT_TRUE(info && title && icon);
    FramePicture picture;
    ASSERT_TRUE(picture.Load(frame.PngPath));
    const int headerBottom = header ? header->Top + header->Height : 40;
    int inside = 0, outside = 0;
    for (int y = headerBottom; y < static_cast<int>(picture.Image.Height); ++y)
      for (int x = 0; x < static_cast<int>(picture.Image.Width); ++x) {
        if (!TextGrey(picture.Rgb(x, y)) || Inside(*icon, x, y) || Inside(*title, x, y)) continue;
        ++(Inside(*info, x, y) ? inside : outside);
      }
    EXPECT_GT(inside, 200) << "the message is drawn";
    EXPECT_EQ(outside, 0) << "grey text pixels outside the message's label";
    const std::string shown = page->lInfo->FittedText();
    EXPECT_EQ(shown.size() >= 3 && shown.compare(shown.size() - 3, 3, "...") == 0, c.Cut) << shown;
    self.Close(43);
  };
  EXPECT_EQ(form.ShowModal(), 43);
}

INSTANTIATE_TEST_SUITE_P(Messages, ErrorPageMessage, ::testing::ValuesIn(kErrorMessages),
                         [](const ::testing::TestParamInfo<ErrorMessage>& row) { return std::string(row.param.Name); });

}  // namespace
