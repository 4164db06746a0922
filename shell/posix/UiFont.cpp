#include "UiFont.h"

// The desktop's own font, as the platform theme gives it.
void UseSystemUiFont() {}
