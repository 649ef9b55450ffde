// The parts a certificate hands out: key usage, extended key usage, the
// extensions with their names and readable values, the store's extended
// properties, and Display through the hook.

#include "ServiceEnvironment.h"
#include "TestPki.h"
#include "certificate/Certificate.h"

#include <QTest>

#include "ServiceErrors.h"

#include <openssl/x509v3.h>

using namespace certservice;
using testpki::CertificateProfile;

namespace {

// A DER SEQUENCE of three bytes holding BOOLEAN TRUE, five bytes in all. An OID without a name of
// its own carries it, so the tests see the fallbacks: a hex dump for the text and the dotted OID
// for the name.
const QByteArray kUnknownValue = QByteArray::fromHex("30030101ff");
// Twenty bytes, more than the 16 that fit on one line of the hex dump, so its text has to wrap
// after 0F and leave four bytes for a second line.
const QByteArray kLongUnknownValue = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f10111213");

// Issues a certificate from the profile and reads back its DER alone, so what the tests see has
// gone through encoding and parsing and nothing leaks over from the profile itself.
std::shared_ptr<Certificate> Parsed(const CertificateProfile& profile) {
    return Certificate::FromDer(testpki::Make(profile).certificateDer);
}

// One certificate with a known set of extensions, in this order.
std::shared_ptr<Certificate> RichCertificate() {
    // Static because the profile keeps the address of the root; the root is made on the first call
    // and lives on for the later ones.
    static const testpki::Issued root = testpki::MakeRoot(QStringLiteral("Raiz Teste"));
    CertificateProfile profile;
    profile.subject = {{QStringLiteral("CN"), QStringLiteral("AC Rica")}};
    profile.issuer = &root;
    profile.isCa = true;
    // Zero is a real limit and differs from having none: it must appear in the text as
    // "Comprimento máximo do caminho: 0".
    profile.pathLength = 0;
    profile.keyUsage = KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION;
    // One usage that has a Portuguese label and one that has no name at all, so the text shows
    // both forms in one extension.
    profile.extendedKeyUsages = {QStringLiteral("1.3.6.1.5.5.7.3.4"), QStringLiteral("1.2.3.4")};
    profile.sanEmails = {QStringLiteral("ana@exemplo.pt")};
    profile.sanDns = {QStringLiteral("exemplo.pt")};
    profile.permittedDns = {QStringLiteral("exemplo.pt")};
    // These three come after the seven others, at positions 8, 9 and 10. The first is the TLS
    // feature extension, a SEQUENCE holding INTEGER 5, which OpenSSL prints as status_request.
    // Adding or moving an extension in this profile shifts the positions used by the tables below.
    profile.extraExtensions = {{QStringLiteral("1.3.6.1.5.5.7.1.24"), QByteArray::fromHex("3003020105")},
                            {QStringLiteral("1.2.3.4.5"), kUnknownValue},
                            {QStringLiteral("1.2.3.4.6"), kLongUnknownValue}};
    return Parsed(profile);
}

// Positions count from 1. The certificate is built anew on each call and no caller holds it, so
// the returned extension has to stay usable by itself.
std::shared_ptr<IExtension> ExtensionAt(int position) {
    return As<IExtension>(RichCertificate()->Extensions()->Item(position));
}


}  // namespace

// QTest runs each private slot, and a slot with a matching _data function once per row. A row is
// turned into a profile, the profile into a certificate by Parsed or RichCertificate, and the
// getters are compared with the row. The tests on extension names, text and encodings share the
// ten-extension layout of RichCertificate and address it by position. The display hook is state
// outside the class, so display() puts it back to empty.
class tst_CertificateParts : public QObject {
    Q_OBJECT

private slots:
    void keyUsageFlags_data();
    void keyUsageFlags();
    void keyUsageAbsent();
    void extendedKeyUsageNames_data();
    void extendedKeyUsageNames();
    void extendedKeyUsageOrderAndAbsence();
    void extensionNamesAndCriticality_data();
    void extensionNamesAndCriticality();
    void extensionFormat_data();
    void extensionFormat();
    void damagedKnownExtension();
    void extensionValueEncodings();
    void extendedProperties();
    void display();
};

// Rows with a single bit show up two getters that are swapped, since keyUsageFlags checks the nine
// getters on every row. QTest matches the type of a streamed value against its column, hence the
// int() around the flags.
void tst_CertificateParts::keyUsageFlags_data() {
    QTest::addColumn<int>("usage");
    QTest::addColumn<bool>("critical");
    QTest::newRow("digital signature") << int(KU_DIGITAL_SIGNATURE) << true;
    QTest::newRow("non-repudiation") << int(KU_NON_REPUDIATION) << true;
    QTest::newRow("key encipherment") << int(KU_KEY_ENCIPHERMENT) << true;
    QTest::newRow("data encipherment") << int(KU_DATA_ENCIPHERMENT) << true;
    QTest::newRow("key agreement") << int(KU_KEY_AGREEMENT) << true;
    QTest::newRow("certificate signing") << int(KU_KEY_CERT_SIGN) << true;
    QTest::newRow("CRL signing") << int(KU_CRL_SIGN) << true;
    // Encipher only and decipher only have a meaning in X.509 just together with key agreement, so
    // these two rows set both bits.
    QTest::newRow("encipher only") << int(KU_KEY_AGREEMENT | KU_ENCIPHER_ONLY) << true;
    // The ninth bit lies in the second byte of the BIT STRING, and OpenSSL gives it the value
    // 0x8000. Code that reads one byte of the string would pass the other single-usage rows and
    // miss this one.
    QTest::newRow("decipher only (ninth bit)") << int(KU_KEY_AGREEMENT | KU_DECIPHER_ONLY) << true;
    QTest::newRow("signing pair, not critical") << int(KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION) << false;
    // The low byte 0xFF holds the first eight usages and 0x8000 the ninth.
    QTest::newRow("all nine") << 0x80FF << true;
}

void tst_CertificateParts::keyUsageFlags() {
    QFETCH(int, usage);
    QFETCH(bool, critical);
    CertificateProfile profile;
    profile.subject = {{QStringLiteral("CN"), QStringLiteral("Uso")}};
    profile.keyUsage = usage;
    profile.keyUsageCritical = critical;
    const auto keyUsage = Parsed(profile)->KeyUsage();
    QVERIFY(keyUsage->IsPresent());
    QCOMPARE(keyUsage->IsCritical(), critical);
    // The expected value is taken from the same mask that made the certificate. With key agreement
    // and decipher only, 0x0008 | 0x8000, two of the nine comparisons expect true and the other
    // seven false.
    QCOMPARE(keyUsage->IsDigitalSignatureEnabled(), (usage & KU_DIGITAL_SIGNATURE) != 0);
    QCOMPARE(keyUsage->IsNonRepudiationEnabled(), (usage & KU_NON_REPUDIATION) != 0);
    QCOMPARE(keyUsage->IsKeyEnciphermentEnabled(), (usage & KU_KEY_ENCIPHERMENT) != 0);
    QCOMPARE(keyUsage->IsDataEnciphermentEnabled(), (usage & KU_DATA_ENCIPHERMENT) != 0);
    QCOMPARE(keyUsage->IsKeyAgreementEnabled(), (usage & KU_KEY_AGREEMENT) != 0);
    QCOMPARE(keyUsage->IsKeyCertSignEnabled(), (usage & KU_KEY_CERT_SIGN) != 0);
    QCOMPARE(keyUsage->IsCRLSignEnabled(), (usage & KU_CRL_SIGN) != 0);
    QCOMPARE(keyUsage->IsEncipherOnlyEnabled(), (usage & KU_ENCIPHER_ONLY) != 0);
    QCOMPARE(keyUsage->IsDecipherOnlyEnabled(), (usage & KU_DECIPHER_ONLY) != 0);
}

// A certificate without the extension still gives a KeyUsage object that can be asked anything
// tested here; it answers no instead of being null.
void tst_CertificateParts::keyUsageAbsent() {
    CertificateProfile profile;
    profile.subject = {{QStringLiteral("CN"), QStringLiteral("Sem uso")}};
    // No value means no extension in the certificate, which differs from an extension present with
    // no bit set.
    profile.keyUsage = std::nullopt;
    const auto keyUsage = Parsed(profile)->KeyUsage();
    QVERIFY(!keyUsage->IsPresent());
    QVERIFY(!keyUsage->IsCritical());
    QVERIFY(!keyUsage->IsDigitalSignatureEnabled());
}

void tst_CertificateParts::extendedKeyUsageNames_data() {
    QTest::addColumn<QString>("oid");
    QTest::addColumn<int>("name");
    QTest::newRow("server authentication") << QStringLiteral("1.3.6.1.5.5.7.3.1") << EkuName::ServerAuth;
    QTest::newRow("client authentication") << QStringLiteral("1.3.6.1.5.5.7.3.2") << EkuName::ClientAuth;
    QTest::newRow("code signing") << QStringLiteral("1.3.6.1.5.5.7.3.3") << EkuName::CodeSigning;
    QTest::newRow("e-mail protection") << QStringLiteral("1.3.6.1.5.5.7.3.4") << EkuName::EmailProtection;
    QTest::newRow("smart card logon") << QStringLiteral("1.3.6.1.4.1.311.20.2.2") << EkuName::SmartCardLogon;
    QTest::newRow("encrypting file system") << QStringLiteral("1.3.6.1.4.1.311.10.3.4")
                                            << EkuName::EncryptingFileSystem;
    // Time stamping has no value in EkuName as far as Name() goes, although the readable text of
    // the extension does label it "Carimbo do tempo".
    QTest::newRow("time stamping is other") << QStringLiteral("1.3.6.1.5.5.7.3.8") << EkuName::Other;
    QTest::newRow("private OID is other") << QStringLiteral("1.2.3.4.5") << EkuName::Other;
}

void tst_CertificateParts::extendedKeyUsageNames() {
    QFETCH(QString, oid);
    QFETCH(int, name);
    CertificateProfile profile;
    profile.subject = {{QStringLiteral("CN"), QStringLiteral("Uso estendido")}};
    profile.extendedKeyUsages = {oid};
    const auto usages = Parsed(profile)->ExtendedKeyUsage()->EKUs();
    QCOMPARE(usages->Count(), 1);
    const auto usage = As<IEKU>(usages->Item(1));
    QCOMPARE(usage->Name(), name);
    // The OID must survive even when the name is Other, for it is then the one thing that tells
    // two usages apart.
    QCOMPARE(usage->OID(), oid);
}

void tst_CertificateParts::extendedKeyUsageOrderAndAbsence() {
    CertificateProfile profile;
    profile.subject = {{QStringLiteral("CN"), QStringLiteral("Uso estendido")}};
    // The order is neither ascending nor descending by OID, so a collection that sorted its items
    // would fail: 1.2.3 has to stay in the middle.
    profile.extendedKeyUsages = {QStringLiteral("1.3.6.1.5.5.7.3.3"), QStringLiteral("1.2.3"),
                              QStringLiteral("1.3.6.1.5.5.7.3.1")};
    const auto present = Parsed(profile)->ExtendedKeyUsage();
    QVERIFY(present->IsPresent());
    QVERIFY(!present->IsCritical());
    QCOMPARE(present->EKUs()->Count(), 3);
    QCOMPARE(As<IEKU>(present->EKUs()->Item(1))->Name(), EkuName::CodeSigning);
    QCOMPARE(As<IEKU>(present->EKUs()->Item(2))->OID(), QStringLiteral("1.2.3"));
    QCOMPARE(As<IEKU>(present->EKUs()->Item(3))->Name(), EkuName::ServerAuth);

    // An empty list leaves the extension out of the certificate. The rest of the profile is reused
    // unchanged.
    profile.extendedKeyUsages.clear();
    const auto absent = Parsed(profile)->ExtendedKeyUsage();
    QVERIFY(!absent->IsPresent());
    // Absence gives an empty collection and not a null one, so a caller may loop over it without
    // asking IsPresent first.
    QCOMPARE(absent->EKUs()->Count(), 0);
}

// The positions are those of RichCertificate. Names are found in three steps: a Portuguese name,
// else the long name OpenSSL has for the OID, else the dotted OID itself; rows 8 and 9 show the
// last two.
void tst_CertificateParts::extensionNamesAndCriticality_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("oid");
    QTest::addColumn<QString>("friendlyName");
    QTest::addColumn<bool>("critical");
    QTest::newRow("basic constraints") << 1 << QStringLiteral("2.5.29.19") << QStringLiteral("Restrições básicas") << true;
    QTest::newRow("key usage") << 2 << QStringLiteral("2.5.29.15") << QStringLiteral("Uso da chave") << true;
    QTest::newRow("extended key usage") << 3 << QStringLiteral("2.5.29.37") << QStringLiteral("Uso estendido da chave")
                                        << false;
    QTest::newRow("subject alternative name") << 4 << QStringLiteral("2.5.29.17")
                                              << QStringLiteral("Nome alternativo do assunto") << false;
    QTest::newRow("name constraints") << 5 << QStringLiteral("2.5.29.30") << QStringLiteral("Restrições de nome") << true;
    // The two key identifiers are not requested in RichCertificate; the profile adds them by
    // default, between the name constraints and the extra extensions.
    QTest::newRow("subject key identifier") << 6 << QStringLiteral("2.5.29.14")
                                            << QStringLiteral("Identificador da chave do assunto") << false;
    QTest::newRow("authority key identifier") << 7 << QStringLiteral("2.5.29.35")
                                              << QStringLiteral("Identificador da chave da autoridade") << false;
    QTest::newRow("known to OpenSSL only: its long name")
        << 8 << QStringLiteral("1.3.6.1.5.5.7.1.24") << QStringLiteral("TLS Feature") << false;
    QTest::newRow("unknown: the dotted OID") << 9 << QStringLiteral("1.2.3.4.5") << QStringLiteral("1.2.3.4.5") << false;
}

void tst_CertificateParts::extensionNamesAndCriticality() {
    QFETCH(int, position);
    QFETCH(QString, oid);
    QFETCH(QString, friendlyName);
    QFETCH(bool, critical);
    // Pins the layout that the position column depends on. A profile default that adds or drops an
    // extension fails here, before a row compares the wrong one.
    QCOMPARE(RichCertificate()->Extensions()->Count(), 10);
    const auto extension = ExtensionAt(position);
    QCOMPARE(extension->OID()->Value(), oid);
    QCOMPARE(extension->OID()->FriendlyName(), friendlyName);
    QCOMPARE(extension->IsCritical(), critical);
}

// Multi-line text separates items with CR LF and one-line text with a comma and a space. Two cases
// differ: a heading is followed by its items after a plain space, and the lines of a hex dump are
// joined by a space so that the dump reads on.
void tst_CertificateParts::extensionFormat_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("multiLine");
    QTest::addColumn<QString>("oneLine");
    QTest::newRow("basic constraints")
        << 1 << QStringLiteral("Tipo de titular: autoridade certificadora\r\nComprimento máximo do caminho: 0")
        << QStringLiteral("Tipo de titular: autoridade certificadora, Comprimento máximo do caminho: 0");
    QTest::newRow("key usage") << 2 << QStringLiteral("Assinatura digital\r\nNão repúdio")
                               << QStringLiteral("Assinatura digital, Não repúdio");
    QTest::newRow("extended key usage")
        << 3 << QStringLiteral("Proteção de e-mail (1.3.6.1.5.5.7.3.4)\r\n1.2.3.4")
        << QStringLiteral("Proteção de e-mail (1.3.6.1.5.5.7.3.4), 1.2.3.4");
    QTest::newRow("subject alternative name") << 4 << QStringLiteral("E-mail: ana@exemplo.pt\r\nDNS: exemplo.pt")
                                              << QStringLiteral("E-mail: ana@exemplo.pt, DNS: exemplo.pt");
    // The two spaces that indent an item under its heading belong to the multi-line form and
    // vanish in the other.
    QTest::newRow("name constraints: heading and items") << 5 << QStringLiteral("Permitidos:\r\n  DNS: exemplo.pt")
                                                         << QStringLiteral("Permitidos: DNS: exemplo.pt");
    QTest::newRow("known to OpenSSL only: as OpenSSL prints it") << 8 << QStringLiteral("status_request")
                                                                 << QStringLiteral("status_request");
    QTest::newRow("unknown: hex dump in upper case") << 9 << QStringLiteral("30 03 01 01 FF")
                                                     << QStringLiteral("30 03 01 01 FF");
    // Twenty bytes split as 16 and 4; in one line the break after 0F becomes the same single space
    // that parts the other bytes.
    QTest::newRow("unknown: 16 bytes a line")
        << 10 << QStringLiteral("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\r\n10 11 12 13")
        << QStringLiteral("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13");
}

void tst_CertificateParts::extensionFormat() {
    QFETCH(int, position);
    QFETCH(QString, multiLine);
    QFETCH(QString, oneLine);
    const auto value = ExtensionAt(position)->EncodedData();
    QCOMPARE(value->Format(true), multiLine);
    QCOMPARE(value->Format(false), oneLine);
}

// The two readers of the same bytes have to cope separately: the text falls back to the hex dump,
// and the KeyUsage object reports no permission.
void tst_CertificateParts::damagedKnownExtension() {
    // A key usage whose value is no BIT STRING: shown as bytes, and read as
    // a present extension that allows nothing.
    CertificateProfile profile;
    profile.subject = {{QStringLiteral("CN"), QStringLiteral("Danificada")}};
    profile.keyUsage = std::nullopt;
    profile.keyIdentifiers = false;
    profile.isCa = std::nullopt;
    // A BIT STRING starts with the tag 03, so FF FF cannot be decoded as one.
    profile.extraExtensions = {{QStringLiteral("2.5.29.15"), QByteArray::fromHex("ffff")}};
    const auto certificate = Parsed(profile);
    QCOMPARE(certificate->Extensions()->Count(), 1);
    QCOMPARE(As<IExtension>(certificate->Extensions()->Item(1))->EncodedData()->Format(true),
             QStringLiteral("FF FF"));
    const auto keyUsage = certificate->KeyUsage();
    QVERIFY(keyUsage->IsPresent());
    QVERIFY(!keyUsage->IsDigitalSignatureEnabled());
}

void tst_CertificateParts::extensionValueEncodings() {
    const auto value = ExtensionAt(9)->EncodedData();
    QCOMPARE(value->Value(Encoding::Binary), kUnknownValue);
    // Five bytes make eight Base64 characters with one padding sign, and the text ends with CR LF
    // even for a value this short.
    QCOMPARE(value->Value(Encoding::Base64), QByteArray("MAMBAf8=\r\n"));
    const auto longValue = ExtensionAt(10)->EncodedData();
    // Decoded before comparing, so the check holds wherever the encoder breaks its lines:
    // fromBase64 skips CR and LF by default.
    QCOMPARE(QByteArray::fromBase64(longValue->Value(Encoding::Base64)), kLongUnknownValue);
    // An encoding number outside the known ones raises a service error that quotes the number,
    // rather than returning some default form.
    QCOMPARE(ServiceErrorOf([&] { value->Value(7); }), QStringLiteral("Codificação inválida: 7."));
}

// These properties come from the store and not from the certificate's DER, so they are passed
// beside it and must come back in the given order, byte for byte.
void tst_CertificateParts::extendedProperties() {
    // The two values mirror each other, so a mix-up between the two properties cannot pass, nor
    // can a hash computed from the certificate.
    const QByteArray md5 = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    const QByteArray publicKeyMd5 = QByteArray::fromHex("ffeeddccbbaa99887766554433221100");
    StoreFacts facts;
    facts.properties = {{PropId::Md5Hash, md5}, {PropId::SubjectPublicKeyMd5Hash, publicKeyMd5}};
    const QByteArray der = testpki::MakeRoot(QStringLiteral("Raiz")).certificateDer;
    const auto properties = Certificate::FromDer(der, facts)->ExtendedProperties();
    QCOMPARE(properties->Count(), 2);
    const auto first = As<IExtendedProperty>(properties->Item(1));
    const auto second = As<IExtendedProperty>(properties->Item(2));
    QCOMPARE(first->PropID(), PropId::Md5Hash);
    QCOMPARE(first->Value(Encoding::Binary), md5);
    QCOMPARE(second->PropID(), PropId::SubjectPublicKeyMd5Hash);
    QCOMPARE(second->Value(Encoding::Binary), publicKeyMd5);
    QCOMPARE(second->Value(Encoding::Base64), publicKeyMd5.toBase64() + "\r\n");

    // Valid indexes run from 1 to Count. With two items, 3 lies just past the end and 0 just
    // before the start, and both must raise the error instead of being clamped.
    QCOMPARE(ServiceErrorOf([&] { properties->Item(3); }), QStringLiteral("Índice fora da coleção: 3 (há 2 itens)."));
    QCOMPARE(ServiceErrorOf([&] { properties->Item(0); }), QStringLiteral("Índice fora da coleção: 0 (há 2 itens)."));
    // Without store facts the collection is empty, though the same DER is read.
    QCOMPARE(Certificate::FromDer(der)->ExtendedProperties()->Count(), 0);
}

void tst_CertificateParts::display() {
    const auto certificate = Certificate::FromDer(testpki::MakeRoot(QStringLiteral("Raiz")).certificateDer);
    // The hook is global, so it is cleared first; with none set, Display must report an error and
    // not return silently.
    SetDisplayHook({});
    QCOMPARE(ServiceErrorOf([&] { certificate->Display(); }), QStringLiteral("Não há como exibir o certificado."));

    QList<std::shared_ptr<const ICertificate2>> shown;
    SetDisplayHook([&shown](const std::shared_ptr<const ICertificate2>& displayed) { shown.append(displayed); });
    certificate->Display();
    // The hook refers to the local list by reference, so it has to go before that list does. The
    // comparisons come after this line because a failing QCOMPARE leaves the function at once.
    SetDisplayHook({});
    QCOMPARE(shown.size(), 1);
    // Compares addresses: the hook must receive the very object on which Display was called, not a
    // copy.
    QCOMPARE(shown.front().get(), static_cast<const ICertificate2*>(certificate.get()));
}

// A main function without a GUI application, so the tests run where there is no display.
QTEST_GUILESS_MAIN(tst_CertificateParts)
#include "tst_certificate_parts.moc"
