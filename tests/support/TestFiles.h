#pragma once

// Whole files for the tests: what a file holds, and a file made to hold
// given bytes. Qt Core only, so any test may link it, the command layer's
// too.

#include <QByteArray>
#include <QString>

namespace testfiles {

// The file's bytes, or whenUnreadable when it cannot be opened: a test that
// expects an empty file passes a text no test writes, so that a missing
// file does not read as an empty one.
QByteArray ReadAll(const QString& path, const QByteArray& whenUnreadable = {});

// The bytes of a file the test cannot go on without (a fixture, or a file it
// has just made); one that cannot be read ends the test program, naming it.
QByteArray ReadRequired(const QString& path);

// Creates or replaces the file with exactly these bytes. A test's own files
// are its setup, not what it checks: one that cannot be written ends the
// test program, naming it and the reason.
void WriteAll(const QString& path, const QByteArray& bytes);

}  // namespace testfiles
