#pragma once

// Reading a whole document while no program writes it.

#include "ContentString.h"

#include <QByteArray>
#include <QString>

namespace commands {

// Opens the file, takes an advisory shared lock without waiting
// (flock(LOCK_SH | LOCK_NB)) and reads all of it into one buffer; the lock
// goes with the file's closing. The read is exclusive of writers, not of
// other readers: a file another process holds locked for writing (LOCK_EX,
// as the program's own writer does), a folder, a device or a pipe is
// refused. Throws CertServiceError with a Portuguese message naming the
// file and the system's reason.
QByteArray ReadWholeFileExclusively(const QString& fileName);

// The same file, opened and locked as ReadWholeFileExclusively does, as a
// content the service reads in chunks: the lock is held as long as the
// content (or a copy of it) lives. A file of one chunk or less is read at
// once and let go.
certservice::ContentString OpenContentExclusively(const QString& fileName);

// Refuses, with the same messages, what ReadWholeFileExclusively refuses
// before it locks: a file that cannot be opened, a folder, a device or a
// pipe (at once, without waiting for a writer). For the commands whose file
// the service opens itself, as code signing does.
void CheckRegularFile(const QString& fileName);

}  // namespace commands
