// GuiTestSupport.h on Linux.
#include "GuiTestSupport.h"

struct PrivateSettings::Saved {};

PrivateSettings::PrivateSettings()
{
    // Settings and data written during the test go under the folder's path, not the user's own XDG
    // folders.
    qputenv("XDG_CONFIG_HOME", folder.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (folder.path() + "/data").toLocal8Bit());
}

PrivateSettings::~PrivateSettings() = default;

std::vector<QStringList> DialogFolder::Listed() { return {{"radio.0"}, {"README", "notes.txt", "radio.0"}}; }
