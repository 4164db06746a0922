#pragma once
// The state of the keyboard's lock keys, where the platform tells it: Windows
// always, X11 through XKB. Qt itself has no call for it.
#include <optional>

struct LockKeyState {
    bool capsLock = false;
    bool numLock = false;
    bool scrollLock = false;
};

// nullopt where the state cannot be read (Wayland, the offscreen platform).
std::optional<LockKeyState> ReadLockKeys();
