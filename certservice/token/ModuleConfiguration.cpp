/*
 * Gathers the list of PKCS #11 modules from two sources, p11-kit's module files and the paths in
 * the settings file. ConfiguredModules walks the folders in order, has ReadModuleFile parse and
 * filter each file, and appends the settings' paths last. Two sets carry the precedence through
 * that walk: one of file names, so an earlier folder hides a later one, and one of SameModuleKey
 * results, so one library under two paths is listed once.
 */
#include "ModuleConfiguration.h"

#include "SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSettings>

#include <cerrno>

namespace certservice::token {

namespace {

// The program name p11-kit compares enable-in and disable-in with.
QString ProgramName() {
    // glibc sets this to what follows the last slash of argv[0], so a program started through a
    // link is known by the link's name.
    return QString::fromLocal8Bit(program_invocation_short_name);
}

bool ListNames(const QString& list, const QString& program) {
    // Whole names are compared, with case: "foo, bar" matches "bar" but not "ba".
    for (const QString& name : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (name.trimmed() == program) {
            return true;
        }
    }
    return false;
}

bool IsYes(const QString& value) {
    const QString word = value.trimmed().toLower();
    return word == QLatin1String("yes") || word == QLatin1String("true");
}

QString XdgConfigHome() {
    const QString value = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative value is passed over like an empty one; otherwise the folder would depend on the
    // working directory.
    return !value.isEmpty() && QDir::isAbsolutePath(value) ? value : QDir::homePath() + QStringLiteral("/.config");
}

}  // namespace

QString SameModuleKey(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist, so a missing module is still told
    // apart by its cleaned path.
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

std::optional<ModuleEntry> ReadModuleFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return std::nullopt;
    }
    QString module;
    QString enableIn;
    QString disableIn;
    bool trustPolicy = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        // Skips a line with no colon (-1) and one with nothing before it (0).
        if (colon <= 0) {
            continue;
        }
        const QString key = line.left(colon).trimmed();
        const QString value = line.mid(colon + 1).trimmed();
        if (key == QLatin1String("module")) {
            module = value;
        } else if (key == QLatin1String("enable-in")) {
            enableIn = value;
        } else if (key == QLatin1String("disable-in")) {
            disableIn = value;
        } else if (key == QLatin1String("trust-policy")) {
            trustPolicy = IsYes(value);
        }
    }
    const QString program = ProgramName();
    // An absent or empty enable-in sets no limit, while an empty disable-in names nobody; when
    // both lists name the program, disable-in wins.
    if (module.isEmpty() || trustPolicy || (!enableIn.isEmpty() && !ListNames(enableIn, program)) ||
        ListNames(disableIn, program)) {
        return std::nullopt;
    }
    const QString path = QDir::isAbsolutePath(module)
                             ? module
                             : QStringLiteral(CHANCELA_P11_MODULE_PATH) + QLatin1Char('/') + module;
    return ModuleEntry{QFileInfo(fileName).completeBaseName(), QDir::cleanPath(path), fileName};
}

QStringList ModuleFolders() {
    return {XdgConfigHome() + QStringLiteral("/pkcs11/modules"), QStringLiteral(CHANCELA_P11_SYSTEM_MODULES),
            QStringLiteral(CHANCELA_P11_PACKAGE_MODULES)};
}

std::vector<ModuleEntry> ConfiguredModules() {
    std::vector<ModuleEntry> modules;
    QSet<QString> names;
    QSet<QString> paths;
    for (const QString& folder : ModuleFolders()) {
        const QDir directory(folder);
        for (const QString& file : directory.entryList({QStringLiteral("*.module")}, QDir::Files, QDir::Name)) {
            const QString name = QFileInfo(file).completeBaseName();
            if (names.contains(name)) {
                continue;  // a file of the user's, or of /etc, stands for this one
            }
            // The name is taken before the file is read: a user's foo.module that is disabled for
            // this program still hides the system's foo.module.
            names.insert(name);
            // Files of different names may point to one library; the first one read keeps it.
            if (std::optional<ModuleEntry> entry = ReadModuleFile(directory.filePath(file));
                entry && !paths.contains(SameModuleKey(entry->path))) {
                paths.insert(SameModuleKey(entry->path));
                modules.push_back(std::move(*entry));
            }
        }
    }
    const QString settingsFile = PrivateSettingsFile(false);
    const QSettings settings(settingsFile, QSettings::IniFormat);
    for (const QString& given : settings.value(QStringLiteral("tokens/modulos")).toStringList()) {
        const QString path = QDir::cleanPath(given.trimmed());
        if (!path.isEmpty() && !paths.contains(SameModuleKey(path))) {
            paths.insert(SameModuleKey(path));
            modules.push_back({QFileInfo(path).fileName(), path, settingsFile});
        }
    }
    return modules;
}

}  // namespace certservice::token
