#pragma once
// Whether a stream goes to a terminal that draws the progress bar: it takes
// the bar's "\r" and "\033[K". Linux: any terminal. Windows: a console, once
// its virtual-terminal processing is switched on (the classic console
// leaves it off; where it cannot be switched on, the stream counts as no
// terminal and gets plain lines). A file, a pipe or the NUL device is none.
#include <cstdio>

bool IsBarTerminal(std::FILE* stream);
