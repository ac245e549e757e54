// Shared pieces of the page tests: the six pages in a tab control of a standard window (shown or
// only marked as executing), the object tree read back as rows, and pictures compared with the
// embedded ones.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "TFormPadrao.h"
#include "TZeltaGUIImage.h"
#include "TZeltaGUITabControl.h"
#include "TZeltaImage.h"

// A standard window holding a tab control, as the main window does; OnExecuteLoop runs the test's
// script on the form's worker while ShowModal runs the modal loop.
class PagesForm : public TFormPadrao {
 public:
  PagesForm() {
    DebugMarkName = "PagesForm";
    TabControl = new TZeltaGUITabControl(this);
    TabControl->DebugMarkName = "TabControl";
  }
  bool OnExecuteLoop() override {
    if (Script) Script(*this);
    return true;
  }
  // Makes the page the shown one, inside the update bracket.
  void Show(TZeltaGUITabItem* page) {
    BeginUpdate();
    TabControl->ActiveTab = page;
    EndUpdate();
  }

  TZeltaGUITabControl* TabControl;
  std::function<void(PagesForm&)> Script;
};

// One object of a page's tree as a row: how deep below the page, its name, class and geometry.
struct TreeRow {
  int Depth;
  std::string Name;
  uint32_t TypeClass;
  uint32_t Align;
  int32_t Width, Height;
  int32_t MarginLeft, MarginRight, MarginTop, MarginBottom;
};

inline bool operator==(const TreeRow& a, const TreeRow& b) {
  return a.Depth == b.Depth && a.Name == b.Name && a.TypeClass == b.TypeClass && a.Align == b.Align &&
         a.Width == b.Width && a.Height == b.Height && a.MarginLeft == b.MarginLeft &&
         a.MarginRight == b.MarginRight && a.MarginTop == b.MarginTop && a.MarginBottom == b.MarginBottom;
}

inline void PrintTo(const TreeRow& row, std::ostream* out) {
  *out << "{" << row.Depth << ", \"" << row.Name << "\", class " << row.TypeClass << ", align " << row.Align
       << ", " << row.Width << "x" << row.Height << ", margins " << row.MarginLeft << "/" << row.MarginRight << "/"
       << row.MarginTop << "/" << row.MarginBottom << "}";
}

// The page's own objects in creation order, depth first. The insides of the toolkit's widgets
// (a button's picture and text, a grid's rows, a busy indicator's picture) are theirs, not the
// page's: only pages, layouts and boxes are entered.
inline void CollectTree(TZeltaGUIObject* object, int depth, std::vector<TreeRow>* rows) {
  for (uint64_t i = 0; i < object->ListObject->Count(); ++i) {
    TZeltaGUIObjectVisual* child = object->ListObject->GetVisual(i);
    if (!child) continue;
    rows->push_back({depth, child->DebugMarkName ? child->DebugMarkName : "", child->TypeClass, child->Align,
                     child->Width, child->Height, child->MarginLeft, child->MarginRight, child->MarginTop,
                     child->MarginBottom});
    EXPECT_EQ(child->Parent, object) << child->DebugMarkName;
    const uint32_t type = child->TypeClass;
    if (type == GTC_ZeltaGUIObjectLayout || type == GTC_ZeltaGUIBox || type == GTC_ZeltaGUITabItem)
      CollectTree(child, depth + 1, rows);
  }
}

inline std::vector<TreeRow> TreeOf(TZeltaGUIObjectVisual* page) {
  std::vector<TreeRow> rows;
  rows.push_back({0, page->DebugMarkName ? page->DebugMarkName : "", page->TypeClass, page->Align, page->Width,
                  page->Height, page->MarginLeft, page->MarginRight, page->MarginTop, page->MarginBottom});
  CollectTree(page, 1, &rows);
  return rows;
}

// Whether a picture widget holds exactly the embedded picture (name, index "%02d").
inline bool ShowsPicture(const TZeltaGUIImage* image, const char* name, int index) {
  char text[8];
  snprintf(text, sizeof(text), "%02d", index);
  TZeltaImage expected;
  if (expected.LoadFromResource(name, text, ZIT_PNG) != 0) return false;
  const TZeltaImage& shown = image->ZeltaImage;
  return shown.Width == expected.Width && shown.Height == expected.Height &&
         shown.Bitmap.Count() == expected.Bitmap.Count() && shown.Bitmap.Count() > 0 &&
         memcmp(shown.Bitmap.FileData, expected.Bitmap.FileData, expected.Bitmap.Count()) == 0;
}
