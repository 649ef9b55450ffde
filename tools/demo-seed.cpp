// Fills the stores of the data folder named by the XDG variables with a
// small sample PKI for the demo, Brazilian like the program's users: a root,
// an intermediate, three certificates of the user's own (the first an e-CPF
// with its ICP-Brasil fields) and two of other people (the second a
// company's e-CNPJ).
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
// ICP-Brasil names a person by name and CPF, a company by name and CNPJ.
const QString kAnaName = QStringLiteral("Ana Luíza Conceição:39053344705");
const QString kAnaWithoutNonRepudiationName = QStringLiteral("Ana Luíza Conceição (sem não repúdio)");
const QString kAnaDeveloperName = QStringLiteral("Ana Luíza Conceição (desenvolvedora)");
const QString kBrunoName = QStringLiteral("Bruno Araújo");
const QString kCompanyName = QStringLiteral("Café São João Ltda:45678912000155");
const QString kStores[] = {QStringLiteral("My"), QStringLiteral("AddressBook"), QStringLiteral("CA"),
                           QStringLiteral("Root")};

constexpr char kClientAuthentication[] = "1.3.6.1.5.5.7.3.2";
constexpr char kEmailProtection[] = "1.3.6.1.5.5.7.3.4";
constexpr char kCodeSigning[] = "1.3.6.1.5.5.7.3.3";

struct SampleEntry {
    QString store;
    QString commonName;
};

const std::vector<SampleEntry> kSample = {
    {QStringLiteral("Root"), kRootName},
    {QStringLiteral("CA"), kIntermediateName},
    {QStringLiteral("My"), kAnaName},
    {QStringLiteral("My"), kAnaWithoutNonRepudiationName},
    {QStringLiteral("My"), kAnaDeveloperName},
    {QStringLiteral("AddressBook"), kBrunoName},
    {QStringLiteral("AddressBook"), kCompanyName},
};

// Where a holder is: the state and the city of the subject's name.
struct Place {
    QString state;
    QString city;
};

const Place kSaoPaulo{QStringLiteral("SP"), QStringLiteral("São Paulo")};
const Place kRio{QStringLiteral("RJ"), QStringLiteral("Rio de Janeiro")};

QList<QPair<QString, QString>> DemoName(const QString& commonName, const QString& unit, const Place& place,
                                        const QString& email) {
    QList<QPair<QString, QString>> subject = {{QStringLiteral("C"), QStringLiteral("BR")}};
    if (!place.state.isEmpty()) {
        subject.append({{QStringLiteral("ST"), place.state}, {QStringLiteral("L"), place.city}});
    }
    subject.append({QStringLiteral("O"), QStringLiteral("Chancela Demonstração")});
    if (!unit.isEmpty()) {
        subject.append({QStringLiteral("OU"), unit});
    }
    subject.append({QStringLiteral("CN"), commonName});
    if (!email.isEmpty()) {
        subject.append({QStringLiteral("emailAddress"), email});
    }
    return subject;
}

CertificateProfile Person(const QString& commonName, const QString& unit, const Place& place, const QString& email,
                          const Issued& issuer, KeyKind key, int keyUsage, const QStringList& extendedKeyUsages) {
    CertificateProfile profile;
    profile.subject = DemoName(commonName, unit, place, email);
    profile.key = key;
    profile.issuer = &issuer;
    profile.keyUsage = keyUsage;
    profile.extendedKeyUsages = extendedKeyUsages;
    if (!email.isEmpty()) {
        profile.sanEmails = {email};
    }
    return profile;
}

// The fields of an e-CPF: the holder's birth date, CPF, NIS and RG, a CEI
// and a voter card left empty, as most holders have them.
QList<testpki::OtherName> ECpfFields() {
    return {testpki::IcpBrasilField(QStringLiteral("2.16.76.1.3.1"),
                                    testpki::IcpBrasilPerson(QStringLiteral("15031985"), QStringLiteral("39053344705"),
                                                             QStringLiteral("12081234567"), QStringLiteral("283456789"),
                                                             QStringLiteral("SSPSP"))),
            testpki::IcpBrasilField(QStringLiteral("2.16.76.1.3.6"), QByteArray(12, '0')),
            testpki::IcpBrasilField(QStringLiteral("2.16.76.1.3.5"), testpki::IcpBrasilVoterCard({}, {}, {}, {}))};
}

// The fields of an e-CNPJ: the name and the data of the person who answers
// for the company, its CNPJ, and its CEI left empty.
QList<testpki::OtherName> ECnpjFields() {
    return {testpki::IcpBrasilField(QStringLiteral("2.16.76.1.3.4"),
                                    testpki::IcpBrasilPerson(QStringLiteral("22071979"), QStringLiteral("74697131401"),
                                                             {}, QStringLiteral("112223334"), QStringLiteral("DETRANRJ"))),
            testpki::IcpBrasilField(QStringLiteral("2.16.76.1.3.2"), QStringLiteral("Carla Gonçalves").toUtf8()),
            testpki::IcpBrasilField(QStringLiteral("2.16.76.1.3.3"), QByteArrayLiteral("45678912000155")),
            testpki::IcpBrasilField(QStringLiteral("2.16.76.1.3.7"), QByteArray(12, '0'))};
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
    profile.subject = DemoName(commonName, QString(), Place{}, QString());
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
    const QString clientAuthentication = QString::fromLatin1(kClientAuthentication);
    const QString emailProtection = QString::fromLatin1(kEmailProtection);
    const QString anaEmail = QStringLiteral("ana.conceicao@exemplo.com.br");

    CertificateProfile eCpf = Person(kAnaName, QStringLiteral("e-CPF A1"), kSaoPaulo, anaEmail, intermediate,
                                     KeyKind::Rsa2048,
                                     KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION | KU_KEY_ENCIPHERMENT,
                                     {clientAuthentication, emailProtection});
    eCpf.sanOtherNames = ECpfFields();
    const Issued signer = testpki::Make(eCpf);
    // The same person with a key that may not sign documents: signing refuses it.
    const Issued noNonRepudiation =
        testpki::Make(Person(kAnaWithoutNonRepudiationName, QString(), kSaoPaulo, anaEmail, intermediate,
                             KeyKind::EcP256, KU_DIGITAL_SIGNATURE, {emailProtection}));
    const Issued developer =
        testpki::Make(Person(kAnaDeveloperName, QString(), kSaoPaulo, QString(), intermediate, KeyKind::Rsa2048,
                             KU_DIGITAL_SIGNATURE, {QString::fromLatin1(kCodeSigning)}));
    // Bruno's key is held too, so envelopes addressed to him can be opened.
    const Issued bruno = testpki::Make(Person(kBrunoName, QString(), kSaoPaulo,
                                              QStringLiteral("bruno.araujo@exemplo.com.br"), intermediate,
                                              KeyKind::Rsa2048, KU_KEY_ENCIPHERMENT | KU_DIGITAL_SIGNATURE,
                                              {emailProtection}));
    // An EC key: envelopes to the company agree a key with it rather than
    // encrypt one; its private key is the company's, not held here.
    CertificateProfile eCnpj = Person(kCompanyName, QStringLiteral("e-CNPJ A1"), kRio,
                                      QStringLiteral("cafe.saojoao@exemplo.com.br"), intermediate, KeyKind::EcP256,
                                      KU_KEY_AGREEMENT | KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION,
                                      {clientAuthentication, emailProtection});
    eCnpj.sanOtherNames = ECnpjFields();
    const Issued company = testpki::Make(eCnpj);

    // Whoever runs the seeder asked for the sample root to be trusted.
    SetConfirmHook([](const QString&) { return true; });
    AddToStore(QStringLiteral("Root"), root.certificateDer);
    AddToStore(QStringLiteral("CA"), intermediate.certificateDer);
    AddToStore(QStringLiteral("My"), signer.certificateDer, signer.privateKeyDer);
    AddToStore(QStringLiteral("My"), noNonRepudiation.certificateDer, noNonRepudiation.privateKeyDer);
    AddToStore(QStringLiteral("My"), developer.certificateDer, developer.privateKeyDer);
    AddToStore(QStringLiteral("AddressBook"), bruno.certificateDer, bruno.privateKeyDer);
    AddToStore(QStringLiteral("AddressBook"), company.certificateDer);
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
