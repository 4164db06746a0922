// Plugsmith, the codeplug program for the desktop.
#include "DesktopMain.h"
#include "PlugsmithApp.h"

int main(int argc, char* argv[]) { return RunDesktopProgram<PlugsmithApp>(argc, argv, QStringLiteral("Plugsmith")); }
