// The program's icon: the pictures built into it at every size a desktop
// asks for, each drawn for its size (the check mark of the seal still shows
// at 16 and 24 pixels), and the installed theme's icon before them.

#include "ProgramIcon.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The pixels of the check mark: opaque and (nearly) white. A drawing too
// fine for its size blurs the mark into the red: the full drawing has none
// at 16 pixels and 6 at 24.
int WhitePixels(const QImage& picture) {
    const QImage pixels = picture.convertToFormat(QImage::Format_ARGB32);
    int white = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            const QColor colour = pixels.pixelColor(x, y);
            if (colour.alpha() == 255 && colour.red() >= 220 && colour.green() >= 220 && colour.blue() >= 220) {
                ++white;
            }
        }
    }
    return white;
}

}  // namespace

class ProgramIconTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // No theme of the machine's: only what each case puts there.
        QVERIFY(themes_.isValid());
        QIcon::setThemeSearchPaths({themes_.path()});
        QIcon::setThemeName(QString());
    }

    void builtInPictureAtEverySize_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("checkMarkPixels");
        QTest::newRow("16") << 16 << 8;
        QTest::newRow("24") << 24 << 20;
        QTest::newRow("32") << 32 << 6;
        QTest::newRow("48") << 48 << 25;
    }

    void builtInPictureAtEverySize() {
        QFETCH(int, size);
        QFETCH(int, checkMarkPixels);
        const QIcon icon = ProgramIcon();
        QVERIFY(!icon.isNull());
        QVERIFY2(icon.availableSizes().contains(QSize(size, size)), "no picture drawn for this size");
        const QImage picture = icon.pixmap(QSize(size, size)).toImage();
        QCOMPARE(picture.size(), QSize(size, size));
        QVERIFY2(WhitePixels(picture) >= checkMarkPixels,
                 qPrintable(QStringLiteral("%1 white pixels").arg(WhitePixels(picture))));
    }

    void installedThemeIconFirst() {
        // hicolor as the package installs into it, with a picture of its own.
        QVERIFY(QDir(themes_.path()).mkpath(QStringLiteral("hicolor/16x16/apps")));
        QFile index(themes_.filePath(QStringLiteral("hicolor/index.theme")));
        QVERIFY(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=Hicolor\nDirectories=16x16/apps\n\n"
                    "[16x16/apps]\nSize=16\nContext=Applications\nType=Threshold\n");
        index.close();
        // A desktop's platform names a theme (hicolor at least); offscreen
        // names none.
        QIcon::setThemeName(QStringLiteral("hicolor"));
        QImage installed(16, 16, QImage::Format_ARGB32);
        installed.fill(Qt::green);
        QVERIFY(installed.save(themes_.filePath(QStringLiteral("hicolor/16x16/apps/chancela.png"))));

        const QImage picture = ProgramIcon().pixmap(QSize(16, 16)).toImage();
        QCOMPARE(picture.pixelColor(8, 8), QColor(Qt::green));
    }

private:
    QTemporaryDir themes_;
};

QTEST_MAIN(ProgramIconTest)
#include "tst_program_icon.moc"
