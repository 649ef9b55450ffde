#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <QtGlobal>

bool InstallQtTranslations(QCoreApplication& application) {
    // A fixed catalogue rather than the locale's: the program speaks
    // Portuguese to every user, and Qt's texts must match its own.
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* translator = new QTranslator(&application);
    if (!translator->load(QStringLiteral("qtbase_pt_BR"), folder)) {
        qWarning("Traduções do Qt não encontradas em %s (pacote qt6-translations-l10n): "
                 "os textos do Qt ficam em inglês.",
                 qUtf8Printable(folder));
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
