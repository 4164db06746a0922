#pragma once
// Line rates by number, for the rates termios has no constant for (the
// bootstrap's 553, 3600 and 4430 Bd). Kept apart from the code that includes
// <termios.h>: the kernel's termios2 header cannot live in the same file.
#include <cstdint>

// Sets both directions of the tty on fd to baud Bd; false when the driver
// refuses it (errno tells why).
bool SetLineRate(int fd, uint32_t baud);
// The output rate the tty holds, 0 when it cannot tell.
uint32_t QueryLineRate(int fd);
