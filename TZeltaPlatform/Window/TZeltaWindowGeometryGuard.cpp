// A failed XGetGeometry leaves its outputs as they were. The software renderer's GLX loader asks
// it for a window's size when a context is made current and, when the connection to the server
// has just failed, takes the uninitialised values as the size: it then allocates and clears
// buffers of gigabytes, and the program that should end at once stays busy for minutes. This
// program exports its own XGetGeometry (see CMakeLists.txt), which the renderer's libraries bind
// to before libX11's: it calls libX11's and, when that fails, answers with an empty geometry.
#include <X11/Xlib.h>
#include <dlfcn.h>

namespace {

using GeometryFunction = Status (*)(Display*, Drawable, Window*, int*, int*, unsigned int*, unsigned int*,
                                    unsigned int*, unsigned int*);

GeometryFunction RealGeometry() {
  static const GeometryFunction real = reinterpret_cast<GeometryFunction>(dlsym(RTLD_NEXT, "XGetGeometry"));
  return real;
}

}  // namespace

void TZeltaWindowGeometryGuard_Install() { RealGeometry(); }

Status XGetGeometry(Display* display, Drawable drawable, Window* root, int* x, int* y, unsigned int* width,
                    unsigned int* height, unsigned int* border, unsigned int* depth) {
  GeometryFunction real = RealGeometry();
  Status result = real ? real(display, drawable, root, x, y, width, height, border, depth) : 0;
  if (!result) {
    if (root) *root = None;
    if (x) *x = 0;
    if (y) *y = 0;
    if (width) *width = 0;
    if (height) *height = 0;
    if (border) *border = 0;
    if (depth) *depth = 0;
  }
  return result;
}
