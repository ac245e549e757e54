// The object tree's root class and child list: construction into a parent, moving between
// parents, visibility, class and alignment names, and deletion of subtrees.
#include "TZeltaGUIObject.h"

#include "TZeltaDebug.h"
#include "TZeltaGUI.h"
#include "TZeltaGUIForm.h"
#include "TZeltaGUIObjectVisual.h"

namespace {

// This is the limit on the ancestor walk in CheckObjectIsVisible.
const int kMaxTreeDepth = 4096;

}  // namespace

// ---------------------------------------------------------------------------------------------
// TZeltaGUIListObject

TZeltaGUIListObject::TZeltaGUIListObject(TZeltaGUIObject* owner) : Owner(owner) {}

TZeltaGUIListObject::~TZeltaGUIListObject() { DeleteAllObjects(); }

// The object is appended at the end, which makes it last in layout and paint order. AddObject does
// not set ListOwner; ChangeParent does that.
bool TZeltaGUIListObject::AddObject(TZeltaGUIObject* ZeltaGUIObject) {
  if (!ZeltaGUIObject) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, ZeltaGUIObject=[%p]\n", static_cast<void*>(ZeltaGUIObject));
    return false;
  }
  if (!Items.Add(ZeltaGUIObject)) {
    ZLOG(ZLVL_ERROR, "Falha na ZeltaList.Add(ZeltaGUIObject) ZeltaGUIObject=[%p] DebugMarkName=[%s]\n",
         static_cast<void*>(ZeltaGUIObject), ZeltaGUIObject->DebugMarkName ? ZeltaGUIObject->DebugMarkName : "");
    return false;
  }
  return true;
}

bool TZeltaGUIListObject::DeleteObject(TZeltaGUIObject* ZeltaGUIObject, bool RemoveOnlyList) {
  if (!ZeltaGUIObject) {
    ZLOG(ZLVL_ERROR, "Parametro invalido, ZeltaGUIObject=[%p]\n", static_cast<void*>(ZeltaGUIObject));
    return false;
  }
  // An object this list does not hold is not ours to destroy.
  if (Items.IndexOf(ZeltaGUIObject) < 0) return false;
  bool removed = Items.Delete(static_cast<void*>(ZeltaGUIObject));
  // ListOwner is cleared before the delete below, so the object's destructor finds no list to
  // leave.
  if (ZeltaGUIObject->ListOwner == Owner) ZeltaGUIObject->ListOwner = nullptr;
  if (RemoveOnlyList) return removed;
  // Only the classes listed here are destroyed. An object with an unknown TypeClass is logged and
  // left out of the list, but it is not destroyed. The return value reports only the removal from
  // the list.
  switch (ZeltaGUIObject->TypeClass) {
    case GTC_ZeltaGUIObject:
    case GTC_ZeltaGUIObjectLayout:
    case GTC_ZeltaGUIObjectVisual:
    case GTC_ZeltaGUIObjectMoving:
    case GTC_ZeltaGUIForm:
    case GTC_ZeltaGUIBox:
    case GTC_ZeltaGUILabel:
    case GTC_ZeltaGUIImage:
    case GTC_ZeltaGUIScrool:
    case GTC_ZeltaGUIScroolBar:
    case GTC_ZeltaGUIFormHeader:
    case GTC_ZeltaGUIButton:
    case GTC_ZeltaGUIProgressBar:
    case GTC_ZeltaGUIWaitAnimation:
    case GTC_ZeltaGUITabControl:
    case GTC_ZeltaGUITabItem:
    case GTC_ZeltaGUIGrid:
    case GTC_ZeltaGUIGridColum:
    case GTC_ZeltaGUIGridCell:
    case GTC_ZeltaGUIMenuBar:
    case GTC_ZeltaGUIMenuItem:
    case GTC_ZeltaGUISplitter:
      // Every class has a virtual destructor: the whole object goes, whatever its class.
      delete ZeltaGUIObject;
      break;
    default:
      ZLOG(ZLVL_ERROR, "ZeltaGUIObject->TypeClass=[%d] não reconhecida\n", static_cast<int>(ZeltaGUIObject->TypeClass));
      break;
  }
  return removed;
}

// Children are deleted from last to first. The first failure stops the loop and returns false,
// leaving the remaining children in place.
bool TZeltaGUIListObject::DeleteAllObjects() {
  while (Items.Count() > 0) {
    TZeltaGUIObject* last = static_cast<TZeltaGUIObject*>(Items.GetItem(Items.Count() - 1));
    if (!DeleteObject(last, false)) return false;
  }
  return true;
}

TZeltaGUIObject* TZeltaGUIListObject::GetItem(uint64_t index) {
  return static_cast<TZeltaGUIObject*>(Items.GetItem(index));
}

TZeltaGUIObjectVisual* TZeltaGUIListObject::GetVisual(uint64_t index) {
  TZeltaGUIObject* item = GetItem(index);
  return item && item->IsVisual ? static_cast<TZeltaGUIObjectVisual*>(item) : nullptr;
}

int32_t TZeltaGUIListObject::IndexOf(const TZeltaGUIObject* ZeltaGUIObject) { return Items.IndexOf(ZeltaGUIObject); }

// ---------------------------------------------------------------------------------------------
// TZeltaGUIObject

TZeltaGUIObject::TZeltaGUIObject(TZeltaGUIObjectVisual* parent)
    : ListObject(new TZeltaGUIListObject(this)),
      DebugMarkName(GetTypeClassText(GTC_ZeltaGUIObject)),
      GUIFont(),
      Fill(),
      Border(),
      ParentFont(false),
      ParentColor(false),
      ParentForm(nullptr),
      Parent(nullptr),
      IsVisual(false),
      IsObjectScrool(false),
      Visible(true),
      IsVisible(false),
      MouseEnabled(true),
      Enabled(true),
      Cursor(0),
      Align(gtlNone),
      Top(0),
      Left(0),
      Width(0),
      Height(0),
      InnerLeft(0),
      InnerTop(0),
      TypeClass(GTC_ZeltaGUIObject),
      TypeClassPlatform(0),
      ListOwner(nullptr) {
  // The font comes from the toolkit root; without a root, the error is logged and the font stays
  // value-initialized.
  if (DefaultZeltaGUI) {
    GUIFont = DefaultZeltaGUI->StyleFont;
  } else {
    ZLOG(ZLVL_ERROR, "Falha critica, DefaultZeltaGUI não foi criada\n");
  }
  Border.Size = 1;
  // Parent is still null at this point, so a non-null parent is always taken; a null parent
  // returns at once and leaves the object unlisted.
  TZeltaGUIObject::ChangeParent(parent);
}

// The flags are switched off first. The object then leaves its parent's list, and deleting its own
// list deletes its whole subtree.
TZeltaGUIObject::~TZeltaGUIObject() {
  Visible = false;
  MouseEnabled = false;
  Enabled = false;
  // An object deleted directly (not through its parent's list) must not stay listed there.
  if (ListOwner && ListOwner->ListObject) ListOwner->ListObject->DeleteObject(this, true);
  ListOwner = nullptr;
  delete ListObject;
  ListObject = nullptr;
}

// The object joins the new list before leaving the old one. If joining fails, Parent is still set
// but ListOwner is null. When ListOwner already equals the new parent, the lists are left
// untouched.
void TZeltaGUIObject::ChangeParent(TZeltaGUIObjectVisual* NewParent) {
  if (NewParent == Parent) return;
  TZeltaGUIObject* newOwner = NewParent;
  TZeltaGUIObject* oldOwner = ListOwner;
  Parent = NewParent;
  ParentForm = NewParent ? NewParent->ParentForm : nullptr;
  if (newOwner != oldOwner) {
    if (NewParent && NewParent->ListObject && NewParent->ListObject->AddObject(this)) ListOwner = NewParent;
    else ListOwner = nullptr;
    if (oldOwner && oldOwner->ListObject) oldOwner->ListObject->DeleteObject(this, true);
  }
}

// Only asks: the callers hold the form's draw lock, which the thread may be waiting for.
void TZeltaGUIObject::StopThreadObjectExecute() { ThreadObjectExecute.RequestStop(); }

// This blocks until the thread ends, so it must not be called while holding a lock that the thread
// waits on.
void TZeltaGUIObject::WaitThreadObjectExecute() { ThreadObjectExecute.Join(); }

// Any value outside the known classes gives "Unknow".
const char* TZeltaGUIObject::GetTypeClassText(TZeltaGUIObjectTypeClass typeClass) {
  switch (typeClass) {
    case GTC_ZeltaGUIObject: return "GTC_ZeltaGUIObject";
    case GTC_ZeltaGUIObjectLayout: return "GTC_ZeltaGUIObjectLayout";
    case GTC_ZeltaGUIObjectVisual: return "GTC_ZeltaGUIObjectVisual";
    case GTC_ZeltaGUIObjectMoving: return "GTC_ZeltaGUIObjectMoving";
    case GTC_ZeltaGUIForm: return "GTC_ZeltaGUIForm";
    case GTC_ZeltaGUIBox: return "GTC_ZeltaGUIBox";
    case GTC_ZeltaGUILabel: return "GTC_ZeltaGUILabel";
    case GTC_ZeltaGUIImage: return "GTC_ZeltaGUIImage";
    case GTC_ZeltaGUIScrool: return "GTC_ZeltaGUIScrool";
    case GTC_ZeltaGUIScroolBar: return "GTC_ZeltaGUIScroolBar";
    case GTC_ZeltaGUIFormHeader: return "GTC_ZeltaGUIFormHeader";
    case GTC_ZeltaGUIButton: return "GTC_ZeltaGUIButton";
    case GTC_ZeltaGUIProgressBar: return "GTC_ZeltaGUIProgressBar";
    case GTC_ZeltaGUIWaitAnimation: return "GTC_ZeltaGUIWaitAnimation";
    case GTC_ZeltaGUITabControl: return "GTC_ZeltaGUITabControl";
    case GTC_ZeltaGUITabItem: return "GTC_ZeltaGUITabItem";
    case GTC_ZeltaGUIGrid: return "GTC_ZeltaGUIGrid";
    case GTC_ZeltaGUIGridColum: return "GTC_ZeltaGUIGridColum";
    case GTC_ZeltaGUIGridCell: return "GTC_ZeltaGUIGridCell";
    case GTC_ZeltaGUIMenuBar: return "GTC_ZeltaGUIMenuBar";
    case GTC_ZeltaGUIMenuItem: return "GTC_ZeltaGUIMenuItem";
    case GTC_ZeltaGUISplitter: return "GTC_ZeltaGUISplitter";
    default: return "Unknow";
  }
}

const char* TZeltaGUIObject::GetAlignLayoutText(TZeltaGUIAlignLayout align) {
  static const char* const kTexts[] = {"gtlNone",   "gtlTop",     "gtlLeft",     "gtlRight",
                                       "gtlBottom", "gtlClient",  "gtlCenter",   "gtlContent",
                                       "gtlRightTop", "gtlRightBottom", "gtlLeftBottom", "gtlLeftTop"};
  // The alignment value is used as an index into the table; any value past its end gives "Unknow".
  return align < sizeof(kTexts) / sizeof(kTexts[0]) ? kTexts[align] : "Unknow";
}

void TZeltaGUIObject::EnableDebugVisual() {
  if (DefaultZeltaGUI) DefaultZeltaGUI->DebugVisual = true;
}

// The object counts as visible only when it is itself visible, has a form that is executing, and
// every ancestor up the Parent chain is visible; for example a hidden grid makes its columns and
// cells report false.
bool TZeltaGUIObject::CheckObjectIsVisible() {
  bool visible = Visible && ParentForm && ParentForm->FormInExecute.load();
  // The walk ends at the form, which has no parent, or at an object that is its own parent; the
  // depth bound keeps a mistaken cycle from hanging the caller.
  int depth = 0;
  for (TZeltaGUIObject* at = this; visible && at->Parent && at->Parent != at && depth < kMaxTreeDepth;
       at = at->Parent, ++depth)
    visible = at->Parent->Visible;
  IsVisible = visible;
  return visible;
}
