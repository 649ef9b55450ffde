// Fills the stores of the data folder named by the XDG variables with a
// small sample PKI for the demo: a root, an intermediate, three certificates
// of the user's own and two of other people.
//
// The sample is seeded as a whole: when every sample certificate is already
// in its store nothing is added, so running it twice changes nothing. The
// keys are made afresh on each seeding and cannot be made again, so a store
// holding only part of the sample is reported rather than topped up with
// certificates of a different root.

#include "ServiceEnvironment.h"
#include "StoreAdmin.h"
#include "TestPki.h"
#include "certificate/Certificate.h"

#include <QCoreApplication>
#include <QSet>

#include <openssl/x509v3.h>

#include <cstdio>
#include <exception>
#include <vector>

using namespace certservice;
using testpki::CertificateProfile;
using testpki::Issued;
using testpki::KeyKind;

namespace {

const QString kRootName = QStringLiteral("Chancela Raiz de Demonstração");
const QString kIntermediateName = QStringLiteral("Chancela AC Intermediária");
const QString kStores[] = {QStringLiteral("My"), QStringLiteral("AddressBook"), QStringLiteral("CA"),
                           QStringLiteral("Root")};

constexpr char kEmailProtection[] = "1.3.6.1.5.5.7.3.4";
constexpr char kCodeSigning[] = "1.3.6.1.5.5.7.3.3";

struct SampleEntry {
    QString store;
    QString commonName;
};

const std::vector<SampleEntry> kSample = {
    {QStringLiteral("Root"), kRootName},
    {QStringLiteral("CA"), kIntermediateName},
    {QStringLiteral("My"), QStringLiteral("Ana Demonstração")},
    {QStringLiteral("My"), QStringLiteral("Ana (sem não-repúdio)")},
    {QStringLiteral("My"), QStringLiteral("Ana Desenvolvedora")},
    {QStringLiteral("AddressBook"), QStringLiteral("Bruno Exemplo")},
    {QStringLiteral("AddressBook"), QStringLiteral("Carla Exemplo")},
};

QList<QPair<QString, QString>> DemoName(const QString& commonName, const QString& email) {
    QList<QPair<QString, QString>> subject = {{QStringLiteral("C"), QStringLiteral("PT")},
                                              {QStringLiteral("O"), QStringLiteral("Chancela Demonstração")},
                                              {QStringLiteral("CN"), commonName}};
    if (!email.isEmpty()) {
        subject.append({QStringLiteral("emailAddress"), email});
    }
    return subject;
}

CertificateProfile Person(const QString& commonName, const QString& email, const Issued& issuer,
                       KeyKind key, int keyUsage, const QString& extendedKeyUsage) {
    CertificateProfile profile;
    profile.subject = DemoName(commonName, email);
    profile.key = key;
    profile.issuer = &issuer;
    profile.keyUsage = keyUsage;
    profile.extendedKeyUsages = {extendedKeyUsage};
    if (!email.isEmpty()) {
        profile.sanEmails = {email};
    }
    return profile;
}

QSet<QString> SimpleNamesIn(const QString& store) {
    QSet<QString> names;
    for (const QByteArray& der : CertificatesInStore(store)) {
        names.insert(Certificate::FromDer(der)->GetInfo(CertInfo::SubjectSimpleName));
    }
    return names;
}

int PresentSampleEntries() {
    int present = 0;
    for (const SampleEntry& entry : kSample) {
        present += SimpleNamesIn(entry.store).contains(entry.commonName) ? 1 : 0;
    }
    return present;
}

Issued Authority(const QString& commonName, const Issued* issuer) {
    CertificateProfile profile;
    profile.subject = DemoName(commonName, QString());
    profile.key = KeyKind::Rsa2048;
    profile.issuer = issuer;
    profile.isCa = true;
    profile.pathLength = issuer != nullptr ? 0 : -1;
    profile.keyUsage = KU_KEY_CERT_SIGN | KU_CRL_SIGN;
    return testpki::Make(profile);
}

void Seed() {
    const Issued root = Authority(kRootName, nullptr);
    const Issued intermediate = Authority(kIntermediateName, &root);
    const QString email = QString::fromLatin1(kEmailProtection);

    const Issued signer = testpki::Make(Person(QStringLiteral("Ana Demonstração"), QStringLiteral("ana@exemplo.pt"),
                                               intermediate, KeyKind::Rsa2048,
                                               KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION, email));
    const Issued noNonRepudiation =
        testpki::Make(Person(QStringLiteral("Ana (sem não-repúdio)"), QStringLiteral("ana@exemplo.pt"), intermediate,
                             KeyKind::EcP256, KU_DIGITAL_SIGNATURE, email));
    const Issued developer =
        testpki::Make(Person(QStringLiteral("Ana Desenvolvedora"), QString(), intermediate, KeyKind::Rsa2048,
                             KU_DIGITAL_SIGNATURE, QString::fromLatin1(kCodeSigning)));
    // Bruno's key is held too, so envelopes addressed to him can be opened.
    const Issued bruno = testpki::Make(Person(QStringLiteral("Bruno Exemplo"), QStringLiteral("bruno@exemplo.pt"),
                                              intermediate, KeyKind::Rsa2048,
                                              KU_KEY_ENCIPHERMENT | KU_DIGITAL_SIGNATURE, email));
    const Issued carla = testpki::Make(Person(QStringLiteral("Carla Exemplo"), QStringLiteral("carla@exemplo.pt"),
                                              intermediate, KeyKind::EcP256,
                                              KU_KEY_AGREEMENT | KU_DIGITAL_SIGNATURE, email));

    // Whoever runs the seeder asked for the sample root to be trusted.
    SetConfirmHook([](const QString&) { return true; });
    AddToStore(QStringLiteral("Root"), root.certificateDer);
    AddToStore(QStringLiteral("CA"), intermediate.certificateDer);
    AddToStore(QStringLiteral("My"), signer.certificateDer, signer.privateKeyDer);
    AddToStore(QStringLiteral("My"), noNonRepudiation.certificateDer, noNonRepudiation.privateKeyDer);
    AddToStore(QStringLiteral("My"), developer.certificateDer, developer.privateKeyDer);
    AddToStore(QStringLiteral("AddressBook"), bruno.certificateDer, bruno.privateKeyDer);
    AddToStore(QStringLiteral("AddressBook"), carla.certificateDer);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    try {
        InitialiseOpenSsl();
        const int present = PresentSampleEntries();
        if (present == 0) {
            Seed();
        } else if (present < static_cast<int>(kSample.size())) {
            std::fprintf(stderr,
                         "Os repositórios em %s já têm parte da amostra (%d de %d certificados); "
                         "apague a pasta para semear de novo.\n",
                         qUtf8Printable(CurrentPaths().dataFolder), present, static_cast<int>(kSample.size()));
            return 1;
        }
        for (const QString& store : kStores) {
            const auto count = CertificatesInStore(store).size();
            std::printf("%s: %d %s\n", qUtf8Printable(store), static_cast<int>(count),
                        count == 1 ? "certificado" : "certificados");
        }
    } catch (const CertServiceError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
