#pragma once

// Qt's own texts (the file dialog, the text boxes' context menus, the
// standard buttons) in Brazilian Portuguese, like the rest of the program,
// and the numbers, dates and file types of Qt's dialogs too.

class QCoreApplication;

// Makes pt_BR the default locale, then loads Qt's catalogue qtbase_pt_BR
// from Qt's translations folder into a translator owned by the application,
// whatever the user's locale. Without
// the catalogue (package qt6-translations-l10n) Qt's texts stay in English:
// a warning says so and false is returned; the program still runs.
bool InstallQtTranslations(QCoreApplication& application);
