/*
 * Finds the rectangle of the active window by asking three places in turn: an installed source
 * function, the program's own active widget and, on the xcb platform, the X server. The first that
 * applies decides, so an installed source that returns nothing ends the search. The X11 path reads
 * the window from a property of the root, then asks for its size and its position, freeing each
 * reply once its values are copied.
 */
#include "ForegroundWindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace
{
// The static inside the function is built at first use, so no other static object can reach it too
// early.
std::function<std::optional<QRect>()>& source()
{
    static std::function<std::optional<QRect>()> s_source;
    return s_source;
}

// The 1 asks for an existing atom only: where no client has defined the name, the reply holds
// XCB_ATOM_NONE and the server creates nothing.
xcb_atom_t atom(xcb_connection_t* pConnection, const char* szName)
{
    xcb_intern_atom_reply_t* pReply = xcb_intern_atom_reply(
        pConnection, xcb_intern_atom(pConnection, 1, uint16_t(std::strlen(szName)), szName), nullptr);
    if (!pReply)
        return XCB_ATOM_NONE;
    const xcb_atom_t result = pReply->atom;
    std::free(pReply);
    return result;
}

// _NET_ACTIVE_WINDOW of the root and its rectangle in root coordinates.
std::optional<QRect> x11ActiveWindowRect()
{
    auto* pX11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* pConnection = pX11 ? pX11->connection() : nullptr;
    if (!pConnection)
        return std::nullopt;
    const xcb_setup_t* pSetup = xcb_get_setup(pConnection);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(pSetup);
    if (!it.rem)
        return std::nullopt;
    const xcb_window_t root = it.data->root;
    const xcb_atom_t active = atom(pConnection, "_NET_ACTIVE_WINDOW");
    if (active == XCB_ATOM_NONE)
        return std::nullopt;
    xcb_get_property_reply_t* pProp = xcb_get_property_reply(
        pConnection, xcb_get_property(pConnection, 0, root, active, XCB_ATOM_WINDOW, 0, 1), nullptr);
    if (!pProp)
        return std::nullopt;
    xcb_window_t window = XCB_WINDOW_NONE;
    // The type, the format and at least 4 bytes together ensure that one whole window id can be
    // read.
    if (pProp->type == XCB_ATOM_WINDOW && pProp->format == 32 && xcb_get_property_value_length(pProp) >= 4)
        window = *static_cast<xcb_window_t*>(xcb_get_property_value(pProp));
    std::free(pProp);
    if (window == XCB_WINDOW_NONE)
        return std::nullopt;
    // The x and y of this reply are relative to the parent, which may be a window manager's frame,
    // so only the size is taken from it.
    xcb_get_geometry_reply_t* pGeometry =
        xcb_get_geometry_reply(pConnection, xcb_get_geometry(pConnection, window), nullptr);
    if (!pGeometry)
        return std::nullopt;
    const QSize size(pGeometry->width, pGeometry->height);
    std::free(pGeometry);
    xcb_translate_coordinates_reply_t* pOrigin = xcb_translate_coordinates_reply(
        pConnection, xcb_translate_coordinates(pConnection, window, root, 0, 0), nullptr);
    if (!pOrigin)
        return std::nullopt;
    const QPoint origin(pOrigin->dst_x, pOrigin->dst_y);
    std::free(pOrigin);
    return QRect(origin, size);
}
} // namespace

std::optional<QRect> g_foregroundWindowRect()
{
    if (source())
        return source()();
    if (QWidget* pActive = QApplication::activeWindow())
        return pActive->frameGeometry();
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return x11ActiveWindowRect();
    return std::nullopt;
}

void g_setForegroundWindowSource(std::function<std::optional<QRect>()> sourceFn)
{
    source() = std::move(sourceFn);
}
