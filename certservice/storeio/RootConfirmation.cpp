/*
 * Builds the question shown before the "Root" store changes and returns the confirm hook's answer.
 * The hook is looked up first, so without one the call throws before any text is made. The
 * certificates are borrowed and only read; the change itself is left to the caller, which must
 * make it only on true.
 */
#include "RootConfirmation.h"

#include "CertServiceError.h"
#include "ServiceEnvironment.h"
#include "certificate/DistinguishedName.h"

#include <QStringList>

namespace certservice::storeio {

namespace {

// Gives the digest as upper-case hex without separators: the 20 bytes of a SHA-1 become 40
// characters.
QString Sha1Thumbprint(const X509* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(certificate, EVP_sha1(), digest, &length) != 1) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível calcular a impressão digital do certificado."));
    }
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), static_cast<int>(length))
                                   .toHex()
                                   .toUpper());
}

}  // namespace

bool ConfirmRootChange(RootChange change, const std::vector<const X509*>& certificates) {
    const ConfirmHook& confirm = CurrentConfirmHook();
    if (!confirm) {
        throw CertServiceError(ErrorKind::Internal,
            QStringLiteral("Não há como pedir a confirmação do usuário para alterar o repositório \"Root\"."));
    }
    // Chooses between the singular and the plural wording. Callers should pass at least one
    // certificate, as an empty list would ask about 0 of them.
    const bool one = certificates.size() == 1;
    QStringList lines;
    if (change == RootChange::Add) {
        lines << (one ? QStringLiteral("Confiar no certificado abaixo como autoridade de certificação raiz e "
                                       "adicioná-lo ao repositório \"Root\"?")
                      : QStringLiteral("Confiar nos %1 certificados abaixo como autoridades de certificação "
                                       "raiz e adicioná-los ao repositório \"Root\"?")
                            .arg(certificates.size()));
    } else {
        lines << (one ? QStringLiteral("Remover do repositório \"Root\" o certificado abaixo, que deixará de ser "
                                       "uma raiz confiável?")
                      : QStringLiteral("Remover do repositório \"Root\" os %1 certificados abaixo?")
                            .arg(certificates.size()));
    }
    for (const X509* certificate : certificates) {
        // Each certificate adds a blank line, its subject and its thumbprint, so a question about
        // two has 1 + 2 * 3 = 7 lines.
        lines << QString()
              << QStringLiteral("Requerente: %1").arg(DistinguishedNameText(X509_get_subject_name(certificate)))
              << QStringLiteral("Impressão digital (SHA-1): %1").arg(Sha1Thumbprint(certificate));
    }
    return confirm(lines.join(QLatin1Char('\n')));
}

}  // namespace certservice::storeio
