/*
 * Gives the Windows build's answer to StarDotStarListsAll: always true.
 */
#include "FileDialogs.h"

bool StarDotStarListsAll() { return true; }
