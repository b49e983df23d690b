#pragma once
// Confines the pointer to one of the program's top-level windows with an X pointer grab.
// Only available under the xcb platform; elsewhere Confine reports false.
#include <QRect>

class X11PointerConfinement {
public:
    // Confines the pointer to the top-level window whose client area is exactly screenRect.
    // False when there is no such window, the platform is not X11 or the grab fails.
    static bool Confine(const QRect& screenRect);
    // Ends the confinement, if one is active.
    static void Release();

private:
    static bool active_;
};
