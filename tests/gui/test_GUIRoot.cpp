// The toolkit root: start and stop, the theme copied into new objects, the pointer shape and the
// application icon.
#include <gtest/gtest.h>

#include <thread>

#include "GuiTestSupport.h"
#include "LogCapture.h"
#include "TZeltaGUIPlatform.h"

// Starting while a root exists keeps that root; a second stop finds none and leaves the pointer
// null.
TEST(GuiRootStart, SecondStartKeepsTheRootAndStopClearsIt) {
  TZeltaGUI_Start();
  TZeltaGUI* first = DefaultZeltaGUI;
  ASSERT_NE(first, nullptr);
  TZeltaGUI_Start();
  EXPECT_EQ(DefaultZeltaGUI, first);
  TZeltaGUI_Stop();
  EXPECT_EQ(DefaultZeltaGUI, nullptr);
  TZeltaGUI_Stop();
  EXPECT_EQ(DefaultZeltaGUI, nullptr);
}

TEST(GuiRootStart, StartOpensNoDisplay) {
  // No hooks means the window layer was never reached.
  TZeltaGUI_Start();
  EXPECT_EQ(TZeltaGUIPlatform::WindowHooks(), nullptr);
  TZeltaGUI_Stop();
}

TEST(GuiRootStart, ObjectWithoutRootLogsAndKeepsAnEmptyFont) {
  // A plain TEST with no fixture: it first checks that no root is left from earlier tests, since
  // it builds an object with none.
  ASSERT_EQ(DefaultZeltaGUI, nullptr);
  LogCapture log;
  TZeltaGUIObject object(nullptr);
  EXPECT_TRUE(log.Has("Falha critica, DefaultZeltaGUI não foi criada")) << log.Text();
  EXPECT_EQ(object.GUIFont.Name, nullptr);
}

using GuiRoot = GuiRootTest;

TEST_F(GuiRoot, NewObjectTakesTheThemeFont) {
  // The constructor copies the theme's font into the object, so these are the theme's default font
  // values.
  TZeltaGUIObjectVisual object(nullptr);
  EXPECT_STREQ(object.GUIFont.Name, "Arial");
  EXPECT_EQ(object.GUIFont.Size, 12u);
  EXPECT_EQ(object.GUIFont.ColorARGB, 0xFFFFFFFFu);
  EXPECT_EQ(object.GUIFont.AlignHorizontal, 0u);
  EXPECT_EQ(object.GUIFont.AlignVertical, 0u);
  EXPECT_EQ(object.GUIFont.LineSpace, 2u);
  EXPECT_EQ(object.GUIFont.CharSpace, 0u);
}

TEST_F(GuiRoot, ThemeEntriesHoldTheirValues) {
  const TZeltaGUI& theme = *DefaultZeltaGUI;
  EXPECT_EQ(theme.StyleForm.Fill.ColorARGB, 0xFFFFFFFFu);
  EXPECT_EQ(theme.StyleForm.Border.Kind, 0u);
  EXPECT_EQ(theme.StyleButton.Fill.ColorARGB, 0xFF0088C3u);
  EXPECT_EQ(theme.StyleButton.Border.Radius, 10);
  EXPECT_EQ(theme.StyleButton.Font.Size, 14u);
  EXPECT_EQ(theme.StyleProgressFont.ColorARGB, 0xFF000000u);
  EXPECT_EQ(theme.StyleGridHeaderFont.Style, 1u);
  EXPECT_EQ(theme.StyleGridHeaderFont.AlignHorizontal, 1u);
  EXPECT_EQ(theme.StyleGridRowSelected.Fill.ColorARGB, 0xFF95CBFFu);
  EXPECT_EQ(theme.StyleGridRowEven.Border.Size, 1u);
}

TEST_F(GuiRoot, NewFormTakesTheFormStyle) {
  // A form is its own ParentForm and ParentPlatform, and it takes its fill from the theme's form
  // style.
  TZeltaGUIForm form(nullptr);
  EXPECT_EQ(form.Fill.Kind, 1u);
  EXPECT_EQ(form.Fill.ColorARGB, 0xFFFFFFFFu);
  EXPECT_EQ(form.TypeClass, GTC_ZeltaGUIForm);
  EXPECT_EQ(form.ParentForm, &form);
  EXPECT_EQ(form.ParentPlatform, &form);
  EXPECT_STREQ(form.DebugMarkName, "GTC_ZeltaGUIForm");
}

TEST_F(GuiRoot, WithoutEmbeddedIconTheIconFailsAndIsLogged) {
  LogCapture log;
  // With no embedded icon resource the call fails, logs the name and index, and leaves
  // ApplicationIcon null.
  EXPECT_FALSE(DefaultZeltaGUI->SetApplicationIcon("ApplicationIcon", 0));
  EXPECT_EQ(DefaultZeltaGUI->ApplicationIcon, nullptr);
  EXPECT_TRUE(log.Has("Falha ao carregar Icone do resource, Name=[ApplicationIcon] Indice=[0]")) << log.Text();
}

TEST_F(GuiRoot, ApplicationNameIsReplacedAndNullIsEmpty) {
  DefaultZeltaGUI->SetApplicationName("Tokora");
  EXPECT_STREQ(DefaultZeltaGUI->ApplicationName.Text(), "Tokora");
  // A null name is stored as empty text, so Text() still gives a string.
  DefaultZeltaGUI->SetApplicationName(nullptr);
  EXPECT_STREQ(DefaultZeltaGUI->ApplicationName.Text(), "");
}

TEST_F(GuiRoot, CursorShapes) {
  TZeltaGUIObjectVisual object(nullptr);
  // The shape starts as gcrArrow.
  EXPECT_EQ(DefaultZeltaGUI->CursorShow.load(), gcrArrow);
  {
    LogCapture log;
    // A null object is refused and logged, and the shape already shown stays.
    EXPECT_FALSE(DefaultZeltaGUI->SetCursor(nullptr, gcrPointingHand));
    EXPECT_TRUE(log.Has("Parametro invalido, ObjectVisual=[")) << log.Text();
    EXPECT_EQ(DefaultZeltaGUI->CursorShow.load(), gcrArrow);
  }
  EXPECT_TRUE(DefaultZeltaGUI->SetCursor(&object, gcrPointingHand));
  EXPECT_EQ(DefaultZeltaGUI->CursorShow.load(), gcrPointingHand);
  {
    // A code without a shape is logged and still stored.
    LogCapture log;
    EXPECT_TRUE(DefaultZeltaGUI->SetCursor(&object, 2));
    EXPECT_TRUE(log.Has("SetCursorShow=[2] nao implementado")) << log.Text();
    EXPECT_EQ(DefaultZeltaGUI->CursorShow.load(), 2u);
  }
  // 0, 1, 4, 7, 8 and 19 have shapes while 2, 3, 5, 6, 9, 18 and 20 do not, which is why code 2
  // above takes the logged path.
  for (TZeltaGUICursor shape : {0u, 1u, 4u, 7u, 8u, 19u}) EXPECT_TRUE(TZeltaGUICursor_IsImplemented(shape)) << shape;
  for (TZeltaGUICursor shape : {2u, 3u, 5u, 6u, 9u, 18u, 20u}) EXPECT_FALSE(TZeltaGUICursor_IsImplemented(shape)) << shape;
}

TEST_F(GuiRoot, CurrentGroupIsPerThread) {
  TZeltaGUIForm* form = NewExecutingForm(100, 100);
  TZeltaGUIBox* group = NewBox(form, "group", gtlClient, 0, 0);
  group->BeginGroup();
  EXPECT_EQ(DefaultZeltaGUI->GetCurrentGroup(), group);
  // Set to group beforehand, so a null afterwards shows that the other thread really read its own
  // empty group.
  TZeltaGUIObjectVisual* seenByOtherThread = group;
  std::thread other([&] { seenByOtherThread = DefaultZeltaGUI->GetCurrentGroup(); });
  other.join();
  EXPECT_EQ(seenByOtherThread, nullptr);
  group->EndGroup();
  EXPECT_EQ(DefaultZeltaGUI->GetCurrentGroup(), nullptr);
  delete form;
}

TEST(GuiRootGroup, GroupLeftOpenUnderAStoppedRootIsNotSeenByTheNext) {
  TZeltaGUI_Start();
  TZeltaGUIObjectVisual stray(nullptr);
  // The group is opened on the first root; the root built after the stop starts with no group for
  // this thread.
  DefaultZeltaGUI->SetCurrentGroup(&stray);
  TZeltaGUI_Stop();
  TZeltaGUI_Start();
  EXPECT_EQ(DefaultZeltaGUI->GetCurrentGroup(), nullptr);
  TZeltaGUI_Stop();
}
