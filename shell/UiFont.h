#pragma once
// The font of the windows: the system's own, unless the system names one it
// does not have. Each platform folder says.

// Called once the application object exists, before any window is made.
void UseSystemUiFont();
