// Visible objects of a form, as listed beside its frames.
#include "TZeltaGUIFormObjects.h"

#include "TZeltaGUIFormPlatform.h"
#include "TZeltaScreenshot.h"

namespace {

void AddObject(TZeltaGUIObjectVisual* object, std::string* out) {
  if (!object->CheckObjectIsVisible()) return;
  // A form's Left and Top place its window on the screen; inside the window it starts at 0, 0.
  bool isForm = object->TypeClass == GTC_ZeltaGUIForm;
  *out += "object\t" + TZeltaScreenshot_Escape(object->DebugMarkName) + "\t" + std::to_string(isForm ? 0 : object->Left) +
          "\t" + std::to_string(isForm ? 0 : object->Top) + "\t" + std::to_string(object->Width) + "\t" +
          std::to_string(object->Height) + "\t" + TZeltaScreenshot_Escape(object->GetTextShown()) + "\n";
  for (uint64_t i = 0; i < object->ListObject->Count(); ++i) {
    TZeltaGUIObjectVisual* child = object->ListObject->GetVisual(i);
    if (child && child->AutoPaint) AddObject(child, out);
  }
}

}  // namespace

std::string TZeltaGUIForm_ObjectsList(TZeltaGUIFormPlatform* form, const TZeltaWindowRect& window) {
  std::string out;
  if (!form) return out;
  out += "window\t" + std::to_string(window.Left) + "\t" + std::to_string(window.Top) + "\t" +
         std::to_string(window.Width) + "\t" + std::to_string(window.Height) + "\n";
  out += "form\t" + TZeltaScreenshot_Escape(form->DebugMarkName) + "\t" + std::to_string(form->Left) + "\t" +
         std::to_string(form->Top) + "\n";
  AddObject(form, &out);
  return out;
}
