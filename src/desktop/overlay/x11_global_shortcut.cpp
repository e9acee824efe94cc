/*
 * Claims Ctrl + Shift + H with passive key grabs on the root window and turns matching presses
 * into activated(). start() takes the connection from Qt, looks up the keycode and grabs it once
 * per lock-key combination; the event filter goes in after all grabs succeed, and a failure emits
 * unavailable() with a reason. The filter and ungrab() both depend on m_grabbed, and the
 * destructor releases what is held.
 */
#include "desktop/overlay/x11_global_shortcut.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace velstrom {

namespace {

constexpr xcb_keysym_t keysymH = 0x0068;
constexpr std::uint16_t wanted = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;
// Modifiers that must not matter: Caps Lock and Num Lock (usually Mod2).
constexpr std::uint16_t ignored[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
// The bits the filter compares: a press that also carries Mod1 or Mod4 is rejected, while lock
// bits fall outside the mask.
constexpr std::uint16_t relevant = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

struct FreeDeleter {
    void operator()(void *pointer) const { std::free(pointer); }
};

// Scans a flat table of perCode keysyms per keycode and returns the first key that yields the
// keysym in any column. 0 means no reply or no match, and start() treats it as no key.
std::uint8_t keycodeFor(xcb_connection_t *connection, xcb_keysym_t keysym)
{
    const xcb_setup_t *setup = xcb_get_setup(connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, FreeDeleter> mapping(xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, count), nullptr));
    if (!mapping)
        return 0;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int perCode = mapping->keysyms_per_keycode;
    for (int code = 0; code < count; ++code) {
        for (int column = 0; column < perCode; ++column) {
            if (syms[code * perCode + column] == keysym)
                return static_cast<std::uint8_t>(setup->min_keycode + code);
        }
    }
    return 0;
}

} // namespace

X11GlobalShortcut::X11GlobalShortcut(QObject *parent)
    : GlobalShortcut(parent)
{
}

X11GlobalShortcut::~X11GlobalShortcut()
{
    ungrab();
}

void X11GlobalShortcut::start()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    m_connection = x11 ? x11->connection() : nullptr;
    if (!m_connection) {
        Q_EMIT unavailable(QStringLiteral("not an X11 session"));
        return;
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    m_keycode = keycodeFor(m_connection, keysymH);
    if (!screen || m_keycode == 0) {
        Q_EMIT unavailable(QStringLiteral("no key for H"));
        return;
    }
    m_root = screen->root;
    bool taken = false;
    for (const std::uint16_t extra : ignored) {
        // X matches a grab's modifiers exactly, so each lock state needs its own grab. The checked
        // form reports a refusal here instead of as a later event.
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(
            m_connection, 1, m_root, wanted | extra, m_keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t *error = xcb_request_check(m_connection, cookie)) {
            std::free(error);
            taken = true;
        }
    }
    if (taken) {
        // Another program holds the combination: release what we got.
        m_grabbed = true;
        // Does nothing unless m_grabbed is set, which is why the flag is raised first even though
        // registration failed.
        ungrab();
        Q_EMIT unavailable(QStringLiteral("another program holds Ctrl + Shift + H"));
        return;
    }
    m_grabbed = true;
    qGuiApp->installNativeEventFilter(this);
    Q_EMIT registered();
}

bool X11GlobalShortcut::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (!m_grabbed || eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit marks events sent by another client; masking it leaves the plain event type.
    if ((event->response_type & ~0x80) != XCB_KEY_PRESS)
        return false;
    const auto *key = static_cast<const xcb_key_press_event_t *>(message);
    // Ctrl (4), Shift (1) and Caps Lock (2) give state 7, which masks to 5 and equals wanted;
    // adding Mod1 (8) leaves 13 and fails.
    if (key->detail != m_keycode || (key->state & relevant) != wanted)
        return false;
    Q_EMIT activated();
    return true;
}

void X11GlobalShortcut::ungrab()
{
    if (!m_grabbed || !m_connection)
        return;
    m_grabbed = false;
    if (qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
    for (const std::uint16_t extra : ignored)
        xcb_ungrab_key(m_connection, m_keycode, m_root, wanted | extra);
    // Ungrab requests sit in the output buffer until it is flushed.
    xcb_flush(m_connection);
}

} // namespace velstrom
