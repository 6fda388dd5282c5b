#pragma once
// What the X server says of the application's windows, asked on the
// application's own connection to the display: the root window, a
// window's properties (those the window manager publishes among them) and
// where the keys typed go.
#include <xcb/xcb.h>
#include <QGuiApplication>
#include <QWidget>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace testsupport {

inline xcb_connection_t* connection() {
    return qApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

inline xcb_window_t root() { return xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root; }

inline xcb_window_t idOf(const QWidget& w) { return xcb_window_t(w.winId()); }

inline xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(connection(), xcb_intern_atom(connection(), 0, strlen(name), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(r);
    return a;
}

inline std::string atomName(xcb_atom_t a) {
    xcb_get_atom_name_reply_t* r = xcb_get_atom_name_reply(connection(), xcb_get_atom_name(connection(), a), nullptr);
    std::string name = r ? std::string(xcb_get_atom_name_name(r), xcb_get_atom_name_name_length(r)) : "";
    free(r);
    return name;
}

// The 32-bit values of `w`'s property `name` when it is of `type`; none
// when `w` has no such property.
inline std::vector<uint32_t> property(xcb_window_t w, const char* name, xcb_atom_t type) {
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(connection(), xcb_get_property(connection(), 0, w, atom(name), type, 0, 1024), nullptr);
    std::vector<uint32_t> values;
    if (r && r->format == 32) {
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
        values.assign(v, v + xcb_get_property_value_length(r) / 4);
    }
    free(r);
    return values;
}

// The window the X server sends the keys typed to.
inline xcb_window_t xFocus() {
    xcb_get_input_focus_reply_t* r =
        xcb_get_input_focus_reply(connection(), xcb_get_input_focus(connection()), nullptr);
    const xcb_window_t focus = r ? r->focus : xcb_window_t(XCB_WINDOW_NONE);
    free(r);
    return focus;
}

}  // namespace testsupport
