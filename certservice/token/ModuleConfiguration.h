#pragma once

// Which PKCS #11 modules to load: those registered with p11-kit, as its
// module files say (the user's folder, then the system's), and the paths
// the user adds in chancela.conf (tokens/modulos), as the drivers of
// Brazilian tokens come: a .so file somewhere of the user's choosing.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace certservice::token {

struct ModuleEntry {
    QString name;    // the module file's name without ".module", or the .so's
    QString path;    // absolute path of the .so
    QString origin;  // the file that named it
};

// Reads one p11-kit module file ("module: PATH", "enable-in:",
// "disable-in:", "trust-policy:"); nullopt when it names no module, is not
// meant for this program, or only holds trust anchors (no keys live there).
// A relative PATH is in p11-kit's module folder.
std::optional<ModuleEntry> ReadModuleFile(const QString& fileName);

// p11-kit's module folders in the order it reads them, the user's first:
// $XDG_CONFIG_HOME/pkcs11/modules (~/.config by default), then the system's.
QStringList ModuleFolders();

// The same for two paths of one module (a link and its target): the
// process loads a module once.
QString SameModuleKey(const QString& path);

// Every module to load, each path once: p11-kit's (a file of the user's
// replaces a system file of the same name, as p11-kit does), then those of
// chancela.conf in the order given.
std::vector<ModuleEntry> ConfiguredModules();

}  // namespace certservice::token
