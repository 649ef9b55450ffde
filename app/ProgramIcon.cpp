#include "ProgramIcon.h"

#include <QString>

namespace {

QIcon BuiltInIcon() {
    QIcon icon;
    // The pictures first, so the icon keeps one per size: an icon that
    // starts from an SVG keeps one picture only and draws the rest, and the
    // simplified drawing of the small sizes would be lost.
    for (const int size : {16, 24, 32, 48}) {
        icon.addFile(QStringLiteral(":/icons/chancela-%1.png").arg(size), QSize(size, size));
    }
    // Larger sizes where Qt's SVG image format is installed; nothing otherwise.
    icon.addFile(QStringLiteral(":/icons/chancela.svg"));
    return icon;
}

}  // namespace

QIcon ProgramIcon() {
    return QIcon::fromTheme(QStringLiteral("chancela"), BuiltInIcon());
}
