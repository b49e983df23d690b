// Asks a window to close as a window manager's close button does: a WM_DELETE_WINDOW
// client message. Usage: close_window WINDOW_ID. Ends with 0 once the X server has delivered
// the message, 1 when it could not (no server, no such window).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

static xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: close_window WINDOW_ID\n");
        return 2;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0) {
        std::fprintf(stderr, "close_window: no X server\n");
        xcb_disconnect(c);
        return 1;
    }
    const auto window = static_cast<xcb_window_t>(std::strtoul(argv[1], nullptr, 0));
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = Atom(c, "WM_PROTOCOLS");
    event.data.data32[0] = Atom(c, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // Flushing is not enough: the X server drops a client whose connection it finds closed
    // without reading the requests still waiting in it, and a busy server often wakes up
    // for this one only after the disconnect. So the request is checked, a round trip that
    // returns once the server has carried it out (as Xlib's XCloseDisplay syncs first).
    const xcb_void_cookie_t sent = xcb_send_event_checked(c, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                                          reinterpret_cast<const char*>(&event));
    xcb_generic_error_t* error = xcb_request_check(c, sent);
    const bool delivered = error == nullptr && xcb_connection_has_error(c) == 0;
    if (error != nullptr) {
        std::fprintf(stderr, "close_window: X error %d for window %s\n", error->error_code,
                     argv[1]);
        std::free(error);
    }
    xcb_disconnect(c);
    return delivered ? 0 : 1;
}
