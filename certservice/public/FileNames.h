#pragma once

// What a file name stands for on disk, as the whole-file writer
// (WholeFileWriter.h) sees an output: the name itself, so a symbolic link at
// it is a file of its own, and not the file it points to.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace certservice {

// True when something is at the name: a file, a folder, or a symbolic link,
// also one that points nowhere.
bool NameIsTaken(const QString& fileName);

// True when writing output would replace the file that input reads: the
// same file (also through a link at input, or a second hard link), or, where
// either does not exist yet, the same path. A link at output that points to
// input is not the same: writing replaces the link.
bool SameFile(const QString& input, const QString& output);

// A name as the system gives it (argv, a folder's listing) and back, byte
// for byte. Qt decodes bytes that are no UTF-8 (old archives' cp1252 names)
// to U+FFFD, which no longer names the file; here each such byte becomes a
// lone surrogate U+DC80..U+DCFF, which UTF-8 cannot hold, and
// FileNameBytes turns it back into the byte (shown, it prints as U+FFFD).
QString FileNameFromBytes(QByteArrayView bytes);
QByteArray FileNameBytes(const QString& fileName);
// A program's arguments as FileNameFromBytes reads them, after Qt took its
// own out of argv (QCoreApplication::arguments() would lose those bytes).
QStringList ProgramArguments(int argc, const char* const* argv);
// True when the name is a file, or a link to one.
bool IsFile(const QString& fileName);

}  // namespace certservice
