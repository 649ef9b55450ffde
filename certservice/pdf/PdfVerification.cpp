// FindPdfSignatures: every signed field with its CMS message, the bytes its
// /ByteRange covers and whether that range is sound, and what the document
// had changed after its revision (PdfChanges.h).

#include "PdfSignatures.h"

#include "CertServiceError.h"
#include "PdfChanges.h"
#include "PdfFile.h"

#include <QRegularExpression>

#include <openssl/asn1.h>

#include <algorithm>

namespace certservice {

using namespace pdf;

namespace {

// A /Contents larger than this is no signature this program checks.
constexpr qint64 kMaxContents = 4 * 1024 * 1024;
// Compared with the /SubFilter name once Found has dropped its leading slash; any other form
// leaves a problem on the signature.
const QStringList kCmsForms{QStringLiteral("ETSI.CAdES.detached"), QStringLiteral("adbe.pkcs7.detached")};

// An entry that is missing or not a string reads as empty bytes, from which PdfTime, for one,
// makes an invalid time.
QByteArray Bytes(QPDFObjectHandle string) {
    return string.isString() ? QByteArray::fromStdString(string.getStringValue()) : QByteArray();
}

// The DER message without the zeros that fill the rest of the placeholder.
QByteArray WithoutPadding(const QByteArray& contents) {
    const auto* start = reinterpret_cast<const unsigned char*>(contents.constData());
    const unsigned char* at = start;
    long length = 0;
    int tag = 0;
    int objectClass = 0;
    // Moves at past the tag and length bytes and sets length to the size of the value alone, so
    // the whole message is the sum of both: a header 30 82 01 00 takes 4 bytes and announces 256,
    // and 260 bytes are kept.
    const int read = ASN1_get_object(&at, &length, &tag, &objectClass, static_cast<long>(contents.size()));
    // Bit 0x80 is also set when the announced length runs past the buffer, so the cut below stays
    // within contents. 0x21 is a constructed value of indefinite length, which has no length to
    // cut at.
    if ((read & 0x80) != 0 || read == 0x21) {
        return contents;  // damaged or of indefinite length: the parser says which
    }
    return contents.left(static_cast<qsizetype>(at - start) + length);
}

// D:YYYYMMDDHHmmSS followed by Z, +HH'mm' or -HH'mm'; invalid otherwise.
QDateTime PdfTime(const QByteArray& text) {
    // The zone is optional: without one, or with Z, group 3 stays empty and the time counts as
    // UTC.
    static const QRegularExpression date(
        QStringLiteral("^D:(\\d{14})(Z|([+-])(\\d{2})'?(\\d{2})?'?)?"));
    const auto match = date.match(QString::fromLatin1(text));
    if (!match.hasMatch()) {
        return {};
    }
    const QDateTime local = QDateTime::fromString(match.captured(1), QStringLiteral("yyyyMMddHHmmss"));
    int offset = 0;
    if (!match.captured(3).isEmpty()) {
        // In seconds: -03'00' gives (3 * 60 + 0) * 60 * -1 = -10800, so 12:00 local becomes 15:00
        // UTC. Missing minutes convert to 0.
        offset = (match.captured(4).toInt() * 60 + match.captured(5).toInt()) * 60 * (match.captured(3) == u'-' ? -1 : 1);
    }
    return QDateTime(local.date(), local.time(), Qt::OffsetFromUTC, offset).toUTC();
}

// QByteArray::fromHex skips characters that are not hex digits, so without this test other bytes
// could sit in the gap unnoticed. White space passes because a PDF hex string may contain it.
bool IsHex(const QByteArray& text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ' ' || c == '\r' ||
               c == '\n' || c == '\t';
    });
}

// Returns an empty string when the range is sound, and only then sets signedBytes and revisionEnd;
// FindPdfSignatures takes a revisionEnd of 0 as the mark of an unsound range.
QString RangeProblem(PdfFile& file, QPDFObjectHandle signature, const QByteArray& contents, PdfSignatureFound& found) {
    const QString malformed = QStringLiteral("O intervalo de bytes (/ByteRange) da assinatura está malformado.");
    QPDFObjectHandle range = KeyOf(signature, "/ByteRange");
    if (!range.isArray() || range.getArrayNItems() != 4) {
        return malformed;
    }
    // Two pairs of offset and length. With n[0] at 0, the first part ends at n[1] and the gap runs
    // from there to n[2].
    qint64 n[4];
    for (int i = 0; i < 4; ++i) {
        QPDFObjectHandle item = range.getArrayItem(i);
        if (!item.isInteger() || item.getIntValue() < 0) {
            return malformed;
        }
        n[i] = item.getIntValue();
    }
    const qint64 size = file.Size();
    if (n[0] != 0) {
        return QStringLiteral("O intervalo de bytes da assinatura não começa no início do arquivo.");
    }
    // The gap needs room for '<' and '>' and at most two digits for each byte of kMaxContents,
    // which bounds what is read below. Subtracting n[2] from size avoids overflow in n[2] + n[3]:
    // with size 1000, the range 0 400 600 400 just fits, and an n[2] past the end makes the right
    // side negative and fails.
    if (n[1] < 1 || n[2] < n[1] + 2 || n[2] - n[1] > 2 * kMaxContents + 2 || n[3] > size - n[2]) {
        return malformed;
    }
    // The gap is exactly this dictionary's /Contents: its hex string, from
    // '<' to '>', within reach after the dictionary's start.
    const QByteArray gap = file.Content().Slice(n[1], n[2] - n[1]).Bytes();
    const QByteArray hex = gap.mid(1, gap.size() - 2);
    const std::map<QPDFObjGen, QPDFXRefEntry> table = file.Document().getXRefTable();
    const auto entry = table.find(signature.getObjGen());
    // Type 1 is an object stored at a byte offset of its own. One inside an object stream, or
    // without an entry, has no offset to compare and is refused.
    const bool afterDictionary = entry != table.end() && entry->second.getType() == 1 &&
                                 entry->second.getOffset() < n[1];
    // Comparing the decoded gap with the parsed /Contents ties the range to this signature; a gap
    // around some other hex string fails here.
    if (!gap.startsWith('<') || !gap.endsWith('>') || !IsHex(hex) || QByteArray::fromHex(hex) != contents ||
        !afterDictionary) {
        return QStringLiteral("O intervalo de bytes da assinatura não deixa de fora exatamente o seu próprio "
                              "conteúdo (/Contents).");
    }
    const qint64 end = n[2] + n[3];
    // Sixteen bytes hold the marker and a few line ends; max keeps the start from going negative
    // in a very short range.
    const qint64 from = std::max<qint64>(0, end - 16);
    QByteArray tail = file.Content().Slice(from, end - from).Bytes();
    while (!tail.isEmpty() && (tail.endsWith('\n') || tail.endsWith('\r'))) {
        tail.chop(1);
    }
    if (!tail.endsWith("%%EOF")) {
        return QStringLiteral("O intervalo de bytes da assinatura não termina onde termina uma revisão do documento.");
    }
    // The two parts around the gap, in file order: 0 400 600 400 gives 800 bytes, without the 200
    // of the /Contents string.
    found.signedBytes = ContentString::Joined({file.Content().Slice(0, n[1]), file.Content().Slice(n[2], n[3])});
    found.revisionEnd = end;
    return {};
}

PdfSignatureFound Found(PdfFile& file, const FormField& field) {
    PdfSignatureFound found;
    found.fieldName = field.name;
    QPDFObjectHandle signature = KeyOf(field.field, "/V");
    QPDFObjectHandle form = KeyOf(signature, "/SubFilter");
    // getName includes the slash, which mid(1) removes. A missing /SubFilter becomes an empty
    // string and ends up as an unknown type below.
    found.subFilter = form.isName() ? QString::fromStdString(form.getName()).mid(1) : QString();
    found.time = PdfTime(Bytes(KeyOf(signature, "/M")));
    const QByteArray contents = Bytes(KeyOf(signature, "/Contents"));
    found.message = WithoutPadding(contents);
    if (found.subFilter == QStringLiteral("adbe.x509.rsa_sha1")) {
        found.problem = QStringLiteral("Assinatura do tipo adbe.x509.rsa_sha1 não verificada: essa forma antiga "
                                       "assina um resumo SHA-1, que não é mais seguro, fora de uma mensagem CMS.");
    } else if (!kCmsForms.contains(found.subFilter)) {
        found.problem = QStringLiteral("Assinatura do tipo \"%1\" não verificada: tipo desconhecido.").arg(found.subFilter);
    }
    // Called even when the form was already refused, because it also fills in revisionEnd, which
    // the sorting and the search for later changes rely on. The form's problem, set first, takes
    // precedence over the range's.
    const QString rangeProblem = RangeProblem(file, signature, contents, found);
    if (found.problem.isEmpty()) {
        found.problem = rangeProblem;
    }
    return found;
}

}  // namespace

std::vector<PdfSignatureFound> FindPdfSignatures(const ContentString& document) {
    PdfFile file(document);
    return ReadingPdf(file.Name(), [&] {
        std::vector<PdfSignatureFound> found;
        for (const FormField& field : file.SignatureFields()) {
            // A signature field whose /V is no dictionary holds no signature and is left out.
            if (KeyOf(field.field, "/V").isDictionary()) {
                found.push_back(Found(file, field));
            }
        }
        // In the order they were made; one whose range is unsound last.
        std::stable_sort(found.begin(), found.end(), [](const PdfSignatureFound& a, const PdfSignatureFound& b) {
            // Zero would sort first, so it is swapped for the largest value: ends of 900, 0 and
            // 400 come out as 400, 900, 0. Equal ends keep the order of their fields.
            const qint64 inf = std::numeric_limits<qint64>::max();
            return (a.revisionEnd ? a.revisionEnd : inf) < (b.revisionEnd ? b.revisionEnd : inf);
        });
        for (PdfSignatureFound& signature : found) {
            // Without a sound range there is no revision to compare with, so the changes count as
            // Other. A revision ending exactly at the file's size has nothing after it, and
            // changesAfter keeps its initial value.
            if (signature.revisionEnd == 0) {
                signature.changesAfter = PdfChangesAfter::Other;
            } else if (signature.revisionEnd < file.Size()) {
                signature.changesAfter = ChangesSince(file, signature.revisionEnd);
            }
        }
        return found;
    });
}

}  // namespace certservice
