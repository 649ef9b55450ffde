/*
 * Exports a store through the service and writes the result to one file, with the line ends of
 * Base64 text made uniform first.
 */
#include "CoreOnly.h"

#include "ExportStore.h"

#include "WholeFileWriter.h"

#include <QRegularExpression>
#include <QStringList>

using namespace certservice;

namespace commands {
namespace {

QByteArray CrLfLines(const QByteArray& text) {
    // The pair comes first in the pattern, so CR LF counts as one break and not two. "AB\nCD\n"
    // splits into "AB", "CD" and an empty last piece, which is dropped, giving "AB\r\nCD\r\n".
    QStringList lines = QString::fromLatin1(text).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    // A line break at the very end ends the last line; it starts none.
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    QByteArray written;
    written.reserve(text.size() + lines.size() * 2);
    for (const QString& line : lines) {
        written += line.toLatin1() + "\r\n";
    }
    return written;
}

}  // namespace

ExportStoreResult ExportStore(const ExportStoreRequest& request) {
    const QByteArray exported = request.store->Export(request.format, request.base64 ? Encoding::Base64 : Encoding::Binary);
    WriteWholeFile(request.output, request.base64 ? CrLfLines(exported) : exported, FileAccess::Usual);
    return {request.output, request.store->Certificates()->Count()};
}

}  // namespace commands
