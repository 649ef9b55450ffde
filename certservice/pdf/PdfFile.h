#pragma once

// A PDF document opened for signing or verifying: qpdf reads its objects,
// and what an incremental update needs to know is found here once (the
// catalog, the last page, the form and its empty signature fields, the kind
// of the last cross-reference section and where it starts).
//
// An encrypted document is refused, and so is a damaged one that qpdf
// could read only by reconstructing it: an update appended to a file whose
// structure each reader repairs its own way would be signed bytes that mean
// different things to different readers.

#include "CertServiceError.h"
#include "ContentString.h"

#include <QByteArray>
#include <QString>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <memory>
#include <vector>

namespace certservice::pdf {

enum class CrossReferenceKind {
    Table,   // "xref" and a trailer dictionary
    Stream,  // a /Type /XRef stream
    Hybrid,  // a table whose trailer points at a stream (/XRefStm) as well
};

struct FormField {
    QString name;  // fully qualified ("parte.assinatura")
    QPDFObjectHandle field;
};

class PdfFile {
public:
    // Throws CertServiceError naming the file: Input for an encrypted one,
    // Damaged for one that is no PDF or that had to be repaired.
    explicit PdfFile(const ContentString& content);
    // The document as it was at an earlier revision: its first size bytes.
    PdfFile(const ContentString& content, qint64 size);
    ~PdfFile();
    PdfFile(const PdfFile&) = delete;
    PdfFile& operator=(const PdfFile&) = delete;

    QPDF& Document() { return *qpdf_; }
    const ContentString& Content() const { return content_; }
    QString Name() const { return name_; }
    qint64 Size() const { return content_.Size(); }

    QPDFObjectHandle Trailer() const;
    QPDFObjectHandle Catalog() const;
    QPDFObjectHandle LastPage() const { return lastPage_; }
    // The catalog's /AcroForm, a null object when there is none.
    QPDFObjectHandle AcroForm() const;
    // Terminal fields of type /Sig, with and without a value.
    std::vector<FormField> SignatureFields() const;
    std::vector<FormField> EmptySignatureFields() const;

    CrossReferenceKind CrossReference() const { return kind_; }
    qint64 LastStartXref() const { return startXref_; }
    // The highest object number in use plus one: the first a new object gets.
    int NextObjectNumber() const;

private:
    void RequireUnrepaired() const;
    ContentString content_;
    QString name_;
    QByteArray memory_;  // qpdf reads a document in memory from here
    std::unique_ptr<Buffer> buffer_;
    std::unique_ptr<QPDF> qpdf_;
    QPDFObjectHandle lastPage_;
    CrossReferenceKind kind_ = CrossReferenceKind::Table;
    qint64 startXref_ = 0;
};

// dictionary's value at key; a null object when it is no dictionary or has
// none (qpdf warns, or throws, at a key asked of another type).
QPDFObjectHandle KeyOf(QPDFObjectHandle dictionary, const char* key);

// Runs work, turning qpdf's failures into Damaged naming the file.
template <typename Work>
auto ReadingPdf(const QString& name, Work work) -> decltype(work());
[[noreturn]] void ThrowDamaged(const QString& name, const char* detail);

template <typename Work>
auto ReadingPdf(const QString& name, Work work) -> decltype(work()) {
    try {
        return work();
    } catch (const CertServiceError&) {
        throw;
    } catch (const std::exception& failure) {
        ThrowDamaged(name, failure.what());
    }
}

// The file's name as the user knows it, for messages.
QString DocumentName(const ContentString& content);

}  // namespace certservice::pdf
