// Root of the object tree: TZeltaGUIObject (fields every node carries, parent and child list) and
// TZeltaGUIListObject (the owned children in creation order, which is layout and paint order).
// A parent owns its children: deleting an object deletes its subtree.
#pragma once

#include <cstdint>

#include "TZeltaGUITypes.h"
#include "TZeltaList.h"
#include "TZeltaThread.h"

class TZeltaGUIObject;
class TZeltaGUIObjectVisual;
class TZeltaGUIForm;

class TZeltaGUIListObject {
 public:
  // owner: the object whose children this list holds.
  explicit TZeltaGUIListObject(TZeltaGUIObject* owner);
  // Deletes every child, from the last to the first.
  ~TZeltaGUIListObject();
  TZeltaGUIListObject(const TZeltaGUIListObject&) = delete;
  TZeltaGUIListObject& operator=(const TZeltaGUIListObject&) = delete;

  bool AddObject(TZeltaGUIObject* ZeltaGUIObject);
  // False, touching nothing, for an object that is not in this list. Otherwise the object leaves
  // the list and, unless RemoveOnlyList, is destroyed.
  bool DeleteObject(TZeltaGUIObject* ZeltaGUIObject, bool RemoveOnlyList);
  bool DeleteAllObjects();
  TZeltaGUIObject* GetItem(uint64_t index);
  // The child as a visual object; null for a plain object or an index out of range.
  TZeltaGUIObjectVisual* GetVisual(uint64_t index);
  int32_t IndexOf(const TZeltaGUIObject* ZeltaGUIObject);
  uint64_t Count() const { return Items.Count(); }

 private:
  TZeltaList Items;
  TZeltaGUIObject* Owner;
};

class TZeltaGUIObject {
 public:
  explicit TZeltaGUIObject(TZeltaGUIObjectVisual* parent);
  virtual ~TZeltaGUIObject();
  TZeltaGUIObject(const TZeltaGUIObject&) = delete;
  TZeltaGUIObject& operator=(const TZeltaGUIObject&) = delete;

  // Moves the object into NewParent's child list; nothing when it is the current parent.
  virtual void ChangeParent(TZeltaGUIObjectVisual* NewParent);
  // Asks the object's own thread to stop without waiting (the caller may hold the form's draw
  // lock); an animated object also ends its frame loop.
  virtual void StopThreadObjectExecute();
  // Waits until the object's own thread has ended and reaps it (no form lock held by the caller).
  virtual void WaitThreadObjectExecute();

  static const char* GetTypeClassText(TZeltaGUIObjectTypeClass typeClass);
  static const char* GetAlignLayoutText(TZeltaGUIAlignLayout align);
  // Sets the layout-trace flag of the toolkit root.
  static void EnableDebugVisual();

  // Visible, its form shown and every ancestor visible; stored in IsVisible.
  bool CheckObjectIsVisible();

  TZeltaGUIListObject* ListObject;
  const char* DebugMarkName;
  TZeltaThread ThreadObjectExecute;
  TZeltaGUIFont GUIFont;
  TZeltaGUIFill Fill;
  TZeltaGUIBorder Border;
  bool ParentFont;
  bool ParentColor;
  TZeltaGUIForm* ParentForm;
  TZeltaGUIObjectVisual* Parent;
  bool IsVisual;
  bool IsObjectScrool;
  bool Visible;
  bool IsVisible;
  bool MouseEnabled;
  bool Enabled;
  TZeltaGUICursor Cursor;
  TZeltaGUIAlignLayout Align;
  int32_t Top;
  int32_t Left;
  int32_t Width;
  int32_t Height;
  int32_t InnerLeft;
  int32_t InnerTop;
  TZeltaGUIObjectTypeClass TypeClass;
  uint32_t TypeClassPlatform;

 protected:
  friend class TZeltaGUIListObject;
  // The object whose child list holds this one. It differs from Parent when a group box or a
  // parent's ParentPlatform supplied the container.
  TZeltaGUIObject* ListOwner;
};
