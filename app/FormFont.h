#pragma once

#include <QFont>

// The font of both windows: the desktop's sans serif at the 11-pixel height
// the layout was measured in, so captions fit their fixed positions.
QFont FormFont();
