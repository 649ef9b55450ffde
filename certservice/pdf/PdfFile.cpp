/*
 * Opens a PDF, or the first bytes of one, through qpdf and refuses it unless it reads without a
 * password or repair. The constructor loads the pages and catalog, rejects the file if qpdf
 * warned, and only then reads the raw tail to learn where the last cross-reference section starts
 * and of which kind it is. qpdf reads objects lazily, so damage can still surface later;
 * SignatureFields therefore checks the warnings again after its walk.
 */
#include "PdfFile.h"

#include "CertServiceError.h"
#include "PrefixSource.h"

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/FileInputSource.hh>

#include <QFileInfo>
#include <QRegularExpression>

#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFFormFieldObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>

namespace certservice::pdf {

namespace {

// A reader looks for the end-of-file marker in the last 1024 bytes; a
// little more is read, for files with padding after it.
constexpr qint64 kTailSize = 2048;

// Returned rather than thrown, so that callers write the throw themselves and the compiler sees
// that the path ends there.
CertServiceError Damaged(const QString& name, const QString& detail = {}) {
    return CertServiceError(ErrorKind::Damaged,
        QStringLiteral("O arquivo \"%1\" não é um PDF válido ou está danificado.").arg(name), detail);
}

// The offset after the last "startxref" of the file.
qint64 FindLastStartXref(const ContentString& content, const QString& name) {
    const qint64 size = content.Size();
    // A 5000-byte file is read from 2952 on, a 1000-byte one from 0.
    const qint64 from = std::max<qint64>(0, size - kTailSize);
    const QByteArray tail = content.Slice(from, size - from).Bytes();
    // Each incremental update adds its own startxref, so the last one belongs to the newest
    // revision within content.
    const qsizetype at = tail.lastIndexOf("startxref");
    if (at < 0) {
        throw Damaged(name, QStringLiteral("no startxref in the last %1 bytes").arg(kTailSize));
    }
    // White space must follow the digits, so a number cut off by the end of the file is not taken
    // for a shorter offset. Fifteen digits at most always fit a qint64.
    static const QRegularExpression number(QStringLiteral("^startxref[\\r\\n\\t \\f]+(\\d{1,15})[\\r\\n\\t \\f]"));
    const auto match = number.match(QString::fromLatin1(tail.mid(at, 64)));
    if (!match.hasMatch()) {
        throw Damaged(name, QStringLiteral("startxref without an offset"));
    }
    const qint64 offset = match.captured(1).toLongLong();
    if (offset <= 0 || offset >= size) {
        throw Damaged(name, QStringLiteral("startxref %1 outside the file").arg(offset));
    }
    return offset;
}

// Needs an offset inside the content, as FindLastStartXref ensures. The bytes there decide: "xref"
// begins a table, whose trailer tells a hybrid file apart, and something like "12 0 obj" begins a
// cross-reference stream.
CrossReferenceKind KindAt(const ContentString& content, qint64 offset, QPDFObjectHandle trailer,
                          const QString& name) {
    const QByteArray start = content.Slice(offset, std::min<qint64>(64, content.Size() - offset)).Bytes();
    if (start.startsWith("xref")) {
        return trailer.hasKey("/XRefStm") ? CrossReferenceKind::Hybrid : CrossReferenceKind::Table;
    }
    static const QRegularExpression object(QStringLiteral("^\\d+[\\r\\n\\t \\f]+\\d+[\\r\\n\\t \\f]+obj"));
    if (object.match(QString::fromLatin1(start)).hasMatch()) {
        return CrossReferenceKind::Stream;
    }
    throw Damaged(name, QStringLiteral("startxref %1 points at neither a table nor a stream").arg(offset));
}

}  // namespace

// The null object for a missing step lets callers nest lookups, as in KeyOf(KeyOf(a, "/Perms"),
// "/DocMDP"), without testing each level.
QPDFObjectHandle KeyOf(QPDFObjectHandle dictionary, const char* key) {
    return dictionary.isDictionary() ? dictionary.getKey(key) : QPDFObjectHandle::newNull();
}

// Gives the ReadingPdf template in the header a way to reach Damaged, which is local to this file.
void ThrowDamaged(const QString& name, const char* detail) { throw Damaged(name, QString::fromUtf8(detail)); }

QString DocumentName(const ContentString& content) {
    const QString file = content.FileName();
    return file.isEmpty() ? QStringLiteral("documento") : QFileInfo(file).fileName();
}

PdfFile::PdfFile(const ContentString& content) : PdfFile(content, content.Size()) {}

// content_ is cut to size, so the later search for startxref finds the one of that revision and
// not of the whole file.
PdfFile::PdfFile(const ContentString& whole, qint64 size)
    : content_(whole.Slice(0, size)), name_(DocumentName(whole)), qpdf_(std::make_unique<QPDF>()) {
    // This only keeps warnings from being printed; qpdf still collects them for RequireUnrepaired.
    qpdf_->setSuppressWarnings(true);
    // A broken cross-reference makes qpdf throw instead of rebuilding it
    // from the objects it finds: see the header.
    qpdf_->setAttemptRecovery(false);
    try {
        const std::string description = name_.toStdString();
        std::shared_ptr<InputSource> source;
        if (whole.IsStreamed()) {
            // qpdf reads the file by name, where it needs; the content keeps
            // its shared lock meanwhile, and its reads check it is unchanged.
            auto file = std::make_shared<FileInputSource>();
            file->setFilename(QFile::encodeName(whole.FileName()).constData());
            source = file;
        } else {
            // The Buffer does not own or copy these bytes, so memory_ must stay unmodified while
            // qpdf_ lives. Both are declared before qpdf_ and so are destroyed after it.
            memory_ = content_.Bytes();
            buffer_ = std::make_unique<Buffer>(reinterpret_cast<unsigned char*>(memory_.data()),
                                               static_cast<size_t>(memory_.size()));
            source = std::make_shared<BufferInputSource>(description, buffer_.get());
        }
        qpdf_->processInputSource(std::make_shared<PrefixSource>(source, size));
        // A document with an empty user password opens without an exception and is caught here;
        // one that needs a password throws qpdf_e_password and gets the same message below.
        if (qpdf_->isEncrypted()) {
            throw CertServiceError(ErrorKind::Input,
                QStringLiteral("O PDF \"%1\" está criptografado (protegido por senha) e não pode ser assinado.").arg(name_));
        }
        const std::vector<QPDFObjectHandle>& pages = qpdf_->getAllPages();
        if (pages.empty()) {
            throw Damaged(name_, QStringLiteral("no pages"));
        }
        lastPage_ = pages.back();
        if (!Catalog().isDictionary()) {
            throw Damaged(name_, QStringLiteral("no catalog"));
        }
    } catch (const QPDFExc& failure) {
        if (failure.getErrorCode() == qpdf_e_password) {
            throw CertServiceError(ErrorKind::Input,
                QStringLiteral("O PDF \"%1\" está criptografado (protegido por senha) e não pode ser assinado.").arg(name_));
        }
        throw Damaged(name_, QString::fromStdString(failure.what()));
    } catch (const CertServiceError&) {
        // Rethrown as it is, so that the refusal of an encrypted file keeps its Input kind instead
        // of becoming Damaged.
        throw;
    } catch (const std::exception& failure) {
        throw Damaged(name_, QString::fromStdString(failure.what()));
    }
    // Comes after the page walk, so that warnings raised while reading the page tree count too.
    RequireUnrepaired();
    startXref_ = FindLastStartXref(content_, name_);
    kind_ = KindAt(content_, startXref_, Trailer(), name_);
}

PdfFile::~PdfFile() = default;

void PdfFile::RequireUnrepaired() const {
    if (qpdf_->anyWarnings()) {
        std::string detail;
        for (const QPDFExc& warning : qpdf_->getWarnings()) {
            detail += warning.what();
            detail += "; ";
        }
        throw CertServiceError(ErrorKind::Damaged,
            QStringLiteral("O PDF \"%1\" está danificado: só pode ser lido depois de reparado, e um arquivo reparado "
                           "não é assinado. Gere o PDF de novo a partir do original.").arg(name_),
            QString::fromStdString(detail));
    }
}

QPDFObjectHandle PdfFile::Trailer() const { return qpdf_->getTrailer(); }

QPDFObjectHandle PdfFile::Catalog() const { return qpdf_->getRoot(); }

// An /AcroForm that is no dictionary is treated as absent, so callers need to test only for null.
QPDFObjectHandle PdfFile::AcroForm() const {
    QPDFObjectHandle form = KeyOf(Catalog(), "/AcroForm");
    return form.isDictionary() ? form : QPDFObjectHandle::newNull();
}

std::vector<FormField> PdfFile::SignatureFields() const {
    std::vector<FormField> found;
    if (AcroForm().isNull()) {
        return found;
    }
    try {
        QPDFAcroFormDocumentHelper form(*qpdf_);
        for (QPDFFormFieldObjectHelper field : form.getFormFields()) {
            // getFieldType() follows /Parent, so a field that inherits /Sig is found as well.
            if (field.getFieldType() == "/Sig") {
                found.push_back({QString::fromStdString(field.getFullyQualifiedName()), field.getObjectHandle()});
            }
        }
    } catch (const std::exception& failure) {
        throw Damaged(name_, QString::fromStdString(failure.what()));
    }
    RequireUnrepaired();
    return found;
}

std::vector<FormField> PdfFile::EmptySignatureFields() const {
    std::vector<FormField> empty;
    for (FormField& field : SignatureFields()) {
        // Only a dictionary counts as a signature; a field whose /V has another type is still
        // listed as empty.
        if (!KeyOf(field.field, "/V").isDictionary()) {
            empty.push_back(std::move(field));
        }
    }
    return empty;
}

// Takes the larger of /Size and the highest number in the table plus one: with /Size 20 and an
// object 24 the result is 25. A /Size that is missing or no integer starts the search at 1, and
// too small a /Size cannot make a new object replace an existing one.
int PdfFile::NextObjectNumber() const {
    QPDFObjectHandle size = KeyOf(Trailer(), "/Size");
    int next = size.isInteger() ? static_cast<int>(size.getIntValue()) : 1;
    // The table, not the objects: nothing is read or resolved for this.
    for (const auto& [object, entry] : qpdf_->getXRefTable()) {
        next = std::max(next, object.getObj() + 1);
    }
    return next;
}

}  // namespace certservice::pdf
