/*
 * Keeps the pointer inside a window with a core X grab that names the window as its limit. Confine
 * finds the window matching the rectangle, gives up the XInput2 grab, requests the core one and
 * waits for the answer. active_ holds the result of that request until Release clears it, and
 * Release ungrabs only while it is set. Built without PICBOARD_HAVE_X11, Confine just returns
 * false.
 */
#include "system/X11PointerConfinement.h"
#include <QGuiApplication>
#include <QWindow>
#include <cstdlib>

#ifdef PICBOARD_HAVE_X11
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <xcb/xcb.h>
#endif

bool X11PointerConfinement::active_ = false;

namespace {

#ifdef PICBOARD_HAVE_X11
// Null unless the platform is xcb and both the display and the connection exist, so callers use
// either without checking.
QNativeInterface::QX11Application* X11() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return nullptr;
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->display() == nullptr || x11->connection() == nullptr) {
        return nullptr;
    }
    return x11;
}

// The X window of a shown top-level window whose client area is exactly rect.
xcb_window_t WindowCovering(const QRect& rect) {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        // X refuses a grab on a window that is not viewable, so unexposed ones are passed over.
        if (window->isExposed() && window->geometry() == rect) {
            return static_cast<xcb_window_t>(window->winId());
        }
    }
    return XCB_WINDOW_NONE;
}

// Qt's press took an XInput2 grab, which keeps a core grab from starting; it is given up
// here and the core grab below takes its place, so the program still gets every event.
void UngrabClientPointer(Display* display) {
    int device = 0;
    if (XIGetClientPointer(display, 0, &device)) {
        XIUngrabDevice(display, device, CurrentTime);
        // The ungrab waits in Xlib's buffer until flushed and has to reach the server before the
        // XCB grab request.
        XFlush(display);
    }
}
#endif

} // namespace

bool X11PointerConfinement::Confine(const QRect& screenRect) {
#ifdef PICBOARD_HAVE_X11
    QNativeInterface::QX11Application* x11 = X11();
    if (x11 == nullptr) {
        return false;
    }
    const xcb_window_t window = WindowCovering(screenRect);
    if (window == XCB_WINDOW_NONE) {
        // An earlier grab and active_ stay as they were on this path; ClipCursor calls Release
        // after a false result, which ends them.
        return false;
    }
    UngrabClientPointer(x11->display());
    xcb_connection_t* connection = x11->connection();
    constexpr uint16_t mask = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                              XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW |
                              XCB_EVENT_MASK_LEAVE_WINDOW;
    const xcb_grab_pointer_cookie_t cookie =
        xcb_grab_pointer(connection, 1, window, mask, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                         window, XCB_NONE, XCB_CURRENT_TIME);
    xcb_grab_pointer_reply_t* reply = xcb_grab_pointer_reply(connection, cookie, nullptr);
    const bool grabbed = reply != nullptr && reply->status == XCB_GRAB_STATUS_SUCCESS;
    // The reply is the caller's to free, and free accepts the null of a failed request.
    std::free(reply);
    active_ = grabbed;
    return grabbed;
#else
    Q_UNUSED(screenRect);
    return false;
#endif
}

void X11PointerConfinement::Release() {
    if (!active_) {
        return;
    }
    active_ = false;
#ifdef PICBOARD_HAVE_X11
    if (QNativeInterface::QX11Application* x11 = X11()) {
        xcb_ungrab_pointer(x11->connection(), XCB_CURRENT_TIME);
        xcb_flush(x11->connection());
    }
#endif
}
