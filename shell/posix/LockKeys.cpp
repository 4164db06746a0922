/*
 * Reads the Caps, Num and Scroll Lock indicators through X11's keyboard extension when the build
 * has X11 and the running application has an X11 display. Otherwise (no X11 in the build, no
 * application object yet, or another display system) it returns nothing.
 */
#include "LockKeys.h"

#include <QGuiApplication>

#if defined(RADIO_HAVE_X11)
#include <QtGui/qguiapplication_platform.h>
#include <X11/XKBlib.h>
#endif

#if defined(RADIO_HAVE_X11)
namespace {
// Indicators by name: their bit positions differ between keyboard maps.
bool IndicatorOn(Display* display, const char* name)
{
    // With only_if_exists set to True, an atom the server lacks is not created; None means no such
    // indicator, which reads as off.
    const Atom atom = XInternAtom(display, name, True);
    if (atom == None)
        return false;
    Bool on = False;
    // A failed query also reads as off, so one missing indicator does not void the others.
    if (!XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr))
        return false;
    return on != False;
}
} // namespace

std::optional<LockKeyState> ReadLockKeys()
{
    // qGuiApp is null before the application object exists.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return std::nullopt;
    return LockKeyState{IndicatorOn(display, "Caps Lock"), IndicatorOn(display, "Num Lock"),
                        IndicatorOn(display, "Scroll Lock")};
}
#else
// Builds without X11 cannot read the keys at all.
std::optional<LockKeyState> ReadLockKeys() { return std::nullopt; }
#endif
