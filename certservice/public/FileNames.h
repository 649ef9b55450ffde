#pragma once

// What a file name stands for on disk, as the whole-file writer
// (WholeFileWriter.h) sees an output: the name itself, so a symbolic link at
// it is a file of its own, and not the file it points to.

#include <QString>

namespace certservice {

// True when something is at the name: a file, a folder, or a symbolic link,
// also one that points nowhere.
bool NameIsTaken(const QString& fileName);

// True when writing output would replace the file that input reads: the
// same file (also through a link at input, or a second hard link), or, where
// either does not exist yet, the same path. A link at output that points to
// input is not the same: writing replaces the link.
bool SameFile(const QString& input, const QString& output);

}  // namespace certservice
