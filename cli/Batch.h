#pragma once

// Several input files in one call: each is worked on and reported on its
// own line, and a failure of one does not stop the others. With --jobs N,
// up to N files are worked on at once, each on a thread of its own (with
// its own store connection); their lines still come in the order given.

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace cli {

class Output;

// What one file gave: the lines of text for standard output (the first
// is prefixed with the file's name), the same as JSON members, and the
// exit code it counts for (a failed check still shows its lines).
struct FileResult {
    QStringList lines;
    QJsonObject json;
    int code = 0;
    QString problem;  // for a failed check: the message on standard error
    QString problemCode;  // and its machine name, the JSON's "errorCode"
    bool namedFirst = true;  // false: the lines name the file themselves
};

// Runs work for every file in order. A failure (the service's, or one of
// the tool's own) is written to standard error as "FILE: message" and
// into the JSON "results" as {"file", "ok": false, "error", "errorCode"}; the exit code
// is the worst of all files.
// With jobs above 1, work runs on that many threads at once: it must then
// make its own service objects for each file.
// Independent: no file the batch writes is one it reads or writes again
// (SigningBatch tells); one at a time, its outputs are then named in groups
// after one sync of the file system for each (certservice::HeldNames), and
// each file's lines come once its outputs have their names.
enum class Outputs { Dependent, Independent };
int RunOverFiles(const QStringList& files, Output& output, const std::function<FileResult(const QString&)>& work,
                 int jobs = 1, Outputs outputs = Outputs::Dependent);

struct Arguments;
// --jobs N: a whole number from 1 on; without it, the machine's cores.
// Throws UsageError for anything else.
int JobsOf(const Arguments& arguments);

}  // namespace cli
