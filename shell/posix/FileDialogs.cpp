/*
 * Gives the POSIX build's answer to StarDotStarListsAll: always false.
 */
#include "FileDialogs.h"

bool StarDotStarListsAll() { return false; }
