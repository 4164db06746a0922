#pragma once
// What to do about a port that answered "access denied", by the platform
// (posix/, win32/): the messages' PortOpenHint shows it.
const char* AccessDeniedHint();
