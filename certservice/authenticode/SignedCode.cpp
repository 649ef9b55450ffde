#include "SignedCode.h"

#include "certificate/CertificateDer.h"
#include "WholeFileWriter.h"

#include "CodeFileReads.h"
#include "CodeSignature.h"
#include "CodeSigningSettings.h"
#include "CodeSigningUsage.h"
#include "FormatTable.h"
#include "LockedCodeFile.h"
#include "ServiceEnvironment.h"
#include "VerifiedSigner.h"
#include "certificate/Certificate.h"
#include "chain/Chain.h"
#include "cms/IncludedCertificates.h"
#include "TrustStatusText.h"
#include "keys/PrivateKey.h"
#include "timestamp/SignatureTimestamp.h"

#include <QUrl>

namespace certservice::authenticode {

namespace {

struct SignerParts {
    std::shared_ptr<Certificate> certificate;
    std::unique_ptr<keys::PrivateKey> key;  // held until the signature is made
    QDateTime signingTime;
    QString documentName;
};

SignerParts PartsOf(const std::shared_ptr<ISigner2>& signer) {
    if (!signer || !signer->Certificate()) {
        throw CertServiceError(ErrorKind::Internal, QStringLiteral("O signatário não tem certificado."));
    }
    SignerParts parts;
    parts.certificate = std::dynamic_pointer_cast<Certificate>(signer->Certificate());
    if (!parts.certificate) {
        throw CertServiceError(ErrorKind::Internal, QStringLiteral("O certificado do signatário não é um certificado deste serviço."));
    }
    const QString name = parts.certificate->GetInfo(CertInfo::SubjectSimpleName);
    const auto refusal = CodeSigningRefusal(parts.certificate->x509());
    const auto refuse = [&] {
        throw CertServiceError(ErrorKind::RefusedByPolicy, QStringLiteral("O certificado \"%1\" não pode assinar código: %2.").arg(name, *refusal));
    };
    // A certificate known to have a key is refused before the key is
    // reached: a token would ask its PIN for nothing.
    if (refusal && parts.certificate->HasPrivateKey()) {
        refuse();
    }
    parts.key = keys::FindPrivateKey(*parts.certificate);
    if (!parts.key) {
        throw CertServiceError(ErrorKind::RefusedByPolicy,
            QStringLiteral("O certificado \"%1\" não pode assinar código: não há chave privada para ele.").arg(name));
    }
    if (refusal) {
        refuse();
    }

    if (const auto attributes = signer->AuthenticatedAttributes()) {
        for (int i = 1; i <= attributes->Count(); ++i) {
            const auto attribute = As<IAttribute>(attributes->Item(i));
            if (attribute->Name() == AttributeName::SigningTime) {
                parts.signingTime = attribute->Value().toDateTime();
            } else if (attribute->Name() == AttributeName::DocumentName) {
                parts.documentName = attribute->Value().toString();
            }
        }
    }
    if (!parts.signingTime.isValid()) {
        parts.signingTime = Now();
    }
    return parts;
}

// An http or https address in ASCII, as the opus info's IA5String holds it.
QString CheckedUrl(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        throw CertServiceError(ErrorKind::Input, QStringLiteral("O endereço da descrição \"%1\" não é um endereço http válido.").arg(text));
    }
    return QString::fromLatin1(url.toEncoded());
}

// The thread's chunk observer is told the reads of signing as one read of
// the file's size: a PE image is read once, copied as it is digested; other
// kinds twice, for their digest and then to copy them.
class SigningProgress {
public:
    SigningProgress(qint64 size, int reads)
        : outer_(CurrentChunkObserver()),
          size_(size),
          reads_(reads),
          scope_(outer_ ? ChunkObserver([this](qint64 done, qint64 total) { Tell(done, total); }) : ChunkObserver()) {}
    void NextRead() { ++readsDone_; }

private:
    void Tell(qint64 done, qint64 total) {
        const double thisRead = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
        const double reads = readsDone_ + thisRead;
        outer_(static_cast<qint64>(reads / reads_ * static_cast<double>(size_)), size_);
    }

    ChunkObserver outer_;
    qint64 size_;
    int reads_;
    int readsDone_ = 0;
    ChunkObserverScope scope_;
};

}  // namespace

void SignedCode::Sign(const std::shared_ptr<ISigner2>& signer) {
    InitialiseOpenSsl();
    const SignerParts parts = PartsOf(signer);
    const QString configuredOrSet = descriptionUrl_.isEmpty() ? CodeSigningDescriptionUrl() : descriptionUrl_;
    const QString url = configuredOrSet.isEmpty() ? QString() : CheckedUrl(configuredOrSet);
    // What the signer's options put beside it, found in the stores before
    // the file is locked.
    const X509StackPtr included = IncludedCertificates(parts.certificate->x509(), signer->Options());

    LockedCodeFile opened(fileName_);
    const ContentString& file = opened.Content();
    const auto format = FormatFor(fileName_, file);
    // A signature area that does not add up is refused, not overwritten.
    (void)format->EmbeddedSignature(file);

    SigningRequest request;
    request.certificate = parts.certificate->x509();
    request.certificates = included.get();
    request.key = parts.key->Evp();
    request.signingTime = parts.signingTime;
    request.documentName = parts.documentName;
    request.description = description_;
    request.descriptionUrl = url;
    request.timestampServers = signer->TimestampServers();

    if (const auto* oneRead = dynamic_cast<const SignedInOneRead*>(format.get())) {
        SigningProgress progress(file.Size(), 1);
        // The writer locks the file exclusively to replace it, and its
        // temporary file takes the bytes as they are read and digested.
        opened.Unlock();
        WriteProducedFile(
            fileName_,
            [&](const PieceWriter& write, const WrittenBytesPatcher& overwrite) {
                oneRead->WriteSigned(
                    file,
                    [&](const EncapsulatedContent& content) {
                        request.content = content;
                        return SignCode(request);
                    },
                    write, overwrite);
                // The read ended with the file as it was opened; one changed
                // while the signature was made (a timestamp server may take
                // its time) is not replaced either.
                CheckUnchanged(file);
            },
            FileAccess::Usual);
        return;
    }

    // The other kinds are read twice, for their digest and then to copy
    // them: a cabinet's header is rewritten with the signature's reserved
    // area, which moves the rest of the cabinet, a catalog is the signature's
    // own content, and these and scripts are small beside the images the one
    // read is for.
    SigningProgress progress(file.Size(), 2);
    request.content = format->ContentToSign(file);
    const QByteArray signature = SignCode(request);

    progress.NextRead();
    const ByteRun signedFile = format->WithSignature(file, signature);
    // The writer locks the file exclusively to replace it. It is copied
    // from the same open file, which the copy's last read finds changed if
    // anything wrote it since it was opened: then nothing is written.
    opened.Unlock();
    WriteProducedFile(
        fileName_,
        [&](const PieceWriter& write) {
            ForEachChunk(file, signedFile, [&](QByteArrayView chunk, qint64) { write(chunk); });
        },
        FileAccess::Usual);
}

void SignedCode::Verify(bool /*allowUserInterface*/) {
    InitialiseOpenSsl();
    signer_.reset();
    const LockedCodeFile opened(fileName_);
    const ContentString& file = opened.Content();
    const auto format = FormatFor(fileName_, file);
    const QByteArray signature = format->EmbeddedSignature(file);
    if (signature.isEmpty()) {
        throw CertServiceError(ErrorKind::NotSigned, QStringLiteral("O arquivo \"%1\" não está assinado.").arg(fileName_));
    }
    const CheckedSignature checked = CheckCodeSignature(signature, fileName_);
    format->CheckSignedContent(file, checked.content);
    if (const auto refusal = CodeSigningRefusal(checked.signer.get())) {
        throw CertServiceError(ErrorKind::InvalidSignature,
            QStringLiteral("O certificado do signatário de \"%1\" não pode assinar código: %2.").arg(fileName_, *refusal));
    }

    const QByteArray der = CertificateDer(checked.signer.get());
    if (der.isEmpty()) {
        ThrowOpenSslError(ErrorKind::Damaged, QStringLiteral("O certificado do signatário de \"%1\" está danificado.").arg(fileName_));
    }
    const auto certificate = Certificate::FromDer(der);
    if (checked.timestamp) {
        timestamp::JudgeAtTimestamp(*certificate, *checked.timestamp);
    }

    // Intermediates the signature carries count beside those of "CA".
    const auto chain = std::make_shared<Chain>();
    QList<X509*> carried;
    for (int i = 0; i < sk_X509_num(checked.certificates.get()); ++i) {
        carried.append(sk_X509_value(checked.certificates.get(), i));
    }
    chain->AddExtraCertificates(carried);
    if (!chain->Build(certificate)) {
        throw CertServiceError(ErrorKind::InvalidSignature, QStringLiteral("O certificado do signatário de \"%1\" não é confiável: %2.")
                                   .arg(fileName_, TrustStatusTexts(chain->Status(0)).join(QStringLiteral(", "))));
    }
    signer_ = std::make_shared<VerifiedSigner>(certificate, checked.signingTime, checked.documentName,
                                               checked.timestamp);
}

std::shared_ptr<ISigner2> SignedCode::Signer() const {
    if (!signer_) {
        throw CertServiceError(ErrorKind::Internal, QStringLiteral("Nenhuma assinatura de código foi verificada."));
    }
    return signer_;
}

}  // namespace certservice::authenticode
