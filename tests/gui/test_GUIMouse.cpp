// Mouse dispatch without a display: which object gets a press, a release, a drag, a wheel step,
// entry and leave, and the title-bar drag routine.
#include "GuiTestSupport.h"
#include "LogCapture.h"

namespace {

// Each recorder appends one line per handler call to the shared CallRecorder, so a test checks
// both the order of dispatch and its payload by comparing the recorded list; the press line shows
// PressX/PressY, the position stored when the press arrived.
void RecordPress(TZeltaGUIObject* object, TZeltaGUIMouseParam* mouse) {
  CallRecorder::Get().Add("press " + NameOf(object) + " " + std::to_string(mouse->PressX) + "," +
                          std::to_string(mouse->PressY));
}
// The release line shows X/Y, the current position, so a release away from the press shows where
// it ended rather than where it began.
void RecordRelease(TZeltaGUIObject* object, TZeltaGUIMouseParam* mouse) {
  CallRecorder::Get().Add("release " + NameOf(object) + " " + std::to_string(mouse->X) + "," + std::to_string(mouse->Y));
}
void RecordDrag(TZeltaGUIObject* object, TZeltaGUIMouseParam* mouse) {
  CallRecorder::Get().Add("drag " + NameOf(object) + " last=" + std::to_string(mouse->LastEvent));
}
void RecordMove(TZeltaGUIObject* object, TZeltaGUIMouseParam*) { CallRecorder::Get().Add("move " + NameOf(object)); }
void RecordEntry(TZeltaGUIObject* object, TZeltaGUIMouseParam* mouse) {
  CallRecorder::Get().Add("entry " + NameOf(object) + " event=" + std::to_string(mouse->Event));
}
void RecordLeave(TZeltaGUIObject* object, TZeltaGUIMouseParam* mouse) {
  CallRecorder::Get().Add("leave " + NameOf(object) + " event=" + std::to_string(mouse->Event));
}
// Deltas are cut to int and printed x first, so a vertical step of -1 shows as "0,-1".
void RecordWheel(TZeltaGUIObject* object, float deltaX, float deltaY) {
  CallRecorder::Get().Add("wheel " + NameOf(object) + " " + std::to_string(static_cast<int>(deltaX)) + "," +
                          std::to_string(static_cast<int>(deltaY)));
}

using Lines = std::vector<std::string>;

}  // namespace

// Every case starts with an empty recorder and an executing form that has been redrawn once; a
// case that adds a box redraws again before generating events over it.
class MouseDispatch : public GuiRootTest {
 protected:
  void SetUp() override {
    GuiRootTest::SetUp();
    CallRecorder::Get().Clear();
    // 400 x 300: a button strip on top (0,0,400,100) holding a label, a list below holding a cell.
    form = NewExecutingForm(400, 300);
    button = NewBox(form, "button", gtlTop, 0, 100);
    label = NewBox(button, "button.label", gtlContent, 0, 0);
    // With MouseEnabled off the label is looked through, so any point over it reaches the button
    // around it.
    label->MouseEnabled = false;
    list = NewBox(form, "list", gtlClient, 0, 0);
    cell = NewBox(list, "list.cell", gtlTop, 0, 50);
    // Only these four boxes get press, release, drag and move handlers; entry, leave and wheel
    // handlers are set by the cases that need them.
    for (TZeltaGUIObjectVisual* object : std::vector<TZeltaGUIObjectVisual*>{button, label, list, cell}) {
      object->OnMousePress = RecordPress;
      object->OnMouseRelease = RecordRelease;
      object->OnMouseMovePress = RecordDrag;
      object->OnMouseMove = RecordMove;
    }
    form->Redraw();
  }
  // Deleting the form deletes the boxes under it, so the fixture never deletes the box pointers
  // itself.
  void TearDown() override {
    delete form;
    GuiRootTest::TearDown();
  }
  Lines Calls() { return CallRecorder::Get().Lines(); }

  TZeltaGUIForm* form = nullptr;
  TZeltaGUIBox* button = nullptr;
  TZeltaGUIBox* label = nullptr;
  TZeltaGUIBox* list = nullptr;
  TZeltaGUIBox* cell = nullptr;
};

TEST_F(MouseDispatch, PressOnALabelReachesItsButtonAndTheReleaseFollowsThePress) {
  // Arguments are the event, the client x and y, the screen x and y, then the wheel's x and y
  // deltas; 200,50 lies over the label, so the button takes the press.
  form->GenerateMouseEvent(gmePress, 200, 50, 1200, 650, 0, 0);
  // Drags go to the pressed object wherever the pointer is (200,250 is over the list); the
  // expected LastEvent is 1 on the first drag after the press and 3 on the next.
  form->GenerateMouseEvent(gmeDrag, 200, 250, 1200, 850, 0, 0);
  form->GenerateMouseEvent(gmeDrag, 210, 260, 1210, 860, 0, 0);
  // Released over the list: the release still goes to the button.
  form->GenerateMouseEvent(gmeRelease, 210, 260, 1210, 860, 0, 0);
  EXPECT_EQ(Calls(), (Lines{"press button 200,50", "drag button last=1", "drag button last=3", "release button 210,260"}));
  // The release clears ObjectPressed, while the press's screen position stays in MouseParam.
  EXPECT_EQ(form->ObjectPressed, nullptr);
  EXPECT_EQ(form->MouseParam.PressScreenX, 1200);
  EXPECT_EQ(form->MouseParam.PressScreenY, 650);
}

TEST_F(MouseDispatch, ReleaseAndDragWithoutAPressGoNowhere) {
  // With no object pressed, neither a drag nor a release finds a handler.
  form->GenerateMouseEvent(gmeDrag, 200, 50, 0, 0, 0, 0);
  form->GenerateMouseEvent(gmeRelease, 200, 50, 0, 0, 0, 0);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(MouseDispatch, DeepestObjectUnderThePointerGetsThePress) {
  // 10,120 lies in the cell (y 100..150) inside the list, and the deepest object under the point
  // wins.
  form->GenerateMouseEvent(gmePress, 10, 120, 0, 0, 0, 0);
  form->GenerateMouseEvent(gmeRelease, 10, 120, 0, 0, 0, 0);
  EXPECT_EQ(Calls(), (Lines{"press list.cell 10,120", "release list.cell 10,120"}));
}

TEST_F(MouseDispatch, EdgesBelongToTheObjectAndTheFormsBottomEdgeToTheForm) {
  // The cell spans 100..150: its bottom edge is inside; the form's own bottom edge reaches the list.
  form->GenerateMouseEvent(gmePress, 400, 150, 0, 0, 0, 0);
  form->GenerateMouseEvent(gmeRelease, 400, 150, 0, 0, 0, 0);
  // 0,300 is on the form's bottom edge, below the cell, so it goes to the list that fills that
  // area.
  form->GenerateMouseEvent(gmePress, 0, 300, 0, 0, 0, 0);
  EXPECT_EQ(Calls(), (Lines{"press list.cell 400,150", "release list.cell 400,150", "press list 0,300"}));
}

TEST_F(MouseDispatch, EarlierOfTwoOverlappingSiblingsWins) {
  // A free box of 100 x 100 lying over the button strip's left part, listed after the button.
  TZeltaGUIBox* over = NewBox(form, "over", gtlNone, 100, 100);
  over->OnMousePress = RecordPress;
  form->Redraw();
  // "over" lies on the button strip and comes later in the list: the button keeps the press.
  form->GenerateMouseEvent(gmePress, 50, 50, 0, 0, 0, 0);
  EXPECT_EQ(Calls(), (Lines{"press button 50,50"}));
}

TEST_F(MouseDispatch, HiddenAndDisabledObjectsAreLookedThrough) {
  // Each change on its own sends the press on to the list behind the cell.
  cell->Visible = false;
  form->GenerateMouseEvent(gmePress, 10, 120, 0, 0, 0, 0);
  cell->Visible = true;
  cell->Enabled = false;
  form->GenerateMouseEvent(gmePress, 10, 120, 0, 0, 0, 0);
  EXPECT_EQ(Calls(), (Lines{"press list 10,120", "press list 10,120"}));
}

TEST_F(MouseDispatch, MovingToASiblingLeavesOneAndEntersTheOtherBeforeTheMove) {
  button->OnMouseMoveEntry = RecordEntry;
  button->OnMouseMoveLeave = RecordLeave;
  list->OnMouseMoveEntry = RecordEntry;
  list->OnMouseMoveLeave = RecordLeave;
  // 10,10 and 20,10 are both over the button (through the label), so only the first move enters
  // it; 10,200 is in the list below the cell.
  form->GenerateMouseEvent(gmeMove, 10, 10, 0, 0, 0, 0);
  form->GenerateMouseEvent(gmeMove, 20, 10, 0, 0, 0, 0);
  form->GenerateMouseEvent(gmeMove, 10, 200, 0, 0, 0, 0);
  // Children are visited from the last to the first: the list's entry comes before the button's leave.
  EXPECT_EQ(Calls(), (Lines{"entry button event=4", "move button", "move button", "entry list event=4", "leave button event=5",
                            "move list"}));
  // MouseEntered records which sibling holds the pointer after the leave and entry have been sent.
  EXPECT_TRUE(list->MouseEntered);
  EXPECT_FALSE(button->MouseEntered);
}

TEST_F(MouseDispatch, LeaveReachesMarksDeepInTheTree) {
  cell->OnMouseMoveEntry = RecordEntry;
  cell->OnMouseMoveLeave = RecordLeave;
  // The button has no entry handler in this case, so only its move is recorded after the cell's
  // leave.
  form->GenerateMouseEvent(gmeMove, 10, 120, 0, 0, 0, 0);
  form->GenerateMouseEvent(gmeMove, 10, 10, 0, 0, 0, 0);
  EXPECT_EQ(Calls(), (Lines{"entry list.cell event=4", "move list.cell", "leave list.cell event=5", "move button"}));
}

TEST_F(MouseDispatch, WheelReachesTheNearestScrollingContainer) {
  list->OnMouseOnScroll = RecordWheel;
  // 10,120 is over the cell, which has no wheel handler; the step goes on to the list, which has
  // one.
  form->GenerateMouseEvent(gmeWheel, 10, 120, 0, 0, 0, -1);
  // Over the label (not mouse-enabled) of a button without a wheel handler: nothing.
  form->GenerateMouseEvent(gmeWheel, 10, 10, 0, 0, 1, 0);
  EXPECT_EQ(Calls(), (Lines{"wheel list 0,-1"}));
}

TEST_F(MouseDispatch, MoveShowsThePointerShapeOfTheObject) {
  cell->Cursor = gcrPointingHand;
  form->GenerateMouseEvent(gmeMove, 10, 120, 0, 0, 0, 0);
  // CursorShow follows the object under the pointer; the button keeps gcrDefault, so moving onto
  // it resets the shape.
  EXPECT_EQ(DefaultZeltaGUI->CursorShow.load(), gcrPointingHand);
  form->GenerateMouseEvent(gmeMove, 10, 10, 0, 0, 0, 0);
  EXPECT_EQ(DefaultZeltaGUI->CursorShow.load(), gcrDefault);
}

TEST_F(MouseDispatch, NothingIsDispatchedWhileTheFormIsNotShownOrForUnknownEvents) {
  // Code 7 is not one of the handled mouse events and is dropped; afterwards a form not in
  // execution drops a real press too.
  form->GenerateMouseEvent(7, 10, 120, 0, 0, 0, 0);
  form->FormInExecute = false;
  form->GenerateMouseEvent(gmePress, 10, 120, 0, 0, 0, 0);
  EXPECT_TRUE(Calls().empty());
  // The form's event flag is expected to be clear once the calls return.
  EXPECT_FALSE(form->FormInExecuteEvents.load());
}

TEST_F(MouseDispatch, KeysAreOfferedFromTheLastChildUntilOneTakesThem) {
  // The handlers are captureless lambdas turned into function pointers, so the state they share
  // must be static; it is reset because a static outlives a single run.
  static int seen = 0;
  seen = 0;
  list->OnKeyDown = [](TZeltaGUIObject*, TZeltaGUIKeyParam*) {
    seen |= 1;
    return false;
  };
  // The button zeroes KeyCode and returns true, which ends the offer; the list, created later, is
  // offered first and declines, so seen ends with both bits set, 1 | 2 = 3.
  button->OnKeyDown = [](TZeltaGUIObject*, TZeltaGUIKeyParam* key) {
    seen |= 2;
    key->KeyCode = 0;
    return true;
  };
  TZeltaGUIKeyParam key{65};
  EXPECT_TRUE(form->GenerateKeyboardEvent(true, &key));
  EXPECT_EQ(seen, 3);
  // Without a key parameter nothing is offered and the call returns false.
  EXPECT_FALSE(form->GenerateKeyboardEvent(true, nullptr));
}

// The title bar's drag, through the routine the header uses: the first drag after the press notes
// the window's place, each later one moves it by the pointer's travel since the press.
TEST_F(MouseDispatch, DragRoutineMovesTheFormByThePointersTravel) {
  // Static for the same reason as above: the drag handler cannot capture.
  static int32_t dragTop = 0, dragLeft = 0;
  button->OnMouseMovePress = [](TZeltaGUIObject* object, TZeltaGUIMouseParam* mouse) {
    TZeltaGUIForm_DragWindow(static_cast<TZeltaGUIObjectVisual*>(object)->ParentForm, mouse, &dragTop, &dragLeft);
  };
  form->Left = 100;
  form->Top = 80;
  LogCapture log;
  // The press notes the screen point 150,100; the first drag only records the form's place,
  // 100,80, so it stays put.
  form->GenerateMouseEvent(gmePress, 50, 20, 150, 100, 0, 0);
  form->GenerateMouseEvent(gmeDrag, 51, 21, 151, 101, 0, 0);
  EXPECT_EQ(form->Left, 100);
  EXPECT_EQ(form->Top, 80);
  // Travel since the press is 210-150 = 60 and 140-100 = 40, giving Left 100+60 = 160 and Top
  // 80+40 = 120.
  form->GenerateMouseEvent(gmeDrag, 51, 21, 210, 140, 0, 0);
  EXPECT_EQ(form->Left, 160);
  EXPECT_EQ(form->Top, 120);
  // Travel is measured from the press, not from the last drag: 140-150 = -10 and 90-100 = -10 give
  // 90,70.
  form->GenerateMouseEvent(gmeDrag, 51, 21, 140, 90, 0, 0);
  EXPECT_EQ(form->Left, 90);
  EXPECT_EQ(form->Top, 70);
  // Without a window the move is only logged.
  EXPECT_TRUE(log.Has("Solicitou PaintPosition sem hWindow")) << log.Text();
}

TEST(MouseDragRoutine, MissingArgumentsAreLoggedAndIgnored) {
  LogCapture log;
  int32_t top = 0, left = 0;
  TZeltaGUIMouseParam mouse{};
  // A null form is rejected with a log line before anything is read from the other arguments.
  TZeltaGUIForm_DragWindow(nullptr, &mouse, &top, &left);
  EXPECT_TRUE(log.Has("Parametro invalido, ParentForm=")) << log.Text();
}
