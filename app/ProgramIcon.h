#pragma once

// The program's icon, for every window's title bar and the task bar.

#include <QIcon>

// The installed theme's "chancela" (where the package puts it, in hicolor,
// at 16, 24, 32 and 48 pixels and scalable); without one, the same pictures
// built into the program, and the scalable drawing where Qt can draw SVG.
QIcon ProgramIcon();
