/* close-window: sends the close request of the window-manager protocol
 * (WM_PROTOCOLS / WM_DELETE_WINDOW) to an X11 window on $DISPLAY, which is
 * what a window manager sends when its close box is clicked.
 *
 *   close-window <window-id>      (decimal, or hexadecimal with 0x)
 *
 * Exit code 0 when the request was sent, 1 on bad arguments, 2 when the
 * display cannot be opened or the window does not take the protocol. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int xError = 0;

static int RecordError(Display* display, XErrorEvent* error) {
  (void)display;
  (void)error;
  xError = 1;
  return 0;
}

static int TakesDeleteWindow(Display* display, Window window, Atom deleteWindow) {
  Atom* protocols = NULL;
  int count = 0;
  int found = 0;
  if (XGetWMProtocols(display, window, &protocols, &count)) {
    for (int i = 0; i < count; ++i) found |= protocols[i] == deleteWindow;
    XFree(protocols);
  }
  return found;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: close-window <window-id>\n");
    return 1;
  }
  char* end = NULL;
  unsigned long id = strtoul(argv[1], &end, 0);
  if (!end || *end != '\0' || id == 0) {
    fprintf(stderr, "close-window: not a window id: %s\n", argv[1]);
    return 1;
  }
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "close-window: cannot open the display\n");
    return 2;
  }
  XSetErrorHandler(RecordError);
  Window window = (Window)id;
  Atom protocolsAtom = XInternAtom(display, "WM_PROTOCOLS", False);
  Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  if (!TakesDeleteWindow(display, window, deleteWindow) || xError) {
    fprintf(stderr, "close-window: window 0x%lx does not take WM_DELETE_WINDOW\n", id);
    XCloseDisplay(display);
    return 2;
  }
  XEvent event;
  memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = protocolsAtom;
  event.xclient.format = 32;
  event.xclient.data.l[0] = (long)deleteWindow;
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  XCloseDisplay(display);
  return xError ? 2 : 0;
}
