// Shared vocabulary of the interface toolkit: class codes, alignments, pointer shapes, mouse
// events, context commands and the text, fill, border and mouse records every object carries.
// Colours are 0xAARRGGBB; a colour whose alpha byte is 0 is not drawn.
#pragma once

#include <cstdint>

typedef uint32_t TZeltaGUIObjectTypeClass;
enum : TZeltaGUIObjectTypeClass {
  GTC_ZeltaGUIObject = 0,
  GTC_ZeltaGUIObjectLayout = 1,
  GTC_ZeltaGUIObjectVisual = 2,
  GTC_ZeltaGUIObjectMoving = 3,
  GTC_ZeltaGUIForm = 50,
  GTC_ZeltaGUIBox = 51,
  GTC_ZeltaGUILabel = 52,
  GTC_ZeltaGUIImage = 53,
  GTC_ZeltaGUIScrool = 54,
  GTC_ZeltaGUIScroolBar = 55,
  GTC_ZeltaGUIFormHeader = 100,
  GTC_ZeltaGUIButton = 101,
  GTC_ZeltaGUIProgressBar = 103,
  GTC_ZeltaGUIWaitAnimation = 104,
  GTC_ZeltaGUITabControl = 105,
  GTC_ZeltaGUITabItem = 106,
  GTC_ZeltaGUIGrid = 107,
  GTC_ZeltaGUIGridColum = 108,
  GTC_ZeltaGUIGridCell = 109,
  GTC_ZeltaGUIMenuBar = 110,
  GTC_ZeltaGUIMenuItem = 111,
  GTC_ZeltaGUISplitter = 112,
};

typedef uint32_t TZeltaGUIAlignLayout;
enum : TZeltaGUIAlignLayout {
  gtlNone = 0,
  gtlTop = 1,
  gtlLeft = 2,
  gtlRight = 3,
  gtlBottom = 4,
  gtlClient = 5,
  gtlCenter = 6,
  gtlContent = 7,
  gtlRightTop = 8,
  gtlRightBottom = 9,
  gtlLeftBottom = 10,
  gtlLeftTop = 11,
};

// Pointer shapes; codes without a shape of their own are logged and keep the pointer as it is.
typedef uint32_t TZeltaGUICursor;
enum : TZeltaGUICursor {
  gcrDefault = 0,
  gcrCrosshair = 1,
  gcrPointingHand = 4,
  gcrResizeUpDown = 7,
  gcrResizeLeftRight = 8,
  gcrArrow = 19,
};

typedef uint32_t TZeltaGUIMoveState;
enum : TZeltaGUIMoveState { gmsStart = 0, gmsFrame = 1, gmsEnd = 2 };

typedef uint8_t TZeltaGUIMouseEvent;
enum : TZeltaGUIMouseEvent {
  gmeRelease = 0,
  gmePress = 1,
  gmeMove = 2,
  gmeDrag = 3,
  gmeEntry = 4,
  gmeLeave = 5,
  gmeWheel = 6,
};

typedef uint32_t TZeltaGUIFormContextExecType;
enum : TZeltaGUIFormContextExecType {
  CET_CreateContext = 10,
  CET_DestroyContext = 12,
  CET_CreateWindow = 128,
  CET_PaintContext = 129,
  CET_DestroyWindow = 130,
};

// Text style. AlignHorizontal: 1 left, 2 right, other centred; AlignVertical: 1 top, 2 bottom,
// other centred; Style bit 0 is bold.
struct TZeltaGUIFont {
  uint32_t Size;
  const char* Name;
  uint32_t Style;
  uint32_t AlignHorizontal;
  uint32_t AlignVertical;
  uint32_t ColorARGB;
  uint8_t LineSpace;
  uint8_t CharSpace;
};

// Kind 1 is solid; any other kind draws nothing.
struct TZeltaGUIFill {
  uint32_t Kind;
  uint32_t ColorARGB;
};

struct TZeltaGUIBorder {
  uint32_t Kind;
  uint32_t ColorARGB;
  uint16_t Size;
  int16_t Radius;  // kept for the theme; borders are drawn square
};

// A fill and border pair of the theme.
struct TZeltaGUIStyle {
  TZeltaGUIFill Fill;
  TZeltaGUIBorder Border;
};

// The theme's button entry: fill, border (with its radius) and text style.
struct TZeltaGUIStyleButton {
  TZeltaGUIFill Fill;
  TZeltaGUIBorder Border;
  TZeltaGUIFont Font;
};

// Passed to every mouse callback; positions are in form coordinates (X, Y) and on the screen
// from its top left corner (ScreenX, ScreenY).
struct TZeltaGUIMouseParam {
  int32_t X;
  int32_t Y;
  int32_t PressX;
  int32_t PressY;
  int32_t ScreenX;
  int32_t ScreenY;
  int32_t PressScreenX;
  int32_t PressScreenY;
  TZeltaGUIMouseEvent Event;
  TZeltaGUIMouseEvent LastEvent;
};

// A key handler consumes the key by setting KeyCode to 0.
struct TZeltaGUIKeyParam {
  uint32_t KeyCode;
};

inline bool TZeltaGUI_ColorHasAlpha(uint32_t colorARGB) { return (colorARGB >> 24) != 0; }

// Geometry is 32-bit; sums are taken in 64 bits and saturated back.
inline int32_t TZeltaGUI_Saturate32(int64_t value) {
  return value > INT32_MAX ? INT32_MAX : (value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value));
}
