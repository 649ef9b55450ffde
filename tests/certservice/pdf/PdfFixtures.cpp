/*
 * Builds PDF test files by starting from one document that Qt writes and deriving the other kinds
 * from it, either through the qpdf tool or by appending raw objects and a cross-reference section.
 * Write picks the recipe and shares one base document between its calls; the helpers that patch
 * files ask qpdf for object numbers and then append after the existing bytes, so earlier offsets
 * stay valid. A tool that fails or a pattern that does not match ends the whole test program
 * through qFatal, so a test never goes on with a half-made file.
 */
#include "PdfFixtures.h"

#include "TestFiles.h"

#include <QGuiApplication>
#include <QPageSize>
#include <QPdfWriter>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocument>

namespace pdffixtures {

namespace {

// Laying out text and writing a PDF need a running QGuiApplication, so the first call has to come
// from inside a test.
QByteArray QtDocument() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("qt.pdf"));
    {
        // The inner block ends the writer's life before the file is read; the PDF is complete only
        // once the writer has finished it.
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setTitle(QStringLiteral("Petição inicial"));
        QTextDocument text;
        QString html;
        for (int section = 1; section <= 6; ++section) {
            html += QStringLiteral("<h1>Seção %1: ação de cobrança</h1>").arg(section);
            for (int paragraph = 0; paragraph < 12; ++paragraph) {
                html += QStringLiteral("<p>Excelentíssimo Senhor Doutor Juiz de Direito da Vara Cível de São João "
                                       "da Boa Vista: a autora, Conceição Araújo, vem à presença de Vossa "
                                       "Excelência requerer a citação do réu.</p>");
            }
        }
        text.setHtml(html);
        text.print(&writer);
    }
    return testfiles::ReadRequired(path);
}

// Options go before the two file names. Any nonzero exit is fatal, and that includes the code qpdf
// gives for mere warnings.
QByteArray ByQpdf(const QByteArray& pdf, const QStringList& options) {
    QTemporaryDir folder;
    const QString in = folder.filePath(QStringLiteral("in.pdf"));
    const QString out = folder.filePath(QStringLiteral("out.pdf"));
    testfiles::WriteAll(in, pdf);
    const Run run = Tool(QStringLiteral("qpdf"), options + QStringList{in, out});
    if (run.exitCode != 0) {
        qFatal("qpdf %s: %s", qPrintable(options.join(' ')), qPrintable(run.output));
    }
    return testfiles::ReadRequired(out);
}

// Asks qpdf for one piece of the file as text, such as the trailer or a single object. The text
// includes error output, because Tool merges both channels.
QString Shown(const QByteArray& pdf, const QString& what) {
    QTemporaryDir folder;
    const QString in = folder.filePath(QStringLiteral("in.pdf"));
    testfiles::WriteAll(in, pdf);
    const Run run = Tool(QStringLiteral("qpdf"), {what, in});
    if (run.exitCode != 0) {
        qFatal("qpdf %s: %s", qPrintable(what), qPrintable(run.output));
    }
    return run.output.trimmed();
}

// Gives the first capture group of the first match as a number, so each pattern needs a group of
// digits: "/Size (\d+)" on "/Size 42" gives 42.
int Captured(const QString& text, const QString& pattern) {
    const auto match = QRegularExpression(pattern).match(text);
    if (!match.hasMatch()) {
        qFatal("no %s in %s", qPrintable(pattern), qPrintable(text));
    }
    return match.captured(1).toInt();
}

}  // namespace

// A program that cannot be started also makes waitForFinished return false, so it ends in the same
// fatal message as one that runs past two minutes. A crash is reported as exit code -1, which no
// caller can take for success.
Run Tool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000)) {
        qFatal("%s did not finish", qPrintable(program));
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

// Skips the 9 letters of the last "startxref" and reads the first line after it. From
// "startxref\n12345\n%%EOF\n" the window trims to "12345\n%%EOF", and its first line gives 12345.
// The last occurrence counts because each update appends its own.
qint64 LastStartXref(const QByteArray& pdf) {
    const qsizetype at = pdf.lastIndexOf("startxref");
    return pdf.mid(at + 9, 24).trimmed().split('\n').first().trimmed().toLongLong();
}

// The given bytes stay an exact prefix of the result, which is what lets a signature over them
// still hold. An object whose number is already in use replaces the earlier one for readers. The
// caller's trailerKeys must bring /Size and /Root, since only /Prev is added here.
QByteArray AppendUpdate(const QByteArray& pdf, const QList<QPair<int, QByteArray>>& objects,
                        const QByteArray& trailerKeys) {
    QByteArray out = pdf;
    if (!out.endsWith('\n')) {
        out += '\n';
    }
    QByteArray table = "xref\n";
    for (const auto& [number, body] : objects) {
        // The offset is taken before the object is appended, so it points at the object's number.
        // Each object gets a subsection of its own, so the numbers need not be consecutive. An
        // entry is exactly 20 bytes, as the format demands: 10 digits, " 00000 n" and a two-byte
        // line end.
        table += QByteArray::number(number) + " 1\n" + QByteArray::number(out.size()).rightJustified(10, '0') +
                 " 00000 n\r\n";
        out += QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n";
    }
    const qint64 xref = out.size();
    out += table + "trailer\n<< " + trailerKeys + " /Prev " + QByteArray::number(LastStartXref(pdf)) +
           " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

void Write(Kind kind, const QString& path) {
    // Made once per process, so all kinds start from the same bytes and the same object numbers.
    static const QByteArray base = QtDocument();
    QByteArray pdf;
    switch (kind) {
    case Kind::Table:
        pdf = base;
        break;
    case Kind::Stream:
        pdf = ByQpdf(base, {QStringLiteral("--object-streams=generate")});
        break;
    case Kind::Linearized:
        pdf = ByQpdf(base, {QStringLiteral("--linearize")});
        break;
    case Kind::Hybrid: {
        // The new /Info in the table, and a stream listing it too, as
        // writers of hybrid files give both readers what they read.
        const QString trailer = Shown(base, QStringLiteral("--show-object=trailer"));
        // /Size is one more than the highest object number, so it is the first free one. With
        // /Size 40 the new /Info becomes object 40, the cross-reference stream 41, and the new
        // /Size is 42.
        const int size = Captured(trailer, QStringLiteral("/Size (\\d+)"));
        const int root = Captured(trailer, QStringLiteral("/Root (\\d+) 0 R"));
        pdf = base;
        const qint64 info = pdf.size();
        pdf += QByteArray::number(size) + " 0 obj\n<< /Title (H\\355brido) >>\nendobj\n";
        const qint64 stream = pdf.size();
        QByteArray data;
        // Each entry is 6 bytes, matching /W [1 4 1]: type 1 for an object in use, the offset with
        // its high byte first, and generation 0. Offset 70000 is 0x00011170 and gives 01 00 01 11
        // 70 00. The second entry describes the stream itself.
        for (const qint64 offset : {info, stream}) {
            data += '\x01';
            for (int shift = 24; shift >= 0; shift -= 8) {
                data += static_cast<char>((offset >> shift) & 0xff);
            }
            data += '\0';
        }
        pdf += QByteArray::number(size + 1) + " 0 obj\n<< /Type /XRef /Size " + QByteArray::number(size + 2) +
               " /Root " + QByteArray::number(root) + " 0 R /W [1 4 1] /Index [" + QByteArray::number(size) +
               " 2] /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\n";
        const qint64 table = pdf.size();
        // The table lists only the new /Info. Its trailer leads to the stream through /XRefStm and
        // to the base document through /Prev, and startxref points at the table, so that is where
        // a reader begins.
        pdf += "xref\n" + QByteArray::number(size) + " 1\n" + QByteArray::number(info).rightJustified(10, '0') +
               " 00000 n\r\ntrailer\n<< /Size " + QByteArray::number(size + 2) + " /Root " + QByteArray::number(root) +
               " 0 R /Info " + QByteArray::number(size) + " 0 R /Prev " + QByteArray::number(LastStartXref(base)) +
               " /XRefStm " + QByteArray::number(stream) + " >>\nstartxref\n" + QByteArray::number(table) + "\n%%EOF\n";
        break;
    }
    case Kind::Updated:
    case Kind::EmptyField: {
        const QString trailer = Shown(base, QStringLiteral("--show-object=trailer"));
        const int size = Captured(trailer, QStringLiteral("/Size (\\d+)"));
        const int root = Captured(trailer, QStringLiteral("/Root (\\d+) 0 R"));
        // Updated adds one object and EmptyField two, the field and the form; the page's
        // annotation array and the catalog are rewritten under their old numbers and do not count.
        const QByteArray keys = "/Size " + QByteArray::number(size + (kind == Kind::Updated ? 1 : 2)) + " /Root " +
                                QByteArray::number(root) + " 0 R";
        if (kind == Kind::Updated) {
            pdf = AppendUpdate(base, {{size, "<< /Title (Peti\\347\\343o revisada) /Producer (Chancela testes) >>"}},
                               keys + " /Info " + QByteArray::number(size) + " 0 R");
            break;
        }
        const int firstPage = Captured(Shown(base, QStringLiteral("--show-pages")), QStringLiteral("page 1: (\\d+) 0 R"));
        const QString page = Shown(base, QStringLiteral("--show-object=%1").arg(firstPage));
        const QString catalog = Shown(base, QStringLiteral("--show-object=%1").arg(root));
        // Qt gives each page an array of annotations of its own, empty.
        const int annots = Captured(page, QStringLiteral("/Annots (\\d+) 0 R"));
        QString annotations = Shown(base, QStringLiteral("--show-object=%1").arg(annots));
        // The annotation array is replaced whole and an /AcroForm is added to the catalog below,
        // so existing annotations would be lost and an existing form would be listed twice.
        // Removing spaces makes "[ ]" compare equal to "[]".
        if (annotations.remove(' ') != QStringLiteral("[]") || catalog.contains(QStringLiteral("/AcroForm"))) {
            qFatal("the base document has annotations or a form already: %s %s", qPrintable(page), qPrintable(catalog));
        }
        const QByteArray field = QByteArray::number(size) + " 0 R";
        // One object serves as both the form field and its widget on the page, so the form and the
        // page's annotations refer to the same number. It has no /V, which is what makes the
        // signature field empty. The catalog is cut at its last ">>" to add the form and then
        // closed again.
        pdf = AppendUpdate(
            base,
            {{size, "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Testemunha) /F 4 /Rect [72 72 272 122] /P " +
                        QByteArray::number(firstPage) + " 0 R >>"},
             {size + 1, "<< /Fields [" + field + "] >>"},
             {annots, "[" + field + "]"},
             {root, catalog.left(catalog.lastIndexOf(QStringLiteral(">>"))).toLatin1() + " /AcroForm " +
                        QByteArray::number(size + 1) + " 0 R >>"}},
            keys);
        break;
    }
    }
    testfiles::WriteAll(path, pdf);
}

}  // namespace pdffixtures
