#pragma once

// Whether the application is shown in the dark appearance: true exactly when the installed
// appearance provider's best match among light and dark is dark (false with no provider, or
// when neither matches).
bool isDarkAppearance();
