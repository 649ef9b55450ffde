#pragma once

// Included first by every source of the command layer: the layer links Qt
// Core and the certificate service only, and the build stops here when a
// change brings Qt Gui or Qt Widgets into it.

#if defined(QT_WIDGETS_LIB) || defined(QT_GUI_LIB)
#error "The command layer links Qt Core and the certificate service only; Qt Gui or Qt Widgets is linked in."
#endif
