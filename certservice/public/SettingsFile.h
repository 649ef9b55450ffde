#pragma once

// chancela.conf, the settings of the window and the tool (time-stamp servers,
// token drivers, the code-signing host): kept 0600, as it tells others which
// servers and drivers the user relies on.

#include <QString>

namespace certservice {

// $XDG_CONFIG_HOME/chancela/chancela.conf, in the folders set.
QString SettingsFileName();

// Before the settings are read or written: the file is created empty and
// 0600 when absent (with its folder, when writing), and a file found with
// wider permissions is narrowed to 0600 without a word (it is the program's
// own file; nothing is lost). Writing keeps the mode, as QSettings replaces
// the file with one of the same permissions. Returns the file's name.
QString PrivateSettingsFile(bool forWriting);

}  // namespace certservice
