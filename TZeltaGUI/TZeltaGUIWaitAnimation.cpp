// The busy indicator.
#include "TZeltaGUIWaitAnimation.h"

#include <cstdio>

#include "TZeltaDebug.h"
#include "TZeltaGUIForm.h"
#include "TZeltaGUIImage.h"
#include "TZeltaResource.h"

namespace {

// Resource name of the animation pictures; SetStyle looks it up with the style number as two-digit
// index text, style 3 as "03".
const char* const kImageName = "WaitAnimation";

}  // namespace

TZeltaGUIWaitAnimation::TZeltaGUIWaitAnimation(TZeltaGUIObjectVisual* parent)
    : TZeltaGUIObjectMoving(parent),
      ImageName(kImageName),
      imgBackGround(nullptr),
      AngleStep(18),
      AngleMax(360),
      Angle(0),
      StyleAnimation(0) {
  // With AngleStep 18 and AngleMax 360, a full turn takes 20 frames.
  TypeClass = GTC_ZeltaGUIWaitAnimation;
  DebugMarkName = GetTypeClassText(TypeClass);
  FrameTimeOutMS = 100;
  imgBackGround = new TZeltaGUIImage(this);
  imgBackGround->DebugMarkName = "WaitAnimation.imgBackGround";
  imgBackGround->Align = gtlContent;
  imgBackGround->WrapMode = TWM_Square;
  SetStyle(0);
}

TZeltaGUIWaitAnimation::~TZeltaGUIWaitAnimation() {
  // OnExecute uses this object's own members: the frame thread ends before they go.
  StopFrameThread();
}

// A style is taken only when its picture exists; for a missing one the earlier style and timing
// stay and false is returned, and the picture is loaded only at gmsStart.
bool TZeltaGUIWaitAnimation::SetStyle(uint8_t SetStyleAnimation) {
  ZLOG(ZLVL_TRACE_GUI, "<%s SetStyleAnimation=[%d]>\n", __func__, static_cast<int>(SetStyleAnimation));
  char index[8];
  snprintf(index, sizeof(index), "%02d", static_cast<int>(SetStyleAnimation));
  const TZeltaResourceFile* picture = TZeltaResource::GetFile(kImageName, index);
  if (picture) {
    StyleAnimation = SetStyleAnimation;
    ImageName = kImageName;
    AngleStep = 18;
    AngleMax = 360;
    FrameTimeOutMS = 100;
  }
  ZLOG(ZLVL_TRACE_GUI, "</%s result=[%p]>\n", __func__, static_cast<const void*>(picture));
  return picture != nullptr;
}

bool TZeltaGUIWaitAnimation::OnExecute(TZeltaGUIMoveState State) {
  // Every state runs inside an update bracket, so the form is laid out and repainted when the
  // scope ends.
  TZeltaGUIUpdateScope update(this);
  switch (State) {
    case gmsStart:
      Visible = true;
      // Starting at AngleMax makes the first frame wrap: 360 plus 18 passes 360, so the first
      // angle drawn is 0.
      Angle = AngleMax;
      // A failed load is only logged; the indicator is still made visible.
      if (!imgBackGround->LoadFromResource(ImageName, static_cast<int>(StyleAnimation), ZIT_PNG))
        ZLOG(ZLVL_ERROR, "Falha ao carregar imagem, ImageName=[%s] StyleAnimation=[%d]\n", ImageName ? ImageName : "",
             static_cast<int>(StyleAnimation));
      break;
    case gmsFrame:
      Angle += AngleStep;
      if (Angle >= AngleMax) Angle = 0;
      imgBackGround->Rotate(static_cast<short>(Angle % 360));
      break;
    case gmsEnd:
      Visible = false;
      break;
    default:
      break;
  }
  return true;
}
