#include "PortHint.h"

// Windows answers "access denied" for a port another program holds.
const char* AccessDeniedHint() { return "Another program may be using it: close that program, then try again."; }
