/*
 * The host's name, empty when gethostname fails.
 */
#include "ServiceLog.h"

#include <unistd.h>

std::string ComputerName()
{
    char name[256] = {};
    // The spare last byte keeps the text zero-terminated.
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}
