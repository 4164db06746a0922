/*
 * Reads the three lock keys' toggle states; on Windows there is always an answer.
 */
#include "LockKeys.h"

#include <windows.h>

std::optional<LockKeyState> ReadLockKeys()
{
    // Bit 0 of GetKeyState is the toggle state, so 1 means the lock is on.
    return LockKeyState{(GetKeyState(VK_CAPITAL) & 1) != 0, (GetKeyState(VK_NUMLOCK) & 1) != 0,
                        (GetKeyState(VK_SCROLL) & 1) != 0};
}
