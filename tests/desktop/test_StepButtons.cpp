// The association wizard's step buttons: the focused and normal looks of each step, and exactly
// one focused step after the window focuses the button of each step it shows.
#include <ostream>
#include <string>
#include <tuple>

#include "PagesFixture.h"
#include "TButtonTabAssociar.h"
#include "TZeltaGUIBox.h"
#include "TZeltaGUIImage.h"
#include "TZeltaGUILabel.h"

namespace {

class StepButtonFocus : public PagesFixture, public ::testing::WithParamInterface<std::tuple<int, bool>> {};

TEST_P(StepButtonFocus, FillLinePictureAndColour) {
  const int position = std::get<0>(GetParam());
  const bool focused = std::get<1>(GetParam());
  TButtonTabAssociar* step = pages->Associar->bMenu[position];
  // From the other look, so that every field has to change.
  ASSERT_TRUE(step->Focus(!focused));
  ASSERT_TRUE(step->Focus(focused));
  EXPECT_EQ(step->Fill.Kind, focused ? 1u : 0u);
  EXPECT_EQ(step->Fill.ColorARGB, 0xFFF0FAFFu);
  EXPECT_EQ(step->bLine->Fill.Kind, focused ? 1u : 0u);
  EXPECT_EQ(step->bLine->Fill.ColorARGB, 0xFF0089D0u);
  EXPECT_EQ(step->lTitulo->GUIFont.ColorARGB, focused ? 0xFF0089D0u : 0xFF777777u);
  EXPECT_TRUE(ShowsPicture(step->imgIcone, "imgButtonTabAssociar", 2 * position + (focused ? 1 : 0)));
  // The other steps are left as they were.
  for (int other = 0; other < TTabAssociar::kStepCount; ++other) {
    if (other != position) {
      EXPECT_EQ(pages->Associar->bMenu[other]->Fill.Kind, 0u) << other;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Steps, StepButtonFocus, ::testing::Combine(::testing::Range(0, 4), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<int, bool>>& row) {
                           return "Step" + std::to_string(std::get<0>(row.param)) +
                                  (std::get<1>(row.param) ? "Focused" : "Normal");
                         });

// The step button the window focuses for each wizard step (0 to 4).
const int kFocusedButtonOfStep[] = {0, 1, 1, 2, 3};

void ShowStep(TTabAssociar* page, int step) {
  for (int i = 0; i < TTabAssociar::kStepCount; ++i) page->bMenu[i]->Focus(i == kFocusedButtonOfStep[step]);
}

TEST_F(PagesFixture, ExactlyOneStepButtonIsFocusedAfterEachStepChange) {
  TTabAssociar* page = pages->Associar;
  // Forward through the wizard, back again, and jumps as the back button and the errors make them.
  const int walk[] = {0, 1, 2, 3, 4, 3, 1, 0, 4, 2, 2, 1, 3, 0};
  for (int step : walk) {
    ShowStep(page, step);
    int filled = 0, lines = 0, blue = 0, lit = -1;
    for (int i = 0; i < TTabAssociar::kStepCount; ++i) {
      TButtonTabAssociar* button = page->bMenu[i];
      if (button->Fill.Kind == 1) {
        ++filled;
        lit = i;
      }
      if (button->bLine->Fill.Kind == 1) ++lines;
      if (button->lTitulo->GUIFont.ColorARGB == 0xFF0089D0u) ++blue;
      EXPECT_TRUE(ShowsPicture(button->imgIcone, "imgButtonTabAssociar", 2 * i + (button->Fill.Kind == 1 ? 1 : 0)))
          << "step " << step << " button " << i;
    }
    EXPECT_EQ(filled, 1) << "step " << step;
    EXPECT_EQ(lines, 1) << "step " << step;
    EXPECT_EQ(blue, 1) << "step " << step;
    EXPECT_EQ(lit, kFocusedButtonOfStep[step]) << "step " << step;
  }
}

}  // namespace
