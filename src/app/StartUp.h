#pragma once
// Process-wide preparation before the application object exists: picture formats and
// the font substitution for the window's Japanese face.
void PrepareProcess();
// After the Qt application exists: translations and the application icon.
void PrepareApplication();
