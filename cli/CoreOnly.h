#pragma once

// Included first by every source of the command-line tool: it links the
// command layer and the service (Qt Core) only, and the build stops here
// when a change brings Qt Gui or Qt Widgets into it.

#if defined(QT_WIDGETS_LIB) || defined(QT_GUI_LIB)
#error "chancela-cli links Qt Core, the command layer and the service only; Qt Gui or Qt Widgets is linked in."
#endif
