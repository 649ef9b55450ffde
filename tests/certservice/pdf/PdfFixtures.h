#pragma once

// PDFs for the tests, made at test time: a document of several pages with
// accented text written by Qt, and the kinds of file made from it by the
// qpdf tool or by hand (see Kind).

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace pdffixtures {

enum class Kind {
    Table,       // as Qt writes it: a cross-reference table
    Stream,      // object streams and a cross-reference stream (qpdf --object-streams=generate)
    Linearized,  // qpdf --linearize
    Updated,     // an incremental update already appended (a new /Info)
    EmptyField,  // an empty signature field "Testemunha" on the first page, added by hand
    Hybrid,      // an update whose table's trailer points at a cross-reference stream too (/XRefStm)
};

// The document of that kind, written to path.
void Write(Kind kind, const QString& path);

// A run of a peer tool: exit code and what it printed.
struct Run {
    int exitCode = -1;
    QString output;  // standard output and error together
};
Run Tool(const QString& program, const QStringList& arguments);

// The text after "startxref" at the end of a PDF.
qint64 LastStartXref(const QByteArray& pdf);

// An incremental update by hand: objects ("n g obj ... endobj" each) and a
// table for them, with /Prev to the file's last section.
QByteArray AppendUpdate(const QByteArray& pdf, const QList<QPair<int, QByteArray>>& objects,
                        const QByteArray& trailerKeys);

}  // namespace pdffixtures
