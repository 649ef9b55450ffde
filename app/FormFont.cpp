/*
 * Sized in pixels, not points, so the screen's DPI does not change it.
 */
#include "FormFont.h"

QFont FormFont() {
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}
