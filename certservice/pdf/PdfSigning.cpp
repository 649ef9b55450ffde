// SignPdf: the signature field, its signature dictionary and the CMS
// signature over the bytes around /Contents, appended as one incremental
// update (IncrementalUpdate.h).

#include "PdfSignatures.h"

#include "CertServiceError.h"
#include "IncrementalUpdate.h"
#include "PdfFile.h"
#include "ServiceEnvironment.h"
#include "WholeFileWriter.h"
#include "cms/SignatureTimestampAttribute.h"
#include "cms/SignedMessage.h"
#include "cms/SignerInfoSigning.h"

#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFFormFieldObjectHelper.hh>

#include <set>

namespace certservice {

using namespace pdf;

namespace {

// Room for a time-stamp token, whose size is known only once a server
// answers (its certificates come with it); a larger one signs again.
constexpr qsizetype kTimestampRoom = 12 * 1024;
// Room for the signed attributes, the algorithm identifiers and the DER
// around them.
constexpr qsizetype kStructureRoom = 2 * 1024;
// /ByteRange's four numbers are written once the update is laid out, into
// this many characters kept for them.
constexpr qsizetype kByteRangeWidth = 48;
constexpr int kMaxAttempts = 3;

// Signed in: an empty field of the document, or a new one on the last page.
struct Slot {
    QString name;
    QPDFObjectHandle field;  // null for a new field
};

void RefuseCertifiedWithoutChanges(const PdfFile& file) {
    QPDFObjectHandle references = KeyOf(KeyOf(KeyOf(file.Catalog(), "/Perms"), "/DocMDP"), "/Reference");
    if (!references.isArray()) {
        return;
    }
    for (QPDFObjectHandle reference : references.getArrayAsVector()) {
        if (KeyOf(reference, "/TransformMethod").isNameAndEquals("/DocMDP")) {
            QPDFObjectHandle permission = KeyOf(KeyOf(reference, "/TransformParams"), "/P");
            if (permission.isInteger() && permission.getIntValue() == 1) {
                throw CertServiceError(ErrorKind::RefusedByPolicy,
                    QStringLiteral("O PDF \"%1\" foi certificado sem permitir alterações: ele não aceita mais "
                                   "assinaturas.").arg(file.Name()));
            }
        }
    }
}

Slot ChooseSlot(PdfFile& file, const QString& wanted) {
    if (!wanted.isEmpty()) {
        for (FormField& field : file.EmptySignatureFields()) {
            if (field.name == wanted) {
                if (!field.field.isIndirect()) {
                    break;
                }
                return {field.name, field.field};
            }
        }
        throw CertServiceError(ErrorKind::NotFound,
            QStringLiteral("O PDF \"%1\" não tem um campo de assinatura vazio chamado \"%2\".").arg(file.Name(), wanted));
    }
    std::set<QString> taken;
    if (!file.AcroForm().isNull()) {
        QPDFAcroFormDocumentHelper form(file.Document());
        for (QPDFFormFieldObjectHelper field : form.getFormFields()) {
            taken.insert(QString::fromStdString(field.getFullyQualifiedName()));
        }
    }
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("Assinatura %1").arg(n);
        if (!taken.count(name)) {
            return {name, QPDFObjectHandle::newNull()};
        }
    }
}

QByteArray Text(QPDFObjectHandle object) { return QByteArray::fromStdString(object.unparse()); }

QByteArray Reference(int number) { return QByteArray::number(number) + " 0 R"; }

// The array at key of holder with reference appended: in its own object
// when it is one (written to the update), else in holder's copy.
void Append(IncrementalUpdate& update, QPDFObjectHandle& holderCopy, const char* key, QPDFObjectHandle reference) {
    QPDFObjectHandle array = KeyOf(holderCopy, key);
    if (array.isIndirect() && array.isArray()) {
        QPDFObjectHandle copy = array.shallowCopy();
        copy.appendItem(reference);
        update.AddObject(array.getObjGen(), Text(copy));
        return;
    }
    QPDFObjectHandle copy = array.isArray() ? array.shallowCopy() : QPDFObjectHandle::newArray();
    copy.appendItem(reference);
    holderCopy.replaceKey(key, copy);
}

QByteArray PdfDate(const QDateTime& time) {
    return "(D:" + time.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + "Z)";
}

struct LaidOut {
    QByteArray bytes;          // the update, /Contents still zeros
    qsizetype contentsAt = 0;  // its '<' in bytes
    qsizetype contentsEnd = 0; // after its '>'
};

LaidOut LayOut(PdfFile& file, Slot slot, qsizetype hexLength, const QByteArray& signingTime, char lastByte) {
    IncrementalUpdate update(file, lastByte);
    const int signature = update.NewObjectNumber();
    const QByteArray dictionary = "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /ETSI.CAdES.detached /M " +
                                  signingTime + " /ByteRange [" + QByteArray(kByteRangeWidth, ' ') + "] /Contents <" +
                                  QByteArray(hexLength, '0') + "> >>";
    const qsizetype valueAt = update.AddObject(QPDFObjGen(signature, 0), dictionary);
    const qsizetype rangeAt = valueAt + dictionary.indexOf("/ByteRange [") + 12;
    const qsizetype contentsAt = valueAt + dictionary.indexOf("/Contents <") + 10;

    bool newField = slot.field.isNull();
    QPDFObjectHandle fieldReference;
    if (newField) {
        const int field = update.NewObjectNumber();
        QPDFObjectHandle page = file.LastPage();
        // Invisible (a zero rectangle), printed and locked (flags 4 and 128).
        update.AddObject(QPDFObjGen(field, 0),
                         "<< /Type /Annot /Subtype /Widget /FT /Sig /T " + LiteralString(slot.name) + " /V " +
                             Reference(signature) + " /F 132 /Rect [0 0 0 0] /P " + Text(page) + " >>");
        fieldReference = file.Document().getObject(field, 0);
        QPDFObjectHandle pageCopy = page.shallowCopy();
        const bool annotsInPage = !KeyOf(pageCopy, "/Annots").isIndirect();
        Append(update, pageCopy, "/Annots", fieldReference);
        if (annotsInPage) {
            update.AddObject(page.getObjGen(), Text(pageCopy));
        }
    } else {
        // Written into the text: a reference to an object qpdf has not seen
        // is null to it, and a key set to null is removed.
        QPDFObjectHandle copy = slot.field.shallowCopy();
        copy.removeKey("/V");
        QByteArray field = Text(copy);
        field.insert(field.lastIndexOf(">>"), "/V " + Reference(signature) + ' ');
        update.AddObject(slot.field.getObjGen(), field);
    }

    QPDFObjectHandle form = file.AcroForm();
    QPDFObjectHandle flags = KeyOf(form, "/SigFlags");
    const bool flagsSet = flags.isInteger() && flags.getIntValue() == 3;
    if (newField || !flagsSet) {
        QPDFObjectHandle formCopy = form.isNull() ? QPDFObjectHandle::newDictionary() : form.shallowCopy();
        // 1: the document has signatures; 2: change it only by appending.
        formCopy.replaceKey("/SigFlags", QPDFObjectHandle::newInteger(3));
        if (newField) {
            Append(update, formCopy, "/Fields", fieldReference);
        }
        if (form.isIndirect()) {
            update.AddObject(form.getObjGen(), Text(formCopy));
        } else {
            QPDFObjectHandle catalogCopy = file.Catalog().shallowCopy();
            catalogCopy.replaceKey("/AcroForm", formCopy);
            update.AddObject(file.Catalog().getObjGen(), Text(catalogCopy));
        }
    }
    update.Finish();

    LaidOut laid{update.Bytes(), contentsAt, contentsAt + hexLength + 2};
    const qint64 before = update.FileOffset(contentsAt);
    const qint64 after = update.FileOffset(laid.contentsEnd);
    const qint64 total = update.FileOffset(laid.bytes.size());
    const QByteArray range = "0 " + QByteArray::number(before) + ' ' + QByteArray::number(after) + ' ' +
                             QByteArray::number(total - after);
    laid.bytes.replace(rangeAt, range.size(), range);
    return laid;
}

EvpMdCtxPtr DigestOf(const ContentString& document, const QString& name) {
    EvpMdCtxPtr context(EVP_MD_CTX_new());
    const QString failure = QStringLiteral("Não foi possível calcular o resumo de \"%1\".").arg(name);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        ThrowOpenSslError(ErrorKind::Internal, failure);
    }
    ForEachChunk(document, [&](QByteArrayView chunk) {
        if (EVP_DigestUpdate(context.get(), chunk.data(), static_cast<size_t>(chunk.size())) != 1) {
            ThrowOpenSslError(ErrorKind::Internal, failure);
        }
    });
    return context;
}

// The digest of the whole signed file: the document's (computed once, over
// its chunks) continued with the update around /Contents.
QByteArray SignedDigest(EVP_MD_CTX* document, const LaidOut& laid) {
    EvpMdCtxPtr context(EVP_MD_CTX_new());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!context || EVP_MD_CTX_copy_ex(context.get(), document) != 1 ||
        EVP_DigestUpdate(context.get(), laid.bytes.constData(), static_cast<size_t>(laid.contentsAt)) != 1 ||
        EVP_DigestUpdate(context.get(), laid.bytes.constData() + laid.contentsEnd,
                         static_cast<size_t>(laid.bytes.size() - laid.contentsEnd)) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível calcular o resumo do PDF."));
    }
    return QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length));
}

QByteArray DetachedSignature(const PreparedSigning& signing, const QStringList& servers) {
    CmsContentInfoPtr message(CMS_sign(nullptr, nullptr, nullptr, nullptr, CMS_BINARY | CMS_PARTIAL | CMS_DETACHED));
    if (!message) {
        ThrowOpenSslError(ErrorKind::Internal,
            QStringLiteral("Não foi possível assinar com o certificado \"%1\".").arg(signing.signerName));
    }
    ApplySigning(message.get(), signing);
    AddSignatureTimestamp(LastSignerInfo(message.get()), servers);
    return EncodeMessage(message.get());
}

qsizetype ExpectedSize(const PreparedSigning& signing, bool timestamped) {
    qsizetype size = kStructureRoom + EVP_PKEY_get_size(signing.key->Evp());
    for (int i = 0; i < sk_X509_num(signing.certificates.get()); ++i) {
        size += i2d_X509(sk_X509_value(signing.certificates.get(), i), nullptr);
    }
    return size + (timestamped ? kTimestampRoom : 0);
}

}  // namespace

PdfSignatureMade SignPdf(const ContentString& document, const std::shared_ptr<ISigner2>& signer,
                         const PdfSigningOptions& options, const QString& outputFile) {
    PdfFile file(document);
    Slot slot = ReadingPdf(file.Name(), [&] {
        RefuseCertifiedWithoutChanges(file);
        return ChooseSlot(file, options.fieldName);
    });
    const char lastByte = document.Slice(document.Size() - 1, 1).Bytes().at(0);

    // The key and certificates as for any document; the digest is put in
    // below, over the signed bytes. No signing-time attribute (the time is
    // /M) and no content hints (the document is the file itself).
    PreparedSigning signing = PrepareSigning(signer, QByteArrayView());
    signing.attributes = {};
    signing.withoutSigningTime = true;
    const QStringList servers = signer->TimestampServers();
    const EvpMdCtxPtr documentDigest = DigestOf(document, file.Name());
    const QByteArray signingTime = PdfDate(Now());

    qsizetype hexLength = 2 * ExpectedSize(signing, !servers.isEmpty());
    for (int attempt = 1;; ++attempt) {
        LaidOut laid = ReadingPdf(file.Name(), [&] { return LayOut(file, slot, hexLength, signingTime, lastByte); });
        signing.digest = SignedDigest(documentDigest.get(), laid);
        const QByteArray signature = DetachedSignature(signing, servers).toHex();
        if (signature.size() <= hexLength) {
            // The rest of the placeholder stays zeros: DER ends by itself.
            laid.bytes.replace(laid.contentsAt + 1, signature.size(), signature);
            WriteProducedFile(outputFile, [&](const PieceWriter& write) {
                ForEachChunk(document, write);
                write(laid.bytes);
            }, FileAccess::Usual);
            return {slot.name, document.Size() + laid.bytes.size()};
        }
        if (attempt == kMaxAttempts) {
            throw CertServiceError(ErrorKind::Internal,
                QStringLiteral("A assinatura de \"%1\" não coube no espaço reservado no PDF.").arg(file.Name()));
        }
        // Never a truncated signature: lay out again with room for this
        // one (a new timestamp may be a little larger).
        hexLength = signature.size() + (servers.isEmpty() ? 512 : 4096);
    }
}

}  // namespace certservice
