/* The baseline of aux_firstframe: the least a program can do to show a window of a given size
 * with OpenGL. It opens the display, maps a borderless GLX window centred on the screen, paints
 * one frame (clear, swap, read back like a frame that is kept) and writes the marker file named
 * by its argument, then ends.
 *
 *   glx_firstframe MARKER [WIDTH HEIGHT]
 */
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: glx_firstframe MARKER [WIDTH HEIGHT]\n");
    return 2;
  }
  int width = argc > 3 ? atoi(argv[2]) : 600;
  int height = argc > 3 ? atoi(argv[3]) : 240;
  Display* display = XOpenDisplay(NULL);
  if (!display) return 3;
  int screen = DefaultScreen(display);
  int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, None};
  XVisualInfo* visual = glXChooseVisual(display, screen, attributes);
  if (!visual) return 4;
  XSetWindowAttributes settings;
  settings.colormap = XCreateColormap(display, RootWindow(display, screen), visual->visual, AllocNone);
  settings.event_mask = ExposureMask | StructureNotifyMask;
  settings.override_redirect = True;
  int left = (DisplayWidth(display, screen) - width) / 2;
  int top = (DisplayHeight(display, screen) - height) / 2;
  Window window = XCreateWindow(display, RootWindow(display, screen), left, top, (unsigned)width, (unsigned)height, 0,
                                visual->depth, InputOutput, visual->visual,
                                CWColormap | CWEventMask | CWOverrideRedirect, &settings);
  GLXContext context = glXCreateContext(display, visual, NULL, True);
  XMapWindow(display, window);
  XEvent event;
  do {
    XNextEvent(display, &event);
  } while (event.type != Expose);
  glXMakeCurrent(display, window, context);
  glViewport(0, 0, width, height);
  glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glXSwapBuffers(display, window);
  unsigned char* pixels = malloc((size_t)width * (size_t)height * 3);
  if (!pixels) return 5;
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels);
  FILE* marker = fopen(argv[1], "wb");
  if (!marker) return 6;
  fwrite(pixels, 1, (size_t)width * 3, marker);
  fclose(marker);
  free(pixels);
  glXMakeCurrent(display, None, NULL);
  glXDestroyContext(display, context);
  XDestroyWindow(display, window);
  XFree(visual);
  XCloseDisplay(display);
  return 0;
}
