// The object tree: construction into parents and containers, moving between parents, deletion of
// objects and subtrees, visibility, names of classes and alignments, the update bracket.
#include <thread>

#include "GuiTestSupport.h"
#include "LogCapture.h"
#include "TZeltaGUIObjectLayout.h"
#include "TZeltaGUIObjectMoving.h"

using ObjectTree = GuiRootTest;

TEST_F(ObjectTree, ChildrenJoinTheirParentInCreationOrder) {
  TZeltaGUIForm* form = NewExecutingForm(100, 100);
  TZeltaGUIBox* a = NewBox(form, "a", gtlTop, 0, 10);
  TZeltaGUIBox* b = NewBox(form, "b", gtlTop, 0, 10);
  TZeltaGUIBox* inner = NewBox(a, "a.inner", gtlClient, 0, 0);
  ASSERT_EQ(form->ListObject->Count(), 2u);
  EXPECT_EQ(form->ListObject->GetItem(0), a);
  EXPECT_EQ(form->ListObject->GetItem(1), b);
  EXPECT_EQ(a->Parent, form);
  EXPECT_EQ(inner->Parent, a);
  EXPECT_EQ(inner->ParentForm, form);
  // A box is its own ParentPlatform, while ParentForm points at the form at the root of the tree.
  EXPECT_EQ(inner->ParentPlatform, inner);
  // An index past the end of the list gives nullptr rather than an item.
  EXPECT_EQ(form->ListObject->GetVisual(5), nullptr);
  delete form;
}

TEST_F(ObjectTree, ClassesCarryTheirCodesAndNames) {
  TZeltaGUIForm* form = NewExecutingForm(100, 100);
  // Built straight into the form without NewBox, so the values checked are the constructors'
  // defaults; deleting the form frees all three.
  TZeltaGUIObjectLayout* layout = new TZeltaGUIObjectLayout(form);
  TZeltaGUIObjectMoving* moving = new TZeltaGUIObjectMoving(form);
  TZeltaGUIBox* box = new TZeltaGUIBox(form);
  EXPECT_EQ(layout->TypeClass, GTC_ZeltaGUIObjectLayout);
  EXPECT_EQ(layout->Align, gtlTop);
  EXPECT_EQ(layout->Height, 40);
  EXPECT_STREQ(layout->DebugMarkName, "GTC_ZeltaGUIObjectLayout");
  EXPECT_EQ(moving->TypeClass, GTC_ZeltaGUIObjectMoving);
  EXPECT_FALSE(moving->Visible);
  EXPECT_EQ(moving->FrameTimeOutMS, 1000u);
  EXPECT_EQ(box->TypeClass, GTC_ZeltaGUIBox);
  EXPECT_EQ(box->TypeClassPlatform, GTC_ZeltaGUIBox);
  EXPECT_STREQ(box->DebugMarkName, "GTC_ZeltaGUIBox");
  EXPECT_EQ(box->Border.Size, 1u);
  EXPECT_TRUE(box->MouseEnabled);
  EXPECT_TRUE(box->AutoPaint);
  EXPECT_TRUE(box->ScroolVertical);
  delete form;
}

// One row per code; the same number is passed both to the class-name lookup and to the
// alignment-name lookup.
struct NameCase {
  uint32_t Code;
  const char* TypeClassText;
  const char* AlignText;
};

// Lets gtest show a failing row by its code instead of its raw bytes.
void PrintTo(const NameCase& c, std::ostream* out) { *out << "code " << c.Code; }

class ObjectNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(ObjectNames, CodesHaveTheirTexts) {
  EXPECT_STREQ(TZeltaGUIObject::GetTypeClassText(GetParam().Code), GetParam().TypeClassText);
  EXPECT_STREQ(TZeltaGUIObject::GetAlignLayoutText(GetParam().Code), GetParam().AlignText);
}

// 4 and 5 name alignments but no class, 12 is past the last alignment and 113 past the last class;
// the "Code<n>" test names need the codes to be unique.
INSTANTIATE_TEST_SUITE_P(Codes, ObjectNames,
                         ::testing::Values(NameCase{0, "GTC_ZeltaGUIObject", "gtlNone"},
                                           NameCase{1, "GTC_ZeltaGUIObjectLayout", "gtlTop"},
                                           NameCase{3, "GTC_ZeltaGUIObjectMoving", "gtlRight"},
                                           NameCase{4, "Unknow", "gtlBottom"},
                                           NameCase{5, "Unknow", "gtlClient"},
                                           NameCase{11, "Unknow", "gtlLeftTop"},
                                           NameCase{12, "Unknow", "Unknow"},
                                           NameCase{50, "GTC_ZeltaGUIForm", "Unknow"},
                                           NameCase{104, "GTC_ZeltaGUIWaitAnimation", "Unknow"},
                                           NameCase{110, "GTC_ZeltaGUIMenuBar", "Unknow"},
                                           NameCase{112, "GTC_ZeltaGUISplitter", "Unknow"},
                                           NameCase{113, "Unknow", "Unknow"}),
                         [](const ::testing::TestParamInfo<NameCase>& i) {
                           return "Code" + std::to_string(i.param.Code);
                         });

TEST_F(ObjectTree, DeleteObjectRemovingOnlyFromTheListLeavesTheObject) {
  TZeltaGUIForm* form = NewExecutingForm(100, 100);
  TZeltaGUIBox* box = NewBox(form, "box", gtlTop, 0, 10);
  NewBox(box, "box.child", gtlClient, 0, 0);
  // Passing true only unlists the box: it stays alive with its own child, and from here on the
  // caller deletes it.
  EXPECT_TRUE(form->ListObject->DeleteObject(box, true));
  EXPECT_EQ(form->ListObject->Count(), 0u);
  EXPECT_STREQ(box->DebugMarkName, "box");
  EXPECT_EQ(box->ListObject->Count(), 1u);
  // It is no longer the form's to delete.
  EXPECT_FALSE(form->ListObject->DeleteObject(box, false));
  EXPECT_STREQ(box->DebugMarkName, "box");
  delete box;
  delete form;
}

TEST_F(ObjectTree, DeleteObjectOfAStrangerTouchesNothing) {
  TZeltaGUIForm* form = NewExecutingForm(100, 100);
  TZeltaGUIForm* other = NewExecutingForm(100, 100);
  TZeltaGUIBox* foreign = NewBox(other, "foreign", gtlTop, 0, 10);
  // An object from another form and a null pointer are both refused, and the other form's list is
  // left as it was.
  EXPECT_FALSE(form->ListObject->DeleteObject(foreign, false));
  EXPECT_FALSE(form->ListObject->DeleteObject(nullptr, false));
  EXPECT_EQ(other->ListObject->Count(), 1u);
  EXPECT_STREQ(foreign->DebugMarkName, "foreign");
  delete other;
  delete form;
}

TEST_F(ObjectTree, DeletingAnObjectDeletesItsSubtree) {
  TZeltaGUIForm* form = NewExecutingForm(100, 100);
  TZeltaGUIBox* box = NewBox(form, "box", gtlTop, 0, 10);
  // Five children each carrying one grandchild, so the box takes ten descendants with it when
  // deleted.
  for (int i = 0; i < 5; ++i) NewBox(NewBox(box, "child", gtlTop, 0, 1), "grandchild", gtlTop, 0, 1);
  NewBox(form, "sibling", gtlTop, 0, 10);
  EXPECT_TRUE(form->ListObject->DeleteObject(box, false));
  ASSERT_EQ(form->ListObject->Count(), 1u);
  EXPECT_STREQ(form->ListObject->GetItem(0)->DebugMarkName, "sibling");
  // The rest goes with the form (the leak checker of the sanitizer build watches both).
  delete form;
}

TEST_F(ObjectTree, ObjectDeletedDirectlyLeavesItsParentsList) {
  TZeltaGUIForm* form = NewExecutingForm(100, 100);
  TZeltaGUIBox* box = NewBox(form, "box", gtlTop, 0, 10);
  // The destructor unlinks the box from its parent's list, so the form is not left holding a
  // dangling entry.
  delete box;
  EXPECT_EQ(form->ListObject->Count(), 0u);
  delete form;
}

TEST_F(ObjectTree, UnknownClassCodeIsLoggedAndTheObjectOnlyLeavesTheList) {
  TZeltaGUIForm* form = NewExecutingForm(100, 100);
  TZeltaGUIBox* box = NewBox(form, "box", gtlTop, 0, 10);
  // 99 is no known class code: DeleteObject logs it, only unlists the box, and still returns true.
  box->TypeClass = 99;
  LogCapture log;
  EXPECT_TRUE(form->ListObject->DeleteObject(box, false));
  EXPECT_TRUE(log.Has("ZeltaGUIObject->TypeClass=[99] não reconhecida")) << log.Text();
  EXPECT_EQ(form->ListObject->Count(), 0u);
  // The real code is put back before the manual delete, so the box's own teardown sees its class.
  box->TypeClass = GTC_ZeltaGUIBox;
  delete box;
  delete form;
}

TEST_F(ObjectTree, ChangeParentMovesTheObjectWithoutDestroyingIt) {
  TZeltaGUIForm* form = NewExecutingForm(100, 100);
  TZeltaGUIBox* first = NewBox(form, "first", gtlTop, 0, 10);
  TZeltaGUIBox* second = NewBox(form, "second", gtlTop, 0, 10);
  TZeltaGUIBox* child = NewBox(first, "child", gtlClient, 0, 0);
  // The child is listed under the new parent and taken off the old one's list, and it is not
  // destroyed on the way.
  child->ChangeParent(second);
  EXPECT_EQ(first->ListObject->Count(), 0u);
  ASSERT_EQ(second->ListObject->Count(), 1u);
  EXPECT_EQ(second->ListObject->GetItem(0), child);
  EXPECT_EQ(child->Parent, second);
  // Moving it to the parent it has changes nothing.
  child->ChangeParent(second);
  EXPECT_EQ(second->ListObject->Count(), 1u);
  delete form;
}

TEST_F(ObjectTree, GroupBoxTakesNewObjectsWhoseParentHasNoContainer) {
  TZeltaGUIForm* form = NewExecutingForm(100, 100);
  TZeltaGUIBox* group = NewBox(form, "group", gtlClient, 0, 0);
  // A stack object with no parent, and so with no form or container above it.
  TZeltaGUIObjectVisual loose(nullptr);  // no parent: no container of its own
  // While this thread's group is open, a new object whose given parent has no container gets the
  // group box as Parent, yet it is listed under the given parent.
  group->BeginGroup();
  TZeltaGUIBox* member = NewBox(&loose, "member", gtlTop, 0, 10);
  group->EndGroup();
  TZeltaGUIBox* later = NewBox(&loose, "later", gtlTop, 0, 10);
  // Listed under the given parent; laid out in the group box (or nowhere without a form).
  EXPECT_EQ(loose.ListObject->Count(), 2u);
  EXPECT_EQ(member->Parent, group);
  EXPECT_EQ(later->Parent, nullptr);
  // Only boxes open groups.
  TZeltaGUIObjectVisual notABox(form);
  notABox.BeginGroup();
  EXPECT_EQ(DefaultZeltaGUI->GetCurrentGroup(), nullptr);
  // DeleteAllObjects frees member and later; notABox lives on the stack, so it is only unlisted
  // (true) before the form's delete would reach it.
  loose.ListObject->DeleteAllObjects();
  form->ListObject->DeleteObject(&notABox, true);
  delete form;
}

TEST_F(ObjectTree, VisibilityNeedsTheFormShownAndEveryAncestorVisible) {
  TZeltaGUIForm* form = NewExecutingForm(100, 100);
  TZeltaGUIBox* outer = NewBox(form, "outer", gtlClient, 0, 0);
  TZeltaGUIBox* inner = NewBox(outer, "inner", gtlClient, 0, 0);
  // Visible needs the form in execution and every ancestor visible; the failed check also leaves
  // IsVisible false, and an object without a form is never visible.
  EXPECT_TRUE(inner->CheckObjectIsVisible());
  outer->Visible = false;
  EXPECT_FALSE(inner->CheckObjectIsVisible());
  EXPECT_FALSE(inner->IsVisible);
  outer->Visible = true;
  form->FormInExecute = false;
  EXPECT_FALSE(inner->CheckObjectIsVisible());
  TZeltaGUIObjectVisual orphan(nullptr);
  EXPECT_FALSE(orphan.CheckObjectIsVisible());
  delete form;
}

namespace {

// Draw is replaced by counters, so the update bracket can be watched without a display; the
// counters are atomic because Draw may run on the second thread of the lock case.
class CountingForm : public TZeltaGUIForm {
 public:
  CountingForm() : TZeltaGUIForm(nullptr) {}
  void Draw(bool ForceRedraw) override {
    ++Draws;
    if (ForceRedraw) ++ForcedDraws;
  }
  std::atomic<int> Draws{0};
  std::atomic<int> ForcedDraws{0};
};

}  // namespace

TEST_F(ObjectTree, OnlyTheOutermostEndUpdateRedraws) {
  CountingForm form;
  TZeltaGUIBox* box = NewBox(&form, "box", gtlTop, 0, 10);
  form.BeginUpdate();
  // The box's bracket sits inside the form's, so it draws nothing; only the outermost EndUpdate
  // forces a draw and brings the count back to 0.
  box->BeginUpdate();
  box->EndUpdate();
  EXPECT_EQ(form.Draws.load(), 0);
  form.EndUpdate();
  EXPECT_EQ(form.ForcedDraws.load(), 1);
  EXPECT_EQ(form.UpdateCount, 0u);
  // An unbalanced EndUpdate does not wrap the counter round.
  form.EndUpdate();
  EXPECT_EQ(form.UpdateCount, 0u);
  EXPECT_EQ(form.Draws.load(), 1);
}

TEST_F(ObjectTree, UpdateBracketKeepsOtherThreadsOut) {
  CountingForm form;
  form.BeginUpdate();
  std::atomic<bool> otherInside{false};
  std::atomic<pid_t> otherId{0};
  // The other thread records its id for WaitThreadBlocked, then tries to open a bracket while this
  // thread holds one.
  std::thread other([&] {
    otherId = static_cast<pid_t>(syscall(SYS_gettid));
    form.BeginUpdate();
    otherInside = true;
    form.EndUpdate();
  });
  // The other thread blocks in the lock this thread holds.
  ASSERT_TRUE(WaitThreadBlocked(otherId, 20000));
  EXPECT_FALSE(otherInside.load());
  // Closing this bracket frees the lock; the other thread then opens and closes its own, whose
  // EndUpdate forces the second draw.
  form.EndUpdate();
  other.join();
  EXPECT_TRUE(otherInside.load());
  EXPECT_EQ(form.ForcedDraws.load(), 2);
}

// An EndUpdate from a thread that opened no bracket neither closes nor repaints the bracket another
// thread holds: that thread's depth and lock stay its own.
TEST_F(ObjectTree, EndUpdateOfAThreadWithoutABracketLeavesTheHoldersBracket) {
  CountingForm form;
  form.BeginUpdate();
  std::thread stranger([&] {
    LogCapture log;
    // This thread opened no bracket, so the call is logged and changes neither the holder's count
    // nor its drawing.
    form.EndUpdate();
    EXPECT_TRUE(log.Has("EndUpdate sem BeginUpdate")) << log.Text();
  });
  stranger.join();
  EXPECT_EQ(form.UpdateCount, 1u);
  EXPECT_EQ(form.Draws.load(), 0);
  form.EndUpdate();
  EXPECT_EQ(form.UpdateCount, 0u);
  EXPECT_EQ(form.ForcedDraws.load(), 1);
}

TEST_F(ObjectTree, ObjectWithoutContainerIsLoggedAndNeverLaidOut) {
  TZeltaGUIObjectVisual loose(nullptr);
  LogCapture log;
  // The box's parent has no form, so construction logs it, leaves Parent null and the box never
  // visible; DeleteAllObjects frees it.
  TZeltaGUIBox* box = new TZeltaGUIBox(&loose);
  EXPECT_TRUE(log.Has("ParentForm=[(nil)] is null")) << log.Text();
  EXPECT_EQ(box->Parent, nullptr);
  EXPECT_FALSE(box->CheckObjectIsVisible());
  loose.ListObject->DeleteAllObjects();
}
