/*
 * Turns what the user typed into a store name, or into one certificate of an opened store, and
 * otherwise refuses with a UsageError that says what was wrong. A certificate is looked for in a
 * fixed order: a short number is a position, 40 hexadecimal digits are a thumbprint, and anything
 * else is a name, if the caller allows names. The first form that fits decides, so a short number
 * that is no position is not tried as a name.
 */
#include "CoreOnly.h"

#include "Selection.h"

#include "ExitCode.h"

#include "CertificateNames.h"
#include "StoreCatalogueNames.h"

#include <QRegularExpression>

using namespace certservice;

namespace cli {

// Outer spaces and case are ignored in the comparison, so " pessoal " gives "My"; the refusal
// quotes the text as it was typed.
QString StoreNameOf(const QString& given) {
    const QString wanted = given.trimmed();
    for (const commands::StoreCatalogueName& row : commands::StoreCatalogueNames()) {
        if (wanted.compare(row.caption, Qt::CaseInsensitive) == 0 ||
            wanted.compare(row.storeName, Qt::CaseInsensitive) == 0) {
            return row.storeName.toString();
        }
    }
    throw UsageError(QStringLiteral("O repositório \"%1\" não existe: use My (Pessoal), AddressBook (Outras Pessoas), "
                                    "CA ou Root.")
                         .arg(given));
}

// The two strings go in with one arg call, so a % in the certificate's name is not taken for a
// placeholder.
QString CandidateLine(int position, const ICertificate2& certificate) {
    return QStringLiteral("  %1\t%2\t%3")
        .arg(position)
        .arg(certificate.Thumbprint(), certificate.GetInfo(CertInfo::SubjectSimpleName));
}

commands::SelectedCertificate ChooseCertificate(const QString& storeName, int mode, const QString& given,
                                                bool byName) {
    commands::SelectedCertificate chosen;
    chosen.store = CoStore::Create();
    chosen.store->Open(StoreLocation::CurrentUser, storeName, mode);
    const auto certificates = chosen.store->Certificates();

    // At most nine digits keep toInt within an int (999999999 is below 2147483647). Longer numbers
    // are no position: the 11 digits of a CPF go on to the name search, and a thumbprint made of
    // decimal digits alone is still read as a thumbprint.
    static const QRegularExpression kPosition(QStringLiteral("^[0-9]{1,9}$"));
    if (kPosition.match(given).hasMatch()) {
        const int position = given.toInt();
        // A stored certificate with its key is had without counting the
        // whole store, which reaches the tokens.
        try {
            chosen.certificate = As<ICertificate2>(certificates->Item(position));
            return chosen;
        } catch (const CertServiceError& error) {
            // Only a missing position becomes a usage error; other failures of the service go up
            // as they are.
            if (error.kind() != ErrorKind::NotFound) {
                throw;
            }
        }
        const int count = certificates->Count();
        throw UsageError(count == 0 ? QStringLiteral("O repositório \"%1\" está vazio: não há certificado na posição %2.")
                                          .arg(storeName, given)
                                    : QStringLiteral("Não há certificado na posição %1 do repositório \"%2\" "
                                                     "(posições de 1 a %3).")
                                          .arg(given, storeName)
                                          .arg(count));
    }

    const int count = certificates->Count();
    QString thumbprint = given;
    thumbprint.remove(QLatin1Char(':')).remove(QLatin1Char(' '));
    static const QRegularExpression kThumbprint(QStringLiteral("^[0-9A-Fa-f]{40}$"));
    if (!kThumbprint.match(thumbprint).hasMatch() && byName) {
        QStringList candidates;
        for (int i = 1; i <= count; ++i) {
            auto certificate = As<ICertificate2>(certificates->Item(i));
            if (commands::NamesCertificate(*certificate, given)) {
                candidates << CandidateLine(i, *certificate);
                // Overwritten by each match, so it is the right one only when exactly one
                // candidate was found; otherwise the function throws and chosen is dropped.
                chosen.certificate = std::move(certificate);
            }
        }
        if (candidates.size() == 1) {
            return chosen;
        }
        if (candidates.isEmpty()) {
            throw UsageError(QStringLiteral("Nenhum certificado do repositório \"%1\" tem \"%2\" no nome, no CPF ou no "
                                            "CNPJ, nem está nessa posição ou tem essa impressão digital.")
                                 .arg(storeName, given));
        }
        throw UsageError(QStringLiteral("\"%1\" serve a %2 certificados do repositório \"%3\"; escolha um pela posição "
                                        "ou pela impressão digital:\n%4")
                             .arg(given)
                             .arg(candidates.size())
                             .arg(storeName, candidates.join(QLatin1Char('\n'))));
    }
    // A text that is no thumbprint gets here only when names are not allowed, since the branch
    // above always returns or throws.
    if (!kThumbprint.match(thumbprint).hasMatch()) {
        throw UsageError(QStringLiteral("\"%1\" não é uma posição (1, 2, ...) nem uma impressão digital SHA-1 "
                                        "(40 algarismos hexadecimais).")
                             .arg(given));
    }
    for (int i = 1; i <= count; ++i) {
        auto certificate = As<ICertificate2>(certificates->Item(i));
        if (certificate->Thumbprint().compare(thumbprint, Qt::CaseInsensitive) == 0) {
            chosen.certificate = std::move(certificate);
            return chosen;
        }
    }
    throw UsageError(QStringLiteral("Nenhum certificado do repositório \"%1\" tem a impressão digital %2.")
                         .arg(storeName, thumbprint.toUpper()));
}

}  // namespace cli
