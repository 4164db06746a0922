/*
 * Any stream whose descriptor isatty accepts counts as a bar terminal.
 */
#include "Terminal.h"

#include <unistd.h>

bool IsBarTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }
