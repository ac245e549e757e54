// What the window manager, task bars and screen readers learn of a form's window: its title
// (WM_NAME in ISO-8859-1, _NET_WM_NAME in UTF-8), its program and product (WM_CLASS), and where
// the program put it (WM_NORMAL_HINTS), also when the program placed it after creating it:
// centred, or stepped past another window of the product.

#include <cerrno>
#include <memory>
#include <string>

#include "TZeltaGUI.h"
#include "TZeltaRotPadroes.h"
#include "WindowTestSupport.h"
// Xlib after GoogleTest: its None macro would break GoogleTest's own None.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// The shown top-level window at the frame's place and size (no window manager: the root's
// children are the programs' windows).
Window WindowOfFrame(Display* display, const ScreenFrame& frame) {
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes a{};
    if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable && a.x == frame.WindowX &&
        a.y == frame.WindowY && a.width == frame.WindowWidth && a.height == frame.WindowHeight)
      found = children[i];
  }
  if (children) XFree(children);
  return found;
}

// A text property's type name and bytes.
struct TextProperty {
  std::string Type;
  std::string Bytes;
};

TextProperty ReadText(Display* display, Window window, const char* name) {
  TextProperty result;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, AnyPropertyType, &type,
                         &format, &count, &after, &data) != Success)
    return result;
  if (type != 0) {
    char* typeName = XGetAtomName(display, type);
    result.Type = typeName ? typeName : "";
    if (typeName) XFree(typeName);
  }
  if (data) {
    if (format == 8) result.Bytes.assign(reinterpret_cast<const char*>(data), count);
    XFree(data);
  }
  return result;
}

struct WindowNames {
  TextProperty Name;
  TextProperty NetName;
  std::string ResName;
  std::string ResClass;
};

WindowNames ReadNames(Display* display, Window window) {
  WindowNames names;
  names.Name = ReadText(display, window, "WM_NAME");
  names.NetName = ReadText(display, window, "_NET_WM_NAME");
  XClassHint hint{nullptr, nullptr};
  if (XGetClassHint(display, window, &hint)) {
    names.ResName = hint.res_name ? hint.res_name : "";
    names.ResClass = hint.res_class ? hint.res_class : "";
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
  }
  return names;
}

// The program and product names the toolkit reads, set for one test and put back.
class ProgramNames {
 public:
  ProgramNames(const char* module, const char* product) : savedModule_(QVRP.myAPP_ModuleName) {
    QVRP.myAPP_ModuleName = module;
    DefaultZeltaGUI->SetApplicationName(product);
  }
  ~ProgramNames() {
    QVRP.myAPP_ModuleName = savedModule_;
    DefaultZeltaGUI->SetApplicationName(QVRP.myAPP_ProductName);
  }

 private:
  const char* savedModule_;
};

struct NamingCase {
  const char* Name;
  const char* Module;   // the program's name as the start-up has it
  const char* Product;  // the toolkit's application name
  const char* Title;    // the form's title (ISO-8859-1); null: none
  std::string WmName;   // ISO-8859-1
  std::string NetName;  // UTF-8
  std::string ResName;
  std::string ResClass;
};

void PrintTo(const NamingCase& c, std::ostream* out) { *out << c.Name; }

const NamingCase kNamingCases[] = {
    {"TitleWithAccentedLettersIsLatin1AndUtf8", "Programa_Teste", "Produto", "Produto - Atualiza\xE7\xE3o",
     "Produto - Atualiza\xE7\xE3o", "Produto - Atualiza\xC3\xA7\xC3\xA3o", "Programa_Teste", "Produto"},
    {"FormWithoutTitleIsNamedAfterTheProduct", "Programa_Teste", "Produto", nullptr, "Produto", "Produto",
     "Programa_Teste", "Produto"},
    // A program that never ran the start-up: its own name, and the toolkit's class.
    {"NoNamesAtAll", "", "", nullptr, "Tokora", "Tokora", program_invocation_short_name, "Tokora"},
};

class WindowNaming : public WindowTest, public ::testing::WithParamInterface<NamingCase> {};

TEST_P(WindowNaming, WindowCarriesTheTitleProgramAndProduct) {
  const NamingCase& expected = GetParam();
  ProgramNames program(expected.Module, expected.Product);
  WindowNames seen;
  ScriptedForm form([&](ScriptedForm& self) {
    ScreenFrame frame = FrameWith("form");
    Display* display = XOpenDisplay(server.DisplayName().c_str());
    ASSERT_NE(display, nullptr);
    Window window = WindowOfFrame(display, frame);
    EXPECT_NE(window, 0u);
    if (window) seen = ReadNames(display, window);
    XCloseDisplay(display);
    self.Close(40);
  });
  form.Width = 300;
  form.Height = 200;
  if (expected.Title) form.WindowTitle.Add(expected.Title);
  EXPECT_EQ(form.ShowModal(), 40);
  EXPECT_EQ(seen.Name.Type, "STRING");
  EXPECT_EQ(seen.Name.Bytes, expected.WmName);
  EXPECT_EQ(seen.NetName.Type, "UTF8_STRING");
  EXPECT_EQ(seen.NetName.Bytes, expected.NetName);
  EXPECT_EQ(seen.ResName, expected.ResName);
  EXPECT_EQ(seen.ResClass, expected.ResClass);
}

INSTANTIATE_TEST_SUITE_P(Names, WindowNaming, ::testing::ValuesIn(kNamingCases),
                         [](const ::testing::TestParamInfo<NamingCase>& i) { return std::string(i.param.Name); });

// What another program's window tells of its place in WM_NORMAL_HINTS.
struct OtherHints {
  long Flags;  // 0: no WM_NORMAL_HINTS at all
  int X, Y;
};

// Another program's window, mapped at a spot with the class and the placement hints given.
class OtherWindow {
 public:
  OtherWindow(const std::string& displayName, int x, int y, const char* resClass, const OtherHints& placed)
      : display_(XOpenDisplay(displayName.c_str())) {
    if (!display_) return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), x, y, 200, 100, 0, 0, 0);
    std::string name = "outro_programa", classText = resClass;
    XClassHint hint{&name[0], &classText[0]};
    XSetClassHint(display_, window_, &hint);
    if (placed.Flags) {
      XSizeHints size{};
      size.flags = placed.Flags;
      size.x = placed.X;
      size.y = placed.Y;
      size.width = 200;
      size.height = 100;
      XSetWMNormalHints(display_, window_, &size);
    }
    XMapWindow(display_, window_);
    XSync(display_, False);
  }
  ~OtherWindow() {
    if (display_) XCloseDisplay(display_);
  }
  OtherWindow(const OtherWindow&) = delete;
  OtherWindow& operator=(const OtherWindow&) = delete;

 private:
  Display* display_;
  Window window_ = 0;
};

struct PlacementCase {
  const char* Name;
  bool Centred;
  const char* OtherClass;  // a window of another program; null: none
  int OtherX, OtherY;      // where that window really is
  OtherHints OtherPlaced;  // and where its program says it put it
  int X, Y;                // where the window is and what its hints say
};

void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.Name; }

const OtherHints kNoHints{0, 0, 0};

// A 400 x 300 form on the 1280 x 800 screen, the work area's top 24 pixels down: centred at
// (440, 250).
const PlacementCase kPlacementCases[] = {
    {"PlacedAtLeftAndTopBelowTheWorkArea", false, nullptr, 0, 0, kNoHints, 50, 24 + 60},
    {"Centred", true, nullptr, 0, 0, kNoHints, 440, 250},
    // Every program of the product is one class: the window steps aside. Without hints the other
    // window's real corner counts.
    {"CentredOverAnotherProgramOfTheProduct", true, "Produto", 440, 250, kNoHints, 470, 280},
    {"CentredOverAnotherProductsWindow", true, "OutroProduto", 440, 250, kNoHints, 440, 250},
    // A window manager that frames its windows (twm's title bar) moved the other one right and
    // down of where its program put it: the place its program chose counts.
    {"CentredOverAFramedProgramOfTheProduct", true, "Produto", 442, 271, {PPosition | PSize, 440, 250}, 470, 280},
    // Hints that give only a size say nothing of the place: the real corner counts.
    {"CentredOverAProgramOfTheProductWithoutAPlacedPosition", true, "Produto", 440, 250, {PSize, 0, 0}, 470, 280},
};

class WindowPlacementHints : public WindowTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(WindowPlacementHints, HintsGiveTheProgramsPlaceAndSize) {
  const PlacementCase& expected = GetParam();
  ProgramNames program("Programa_Teste", "Produto");
  std::string command = "DISPLAY=" + server.DisplayName() +
                        " xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA '0, 24, 1280, 776'";
  ASSERT_EQ(system(command.c_str()), 0);
  std::unique_ptr<OtherWindow> other;
  if (expected.OtherClass)
    other = std::make_unique<OtherWindow>(server.DisplayName(), expected.OtherX, expected.OtherY, expected.OtherClass,
                                          expected.OtherPlaced);
  XSizeHints hints{};
  long supplied = 0;
  bool read = false;
  ScreenFrame frame;
  ScriptedForm form([&](ScriptedForm& self) {
    frame = FrameWith("form");
    Display* display = XOpenDisplay(server.DisplayName().c_str());
    ASSERT_NE(display, nullptr);
    Window window = WindowOfFrame(display, frame);
    EXPECT_NE(window, 0u);
    read = window && XGetWMNormalHints(display, window, &hints, &supplied);
    XCloseDisplay(display);
    self.Close(41);
  });
  form.Width = 400;
  form.Height = 300;
  form.Left = 50;
  form.Top = 60;
  form.Position = expected.Centred ? 1 : 0;
  EXPECT_EQ(form.ShowModal(), 41);
  EXPECT_EQ(frame.WindowX, expected.X);
  EXPECT_EQ(frame.WindowY, expected.Y);
  ASSERT_TRUE(read);
  // The program's choice, not the user's: a window manager may still keep it in view.
  EXPECT_EQ(hints.flags & (PPosition | PSize), PPosition | PSize);
  EXPECT_EQ(hints.flags & (USPosition | USSize), 0);
  EXPECT_EQ(hints.x, expected.X);
  EXPECT_EQ(hints.y, expected.Y);
  EXPECT_EQ(hints.width, 400);
  EXPECT_EQ(hints.height, 300);
}

INSTANTIATE_TEST_SUITE_P(Placement, WindowPlacementHints, ::testing::ValuesIn(kPlacementCases),
                         [](const ::testing::TestParamInfo<PlacementCase>& i) { return std::string(i.param.Name); });

}  // namespace
