#pragma once
// The platform's part of PortOpenHint (posix/, win32/).

// What to do about a port that answered "access denied".
const char* AccessDeniedHint();
