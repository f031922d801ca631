#pragma once
// The look the program starts with: the user's choice from the settings
// ("appearance/darkLook": "dark", "light", or anything else to follow the
// desktop), then the dark palette when that choice or the desktop asks for
// it. Called once, after the application object and before any window.
void ApplyDarkLookAtStart();
