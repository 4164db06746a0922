/*
 * Gives the message shown when opening a serial device is refused.
 */
#include "PortHint.h"

const char* AccessDeniedHint()
{
    return "You do not have permission to use this device. Add yourself to the "
           "\"dialout\" group, then log out and log in again.";
}
