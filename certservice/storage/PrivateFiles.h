#pragma once

// Folders and files that only the user may read: created 0700 / 0600, and
// refused when their permissions let other users in.

#include <QString>

namespace certservice::storage {

enum class FolderUse {
    // Holds the store database: nobody else may even list it.
    StoreData,
    // Holds the store key beside the settings file, which Qt may have made
    // with the usual permissions: nobody else may change it.
    KeyAndSettings,
};

// Creates the folder (and missing parents) with mode 0700, then checks it.
void EnsurePrivateFolder(const QString& path, FolderUse use);

// Creates an empty file with mode 0600 unless one exists. Returns true when
// this call made it.
bool CreatePrivateFile(const QString& path);

// Refuses a file that is not the user's own or that group or others may
// read or write; a missing file passes (SQLite's -wal and -shm come and go).
void CheckDatabaseFile(const QString& path);
void CheckKeyFile(const QString& path);

// The message for a store file or folder that other users can reach.
QString ExposedStoreMessage(const QString& path);

}  // namespace certservice::storage
