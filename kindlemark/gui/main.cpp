// Kindlemark, the firmware flashtool for the desktop.
#include "DesktopMain.h"
#include "KindlemarkApp.h"

int main(int argc, char* argv[]) { return RunDesktopProgram<KindlemarkApp>(argc, argv, QStringLiteral("Kindlemark")); }
