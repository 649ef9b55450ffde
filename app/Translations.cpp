#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QtGlobal>

bool InstallQtTranslations(QCoreApplication& application) {
    // A fixed catalogue rather than the locale's: the program speaks
    // Portuguese to every user, and Qt's texts must match its own. So do the
    // numbers, dates and file types that Qt's dialogs format with the default
    // locale (the file dialog's types come from the MIME database in it),
    // with or without the catalogue.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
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
