// chancela.conf stays 0600 whoever writes it (the time-stamp choice, the
// code-signing host's default) and whatever mode it was found with; what it
// held is kept.

#include "CoreOnly.h"

#include "TestStores.h"

#include "CodeSigningSettings.h"
#include "SettingsFile.h"
#include "TimestampSettings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTest>

#include <sys/stat.h>

using namespace certservice;

namespace {

// Permission bits of the file, with the set-user-ID, set-group-ID and sticky bits kept by the
// 07777 mask. A file that cannot be examined gives -1, which equals no real mode, so a missing
// file fails the comparison with 0600 instead of passing by chance.
int ModeOf(const QString& fileName) {
    struct stat status{};
    if (::stat(QFile::encodeName(fileName).constData(), &status) != 0) {
        return -1;
    }
    return static_cast<int>(status.st_mode & 07777);
}

}  // namespace

class SettingsFileTest : public QObject {
    Q_OBJECT

private slots:
    void settingsAreKeptPrivate_data();
    void settingsAreKeptPrivate();
};

void SettingsFileTest::settingsAreKeptPrivate_data() {
    QTest::addColumn<QString>("writer");
    QTest::addColumn<int>("modeBefore");  // -1: no file yet
    for (const QString& writer : {QStringLiteral("timestamp"), QStringLiteral("codeSigningHost"),
                                  QStringLiteral("timestampRead"), QStringLiteral("tokenDrivers")}) {
        for (const int mode : {-1, 0644, 0666, 0640}) {
            // The mode check at the end of the test needs a file, so only "timestamp", which
            // writes one, keeps the absent row: 4 rows for it and 3 for each other writer, 13 in
            // all.
            if (writer.endsWith(QLatin1String("Read")) || writer == QLatin1String("tokenDrivers") ||
                writer == QLatin1String("codeSigningHost")) {
                if (mode == -1) {
                    continue;  // reading makes no file
                }
            }
            // The mode is printed in octal, so 0644 gives a row named "timestamp, 644".
            QTest::addRow("%s, %s", qPrintable(writer), mode == -1 ? "absent" : qPrintable(QString::number(mode, 8)))
                << writer << mode;
        }
    }
}

void SettingsFileTest::settingsAreKeptPrivate() {
    QFETCH(QString, writer);
    QFETCH(int, modeBefore);
    storetest::UseFreshStores();
    const QString fileName = SettingsFileName();
    if (modeBefore != -1) {
        QVERIFY(QDir().mkpath(CurrentPaths().configFolder));
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A group and key that no writer here uses; finding the value again at the end shows that
        // the rest of the file was kept.
        file.write("[outra]\nchave=valor\n");
        file.close();
        // The mode is set explicitly because the one given at creation passes through the umask:
        // under 022 a requested 0666 would become 0644.
        QCOMPARE(::chmod(QFile::encodeName(fileName).constData(), static_cast<mode_t>(modeBefore)), 0);
    }

    if (writer == QLatin1String("timestamp")) {
        commands::WriteTimestampChoice({true, {QStringLiteral("http://carimbo.exemplo.br/tsa")}});
        QCOMPARE(commands::ReadTimestampChoice().servers, QStringList{QStringLiteral("http://carimbo.exemplo.br/tsa")});
    } else if (writer == QLatin1String("codeSigningHost")) {
        // Read only: with no host set there is no address, and nothing is written.
        QCOMPARE(CodeSigningDescriptionUrl(), QString());
    } else if (writer == QLatin1String("timestampRead")) {
        QVERIFY(!commands::ReadTimestampChoice().enabled);
    } else {
        QCOMPARE(PrivateSettingsFile(false), fileName);
    }

    // This holds for the rows that only read as well: a file found at 0644 must have been
    // tightened to 0600 by the read itself.
    QCOMPARE(ModeOf(fileName), 0600);
    if (modeBefore != -1) {
        QCOMPARE(QSettings(fileName, QSettings::IniFormat).value(QStringLiteral("outra/chave")).toString(),
                 QStringLiteral("valor"));
    }
}

QTEST_GUILESS_MAIN(SettingsFileTest)
#include "tst_settings_file.moc"
