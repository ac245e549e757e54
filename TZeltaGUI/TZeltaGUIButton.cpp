// Buttons: the theme's button style, the picture and text children, the hover pictures.
#include "TZeltaGUIButton.h"

#include "TZeltaDebug.h"
#include "TZeltaGUI.h"
#include "TZeltaGUIForm.h"
#include "TZeltaResource.h"

// All picture pointers start null, so no picture shows until SetGroup chooses one and a Redraw
// loads it.
TZeltaGUIButton::TZeltaGUIButton(TZeltaGUIObjectVisual* parent)
    : TZeltaGUIObjectVisual(parent),
      imgToPaintLast(nullptr),
      imgToPaint(nullptr),
      imgNormal(nullptr),
      imgOver(nullptr),
      btnImg(nullptr),
      lInfoButton(nullptr) {
  ZLOG(ZLVL_TRACE_GUI, "<%s>\n", __func__);
  TypeClass = GTC_ZeltaGUIButton;
  DebugMarkName = "GTC_ZeltaGUIButton";
  MouseEnabled = true;
  Cursor = gcrPointingHand;
  if (DefaultZeltaGUI) {
    Fill = DefaultZeltaGUI->StyleButton.Fill;
    Border = DefaultZeltaGUI->StyleButton.Border;
    GUIFont = DefaultZeltaGUI->StyleButton.Font;
  }
  // Both children share the content alignment with the mouse turned off. The picture follows the
  // button's colour and the label the button's font.
  btnImg = new TZeltaGUIImage(this);
  btnImg->DebugMarkName = "TZeltaGUIButton.btnImg";
  btnImg->Align = gtlContent;
  btnImg->MouseEnabled = false;
  btnImg->ParentColor = true;
  lInfoButton = new TZeltaGUILabel(this);
  lInfoButton->DebugMarkName = "TZeltaGUIButton.lInfoButton";
  lInfoButton->Align = gtlContent;
  lInfoButton->MouseEnabled = false;
  lInfoButton->ParentFont = true;
  ZLOG(ZLVL_TRACE_GUI, "</%s>\n", __func__);
}

TZeltaGUIButton::~TZeltaGUIButton() = default;

// The text lives in the label child, so this returns false only when that child is missing.
bool TZeltaGUIButton::SetText(const char* NewText) {
  if (!lInfoButton) return false;
  lInfoButton->SetText(NewText);
  return true;
}

bool TZeltaGUIButton::SetGroup(const char* GroupName) {
  // Clearing imgToPaintLast as well makes the next visible Redraw load the normal picture, even if
  // the same resource was loaded before.
  imgToPaintLast = imgToPaint = imgNormal = imgOver = nullptr;
  if (!GroupName) return false;
  imgNormal = TZeltaResource::GetFile(GroupName, "Normal");
  imgOver = TZeltaResource::GetFile(GroupName, "Over");
  imgToPaint = imgNormal;
  // Hover switching is set only when both pictures were found. With one or none the handlers are
  // removed, and the picture never changes on hover.
  const bool hover = imgNormal && imgOver;
  OnMouseMoveEntry = hover ? TZeltaGUIButton_OnMouseMoveHover : nullptr;
  OnMouseMoveLeave = hover ? TZeltaGUIButton_OnMouseMoveHover : nullptr;
  return true;
}

void TZeltaGUIButton::Redraw() {
  ZLOG(ZLVL_TRACE_GUI,
       "<%s this=[%p] TypeClass=[%d] DebugMarkName=[%s] imgToPaintLast=[%p] imgToPaint=[%p]>\n", __func__,
       static_cast<void*>(this), static_cast<int>(TypeClass), DebugMarkName ? DebugMarkName : "",
       static_cast<const void*>(imgToPaintLast), static_cast<const void*>(imgToPaint));
  // The PNG is loaded only when the choice differs from the last one handled, so repeated redraws
  // do not reload it.
  if (btnImg && CheckObjectIsVisible() && imgToPaint != imgToPaintLast) {
    imgToPaintLast = imgToPaint;
    if (imgToPaint) btnImg->LoadFromResourceFile(imgToPaint, ZIT_PNG);
  }
  TZeltaGUIObjectVisual::Redraw();
}

void TZeltaGUIButton_OnMouseMoveHover(TZeltaGUIObject* ZeltaGUIObject, TZeltaGUIMouseParam* MouseParam) {
  ZLOG(ZLVL_TRACE_GUI, "<%s ZeltaGUIObject=[%p] GUIButton=[%p]>\n", __func__, static_cast<void*>(ZeltaGUIObject),
       static_cast<void*>(ZeltaGUIObject));
  TZeltaGUIButton* button = ZeltaGUIObject && ZeltaGUIObject->TypeClass == GTC_ZeltaGUIButton
                                ? static_cast<TZeltaGUIButton*>(ZeltaGUIObject)
                                : nullptr;
  if (!button) {
    ZLOG(ZLVL_ERROR, "GUIButton=[%p] nao foi definida\n", static_cast<void*>(button));
    return;
  }
  // One handler serves entry and leave: only a gmeEntry event picks the Over picture, while a
  // leave or a null MouseParam restores Normal.
  const bool entry = MouseParam && MouseParam->Event == gmeEntry;
  button->imgToPaint = entry ? button->imgOver : button->imgNormal;
  TZeltaGUIUpdateScope repaint(button);
}
