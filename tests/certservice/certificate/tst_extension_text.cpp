// The readable values of extensions, on real certificates made by the test
// PKI: every kind of alternative name (each otherName with its OID and its
// value, the ICP-Brasil identity fields decoded and labelled), the common
// extensions in Portuguese, both renderings of each.

#include "ServiceEnvironment.h"
#include "TestPki.h"
#include "certificate/Certificate.h"

#include <QRegularExpression>
#include <QTest>

#include <openssl/asn1.h>
#include <openssl/x509v3.h>

using namespace certservice;
using testpki::CertificateProfile;
using testpki::OtherName;

// QTest keeps table values as metatypes, which lets whole profiles and names be columns. The macro
// has to stand at global scope with the full type name, ahead of the first addColumn or QFETCH
// that uses the type.
Q_DECLARE_METATYPE(testpki::OtherName)
Q_DECLARE_METATYPE(testpki::CertificateProfile)

namespace {

// The OID of the holder's data, the field with the most parts. The tests of damaged values and of
// truncation build on it.
const QString kPerson = QStringLiteral("2.16.76.1.3.1");
// An OID with no label, so its names are shown under the general "Outro nome" with the OID in
// brackets.
const QString kUnknownOid = QStringLiteral("1.2.3.4");

// The one extension of a certificate that has only the given names.
std::shared_ptr<IEncodedData> AlternativeNames(const CertificateProfile& names) {
    // Works on a copy, since three settings are overridden: a fixed subject, no basic constraints
    // and no key identifiers. What is left is the extension with the names, at position 1.
    CertificateProfile profile = names;
    profile.subject = {{QStringLiteral("CN"), QStringLiteral("Nomes")}};
    profile.isCa = std::nullopt;
    profile.keyIdentifiers = false;
    const auto certificate = Certificate::FromDer(testpki::Make(profile).certificateDer);
    // QCOMPARE contains a plain return, which does not compile in a function that returns a value;
    // the lambda gives it a void function to leave. A failure is therefore recorded, but the lines
    // after it still run.
    [&] { QCOMPARE(certificate->Extensions()->Count(), 1); }();
    return As<IExtension>(certificate->Extensions()->Item(1))->EncodedData();
}

std::shared_ptr<IEncodedData> OtherNameAlone(const OtherName& other) {
    CertificateProfile profile;
    profile.sanOtherNames = {other};
    return AlternativeNames(profile);
}

// The multi-line text with "\n" for CR LF, so a table reads as the report does.
QString Lines(const std::shared_ptr<IEncodedData>& value) {
    // Tests that need the exact CR LF compare Format(true) directly, as extensionFormat does in
    // tst_certificate_parts.cpp. One-line texts have no line break and skip this helper.
    return value->Format(true).replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

// A real e-CPF's subject alternative names in the order ICP-Brasil issuers
// write them: the holder's data, the voter's card, the CEI; the test PKI puts
// the e-mail first.
CertificateProfile ECpfNames() {
    CertificateProfile profile;
    // The holder's data is filled in completely, while the voter's card is built from empty parts
    // and the CEI is twelve zeros. The last two are how an issuer writes "no data", and the text
    // must say so instead of showing zeros.
    profile.sanOtherNames = {
        testpki::IcpBrasilField(kPerson, testpki::IcpBrasilPerson(QStringLiteral("15031980"),
                                                                  QStringLiteral("12345678909"),
                                                                  QStringLiteral("10987654321"),
                                                                  QStringLiteral("1234567"),
                                                                  QStringLiteral("SSPSP"))),
        testpki::IcpBrasilField(QStringLiteral("2.16.76.1.3.5"),
                                testpki::IcpBrasilVoterCard({}, {}, {}, {})),
        testpki::IcpBrasilField(QStringLiteral("2.16.76.1.3.6"), QByteArray(12, '0')),
    };
    profile.sanEmails = {QStringLiteral("ana@exemplo.com.br")};
    return profile;
}

// Builds a certificate whose single extension is described in OpenSSL's configuration syntax,
// which covers kinds that the profile has no field of its own for. Basic constraints and key
// identifiers are off, so the extension is found at position 1.
CertificateProfile Configured(const QString& name, const QString& value, const QString& sections = {}) {
    CertificateProfile profile;
    profile.subject = {{QStringLiteral("CN"), QStringLiteral("Extensão")}};
    profile.isCa = std::nullopt;
    profile.keyIdentifiers = false;
    profile.configuredExtensions = {{name, value}};
    // Holds further configuration sections for values that refer to one by name, such as
    // "@politica" to [politica]. It stays empty when the value is complete in itself.
    profile.configurationSections = sections;
    return profile;
}

}  // namespace

// Every test here follows one path: a row describes names or an extension, the test PKI issues a
// real certificate, Certificate reads its DER, and the text of the encoded value is compared.
// AlternativeNames and OtherNameAlone serve the name tests, Configured the others. One-line text
// parts its entries with a comma, but with a semicolon once an entry has details of its own,
// because the comma then separates those details.
class tst_ExtensionText : public QObject {
    Q_OBJECT

private slots:
    // QTest calls initTestCase once before the other slots and their tables, so OpenSSL is set up
    // before any row is built or certificate issued.
    void initTestCase() { InitialiseOpenSsl(); }

    // Each kind of name on its own, in both renderings. Text is UTF-8 all the
    // way: a directory name keeps its accents instead of \xC3 escapes.
    void alternativeNames_data() {
        QTest::addColumn<CertificateProfile>("profile");
        QTest::addColumn<QString>("multiLine");
        QTest::addColumn<QString>("oneLine");
        CertificateProfile upn;
        // A UPN is an otherName underneath. Its OID has a label of its own, so it appears as "UPN"
        // and not as "Outro nome".
        upn.sanUpns = {QStringLiteral("ana@exemplo.local")};
        QTest::newRow("UPN: one colon before the value")
            << upn << QStringLiteral("UPN (1.3.6.1.4.1.311.20.2.3): ana@exemplo.local")
            << QStringLiteral("UPN (1.3.6.1.4.1.311.20.2.3): ana@exemplo.local");
        CertificateProfile directory;
        // Written from country to common name, as in the certificate, and shown the other way
        // round, with the common name first.
        directory.sanDirectoryNames = {{{QStringLiteral("C"), QStringLiteral("BR")},
                                        {QStringLiteral("O"), QStringLiteral("Diretório Ção")},
                                        {QStringLiteral("CN"), QStringLiteral("Bruna Conceição")}}};
        QTest::newRow("directory name with accents")
            << directory << QStringLiteral("Nome de diretório: CN=Bruna Conceição, O=Diretório Ção, C=BR")
            << QStringLiteral("Nome de diretório: CN=Bruna Conceição, O=Diretório Ção, C=BR");
        CertificateProfile addresses;
        addresses.sanUris = {QStringLiteral("https://exemplo.pt/ana")};
        // Four bytes are an IPv4 address and sixteen an IPv6 one: C0 00 02 01 reads as 192.0.2.1.
        // The IPv6 groups are in upper case without leading zeros, and runs of zeros are written
        // out and not shortened to "::".
        addresses.sanIpAddresses = {QByteArray::fromHex("c0000201"),
                                    QByteArray::fromHex("20010db8000000000000000000000001")};
        QTest::newRow("URI and IP addresses")
            << addresses
            << QStringLiteral("URI: https://exemplo.pt/ana\nEndereço IP: 192.0.2.1\n"
                              "Endereço IP: 2001:DB8:0:0:0:0:0:1")
            << QStringLiteral("URI: https://exemplo.pt/ana, Endereço IP: 192.0.2.1, "
                              "Endereço IP: 2001:DB8:0:0:0:0:0:1");
        // The holder's field is cut by position: 15031980 becomes 15/03/1980, and the next eleven
        // digits become 123.456.789-09. Its parts are parted by commas in the one-line text, so
        // the names themselves are parted by semicolons.
        QTest::newRow("e-CPF: labelled parts; absent fields say so")
            << ECpfNames()
            << QStringLiteral("E-mail: ana@exemplo.com.br\n"
                              "Dados do titular (2.16.76.1.3.1):\n"
                              "  Data de nascimento: 15/03/1980\n"
                              "  CPF: 123.456.789-09\n"
                              "  NIS: 10987654321\n"
                              "  RG: 1234567\n"
                              "  Órgão expedidor do RG e UF: SSPSP\n"
                              "Título de eleitor (2.16.76.1.3.5): não informado\n"
                              "CEI da pessoa física (2.16.76.1.3.6): não informado")
            << QStringLiteral("E-mail: ana@exemplo.com.br; Dados do titular (2.16.76.1.3.1): Data de nascimento: 15/03/1980, "
                              "CPF: 123.456.789-09, NIS: 10987654321, RG: 1234567, "
                              "Órgão expedidor do RG e UF: SSPSP; "
                              "Título de eleitor (2.16.76.1.3.5): não informado; "
                              "CEI da pessoa física (2.16.76.1.3.6): não informado");
    }
    void alternativeNames() {
        QFETCH(CertificateProfile, profile);
        QFETCH(QString, multiLine);
        QFETCH(QString, oneLine);
        // Both renderings are taken from the same value object, so producing one must not disturb
        // the other.
        const auto value = AlternativeNames(profile);
        QCOMPARE(Lines(value), multiLine);
        QCOMPARE(value->Format(false), oneLine);
    }

    // Every otherName shows its OID; its value as text for each string type,
    // as upper-case DER hex for anything else.
    void otherNameValues_data() {
        QTest::addColumn<OtherName>("other");
        QTest::addColumn<QString>("expected");
        // Fixes the OID and the label so that a row differs only in string type and bytes. The
        // type is one of OpenSSL's V_ASN1 numbers.
        const auto row = [](const char* name, int type, const QByteArray& value, const QString& shown) {
            QTest::newRow(name) << OtherName{kUnknownOid, type, value}
                                << QStringLiteral("Outro nome (1.2.3.4): ") + shown;
        };
        row("UTF8String", V_ASN1_UTF8STRING, QByteArrayLiteral("Conceição"), QStringLiteral("Conceição"));
        row("PrintableString", V_ASN1_PRINTABLESTRING, "Ana 42", QStringLiteral("Ana 42"));
        row("IA5String", V_ASN1_IA5STRING, "ana@exemplo.pt", QStringLiteral("ana@exemplo.pt"));
        // A BMPString holds two bytes per character in the certificate. The table spells it in
        // UTF-8 like the other rows, and the same text must come out.
        row("BMPString", V_ASN1_BMPSTRING, QByteArrayLiteral("Ção"), QStringLiteral("Ção"));
        // An OCTET STRING does not say whether it holds text, so the bytes decide. Digits are
        // text, and leading zeros stay because nothing is read as a number.
        row("OCTET STRING of text", V_ASN1_OCTET_STRING, "00012345", QStringLiteral("00012345"));
        // FF cannot occur in UTF-8, so the value is shown as DER with its header: tag 04, length
        // 03, then the three bytes.
        row("OCTET STRING of bytes: its DER", V_ASN1_OCTET_STRING, QByteArray::fromHex("00ff10"),
            QStringLiteral("04 03 00 FF 10"));
        // C3 opens a two-byte UTF-8 character and 28 cannot continue it. Showing the bytes keeps
        // the damage visible where a lenient decoder would put a substitute character.
        row("OCTET STRING of invalid UTF-8", V_ASN1_OCTET_STRING, QByteArray::fromHex("c328"),
            QStringLiteral("04 02 C3 28"));
        // The bytes given for a SEQUENCE are its complete DER, header included, so they appear
        // unchanged and without a second header.
        row("SEQUENCE: its DER", V_ASN1_SEQUENCE, QByteArray::fromHex("3003020105"),
            QStringLiteral("30 03 02 01 05"));
        // A line break in a value must not start a line of its own in the
        // report, where it could pass for a field ("CPF: ...").
        row("control characters replaced", V_ASN1_UTF8STRING, "a\r\nCPF: 1",
            QStringLiteral("a\uFFFD\uFFFDCPF: 1"));
        // U+202E makes the text after it display from right to left. It is a format character and
        // not a control character, so a filter for control characters alone would let it through.
        row("direction override replaced", V_ASN1_UTF8STRING, QByteArrayLiteral("a\u202Eb"),
            QStringLiteral("a\uFFFDb"));
    }
    void otherNameValues() {
        QFETCH(OtherName, other);
        QFETCH(QString, expected);
        // OtherNameAlone puts a single name in the certificate, so the whole text is compared and
        // anything extra around the value fails too.
        QCOMPARE(Lines(OtherNameAlone(other)), expected);
    }

    // The ICP-Brasil fields, each decoded by position: numbers formatted as
    // people write them, a part of zeros left out.
    void icpBrasilFields_data() {
        QTest::addColumn<OtherName>("other");
        QTest::addColumn<QString>("expected");
        // Makes an OCTET STRING of the value, as the leading 04 in the DER rows of
        // icpBrasilBrokenValues shows. The row for PrintableString therefore builds its OtherName
        // by hand.
        const auto field = [](const char* oid, const QByteArray& value) {
            return testpki::IcpBrasilField(QString::fromLatin1(oid), value);
        };
        // Nine leading zeros do not make a CPF absent: 00000000191 is shown as 000.000.001-91. A
        // part counts as missing when it is zeros throughout, and its line is then left out, as
        // for the date, NIS and RG here.
        QTest::newRow("holder: only the CPF")
            << field("2.16.76.1.3.1", testpki::IcpBrasilPerson({}, QStringLiteral("00000000191"), {}, {}, {}))
            << QStringLiteral("Dados do titular (2.16.76.1.3.1):\n  CPF: 000.000.001-91");
        // 29022000 is a real date, since 2000 is divisible by 400 and so a leap year. The RG may
        // contain letters and the issuer a slash; both are copied as text, unlike the parts made
        // of digits. The missing NIS leaves no line behind.
        QTest::newRow("responsible person: RG with letters, issuer with a slash")
            << field("2.16.76.1.3.4",
                     testpki::IcpBrasilPerson(QStringLiteral("29022000"), QStringLiteral("98765432100"),
                                              {}, QStringLiteral("MG1234567X"), QStringLiteral("SSP/MG")))
            << QStringLiteral("Dados do responsável (2.16.76.1.3.4):\n  Data de nascimento: 29/02/2000\n"
                              "  CPF: 987.654.321-00\n  RG: MG1234567X\n  Órgão expedidor do RG e UF: SSP/MG");
        // The OID selects the layout, not the string type: the same 45 positions are decoded from
        // a PrintableString as from an OCTET STRING.
        QTest::newRow("holder as PrintableString")
            << OtherName{kPerson, V_ASN1_PRINTABLESTRING,
                         testpki::IcpBrasilPerson(QStringLiteral("01011970"), {}, {}, {}, {})}
            << QStringLiteral("Dados do titular (2.16.76.1.3.1):\n  Data de nascimento: 01/01/1970");
        // A name has no layout to check, so it is shown as it is, on the line of its label.
        QTest::newRow("responsible person's name")
            << field("2.16.76.1.3.2", QByteArrayLiteral("JOÃO DA SILVA"))
            << QStringLiteral("Nome do responsável (2.16.76.1.3.2): JOÃO DA SILVA");
        // Fourteen digits are grouped 2, 3, 3, 4 and 2: 11222333000181 becomes 11.222.333/0001-81.
        QTest::newRow("CNPJ") << field("2.16.76.1.3.3", "11222333000181")
                              << QStringLiteral("CNPJ (2.16.76.1.3.3): 11.222.333/0001-81");
        // The layout is twelve digits of number, three of zone, four of section, then the town and
        // state. The zone 45 and section 123 are filled up with zeros in the certificate, and
        // those zeros are kept in the text as 045 and 0123.
        QTest::newRow("voter's card")
            << field("2.16.76.1.3.5", testpki::IcpBrasilVoterCard(QStringLiteral("123456789012"),
                                                                   QStringLiteral("45"), QStringLiteral("123"),
                                                                   QStringLiteral("SAO PAULOSP")))
            << QStringLiteral("Título de eleitor (2.16.76.1.3.5):\n  Número: 123456789012\n  Zona: 045\n"
                              "  Seção: 0123\n  Município e UF: SAO PAULOSP");
        // A CEI is twelve digits and is shown without punctuation.
        QTest::newRow("person's CEI") << field("2.16.76.1.3.6", "123456789012")
                                      << QStringLiteral("CEI da pessoa física (2.16.76.1.3.6): 123456789012");
        // Twelve zeros are the right length for a CEI but mean that there is none. The label
        // stays, so a reader can tell a field left blank from one that is not in the certificate.
        QTest::newRow("company's CEI, absent") << field("2.16.76.1.3.7", "000000000000")
                                               << QStringLiteral("CEI da pessoa jurídica (2.16.76.1.3.7): não informado");
        QTest::newRow("company name") << field("2.16.76.1.3.8", QByteArrayLiteral("Chancela Comércio Ltda"))
                                      << QStringLiteral("Nome empresarial (2.16.76.1.3.8): Chancela Comércio Ltda");
    }
    void icpBrasilFields() {
        QFETCH(OtherName, other);
        QFETCH(QString, expected);
        QCOMPARE(Lines(OtherNameAlone(other)), expected);
    }

    // Values without the field's layout are shown as they are, under the
    // field's name: never a guess at where the CPF starts.
    void icpBrasilBrokenValues_data() {
        QTest::addColumn<QString>("oid");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("shown");
        // A valid field with a date and a CPF and the other parts empty; each damaged holder value
        // below differs from it in one respect.
        const QByteArray person = testpki::IcpBrasilPerson(QStringLiteral("15031980"), QStringLiteral("12345678909"),
                                                           {}, {}, {});
        // The fixed parts take 8 + 11 + 11 + 15 = 45 positions for date, CPF, NIS and RG. With 44
        // the RG is incomplete, and then no part is decoded, not even the intact date.
        QTest::newRow("holder one short") << kPerson << person.left(44) << QString::fromLatin1(person.left(44));
        // Length is checked upwards as well: eleven more characters are too many for the issuer
        // part at the end, so the field does not count as holder's data.
        QTest::newRow("holder too long") << kPerson << person + QByteArray(11, 'X')
                                         << QString::fromLatin1(person + QByteArray(11, 'X'));
        QByteArray letters = person;
        // The CPF takes positions 8 to 18, so this hits its third digit. The write detaches the
        // copy, and person stays intact for the rows below.
        letters[10] = 'A';
        QTest::newRow("letter in the CPF") << kPerson << letters << QString::fromLatin1(letters);
        QByteArray impossible = person;
        // Eight digits replace eight, so the layout still holds and only the calendar objects:
        // there is no 31 February. One impossible part makes the whole field fall back to its raw
        // text.
        impossible.replace(0, 8, "31022001");
        QTest::newRow("no such date") << kPerson << impossible << QString::fromLatin1(impossible);
        // An empty OCTET STRING has no text to show after the label, so its DER appears: tag 04,
        // length 00.
        QTest::newRow("holder empty: no text, so its DER") << kPerson << QByteArray() << QStringLiteral("04 00");
        QTest::newRow("CNPJ of 13 digits") << QStringLiteral("2.16.76.1.3.3") << QByteArray("1122233300018")
                                           << QStringLiteral("1122233300018");
        // The text equals what decoding fourteen digits would give, but here it is the value as
        // stored. Eighteen characters do not fit the layout, and must not be punctuated a second
        // time.
        QTest::newRow("CNPJ already punctuated")
            << QStringLiteral("2.16.76.1.3.3") << QByteArray("11.222.333/0001-81") << QStringLiteral("11.222.333/0001-81");
        // Twelve digits of number are followed by the zone 0A5. The number alone would be
        // readable, yet the field is shown whole and undecoded.
        QTest::newRow("voter's card with a letter in the zone")
            << QStringLiteral("2.16.76.1.3.5") << QByteArray("1234567890120A50123") << QStringLiteral("1234567890120A50123");
        QTest::newRow("CEI of 11 digits") << QStringLiteral("2.16.76.1.3.6") << QByteArray("12345678901")
                                          << QStringLiteral("12345678901");
        // Undecodable bytes under a known OID follow the same rule as under an unknown one: hex of
        // the complete DER after the label.
        QTest::newRow("binary bytes: hex") << QStringLiteral("2.16.76.1.3.3") << QByteArray::fromHex("0001ff")
                                           << QStringLiteral("04 03 00 01 FF");
    }
    void icpBrasilBrokenValues() {
        QFETCH(QString, oid);
        QFETCH(QByteArray, value);
        QFETCH(QString, shown);
        const QString text = Lines(OtherNameAlone(testpki::IcpBrasilField(oid, value)));
        // The label in front of the OID is left unchecked, since the rows cover several fields;
        // from the bracket to the end the text must match exactly.
        QVERIFY2(text.endsWith(QStringLiteral(" (%1): %2").arg(oid, shown)), qPrintable(text));
        // A decoded holder or voter's card would put its parts on lines of their own, so a line
        // break here means that some part was decoded after all.
        QVERIFY2(!text.contains(QLatin1Char('\n')), qPrintable(text));
    }

    // Every cut of a valid holder field, and every byte of it replaced by a
    // letter, gives a decoded or a raw value and never a crash.
    void icpBrasilEveryTruncationAndByte() {
        const QByteArray person = testpki::IcpBrasilPerson(QStringLiteral("15031980"), QStringLiteral("12345678909"),
                                                           QStringLiteral("10987654321"), QStringLiteral("1234567"),
                                                           QStringLiteral("SSPSP"));
        // Starts at 1, as the empty value has no text and is covered by a row of
        // icpBrasilBrokenValues. The label is expected at every length, decoded or not.
        for (qsizetype length = 1; length <= person.size(); ++length) {
            const QString text = Lines(OtherNameAlone(testpki::IcpBrasilField(kPerson, person.left(length))));
            QVERIFY2(text.startsWith(QStringLiteral("Dados do titular (2.16.76.1.3.1):")), qPrintable(text));
            // From 45 positions on, only the issuer at the end is cut, and it may have any of
            // these lengths, so the CPF is decoded. Below that the raw digits are shown, in which
            // the punctuated CPF cannot occur.
            QCOMPARE(text.contains(QLatin1String("CPF: 123.456.789-09")), length >= 45);
        }
        // Covers the fixed parts, positions 0 to 44. Each round damages a new copy, so one wrong
        // byte is tested at a time.
        for (qsizetype position = 0; position < 45; ++position) {
            QByteArray damaged = person;
            // Positions 0 to 29 are the date, CPF and NIS, where a letter forces the raw text on a
            // single line. The indented line looked for below exists only in decoded text.
            damaged[position] = 'Z';
            const QString text = Lines(OtherNameAlone(testpki::IcpBrasilField(kPerson, damaged)));
            // The RG (positions 30 to 44) is free text; every other part is digits.
            QCOMPARE(text.contains(QLatin1String("\n  ")), position >= 30);
        }
    }

    // The common extensions in Portuguese, each with its details indented.
    void commonExtensions_data() {
        QTest::addColumn<CertificateProfile>("profile");
        QTest::addColumn<QString>("multiLine");
        QTest::addColumn<QString>("oneLine");
        // FALSE is the default in basic constraints and DER leaves defaults out, so the value is
        // an empty SEQUENCE. It must still read as an end entity, and with no line about path
        // length.
        QTest::newRow("end entity")
            << Configured(QStringLiteral("basicConstraints"), QStringLiteral("CA:FALSE"))
            << QStringLiteral("Tipo de titular: entidade final") << QStringLiteral("Tipo de titular: entidade final");
        // A missing path length is spelt out as "sem limite". The limit 0 in
        // tst_certificate_parts.cpp is the opposite case, in which no further authority may
        // follow.
        QTest::newRow("authority without a path limit")
            << Configured(QStringLiteral("basicConstraints"), QStringLiteral("critical,CA:TRUE"))
            << QStringLiteral("Tipo de titular: autoridade certificadora\nComprimento máximo do caminho: sem limite")
            << QStringLiteral("Tipo de titular: autoridade certificadora, Comprimento máximo do caminho: sem limite");
        // The labels appear in the order of the bits, from the first to the ninth, which lies in
        // the second byte of the BIT STRING.
        QTest::newRow("every key usage bit")
            << Configured(QStringLiteral("keyUsage"),
                          QStringLiteral("digitalSignature,nonRepudiation,keyEncipherment,dataEncipherment,"
                                         "keyAgreement,keyCertSign,cRLSign,encipherOnly,decipherOnly"))
            << QStringLiteral("Assinatura digital\nNão repúdio\nCifragem de chaves\nCifragem de dados\n"
                              "Acordo de chaves\nAssinatura de certificados\nAssinatura de CRLs\n"
                              "Somente cifragem\nSomente decifragem")
            << QStringLiteral("Assinatura digital, Não repúdio, Cifragem de chaves, Cifragem de dados, "
                              "Acordo de chaves, Assinatura de certificados, Assinatura de CRLs, "
                              "Somente cifragem, Somente decifragem");
        // The label is sought in steps: a Portuguese one for any purpose and time stamping, the
        // long name from OpenSSL for ipsecIKE, and none for 1.2.3.4.5. The OID follows in brackets
        // after a label and stands alone without one, so it is not printed twice.
        QTest::newRow("extended key usage: ours, OpenSSL's name, none")
            << Configured(QStringLiteral("extendedKeyUsage"),
                          QStringLiteral("anyExtendedKeyUsage,timeStamping,ipsecIKE,1.2.3.4.5"))
            << QStringLiteral("Qualquer finalidade (2.5.29.37.0)\nCarimbo do tempo (1.3.6.1.5.5.7.3.8)\n"
                              "ipsec Internet Key Exchange (1.3.6.1.5.5.7.3.17)\n1.2.3.4.5")
            << QStringLiteral("Qualquer finalidade (2.5.29.37.0), Carimbo do tempo (1.3.6.1.5.5.7.3.8), "
                              "ipsec Internet Key Exchange (1.3.6.1.5.5.7.3.17), 1.2.3.4.5");
        // The issuer's names use the same labels and separators as the subject's.
        QTest::newRow("issuer alternative name")
            << Configured(QStringLiteral("issuerAltName"), QStringLiteral("email:ac@exemplo.pt,URI:http://ac.exemplo.pt"))
            << QStringLiteral("E-mail: ac@exemplo.pt\nURI: http://ac.exemplo.pt")
            << QStringLiteral("E-mail: ac@exemplo.pt, URI: http://ac.exemplo.pt");
        // Points have no name in the certificate, so they are numbered from 1 in the order found.
        QTest::newRow("CRL distribution points: two points")
            << Configured(QStringLiteral("crlDistributionPoints"),
                          QStringLiteral("URI:http://crl.exemplo.pt/raiz.crl,URI:http://crl2.exemplo.pt/raiz.crl"))
            << QStringLiteral("Ponto de distribuição 1:\n  URI: http://crl.exemplo.pt/raiz.crl\n"
                              "Ponto de distribuição 2:\n  URI: http://crl2.exemplo.pt/raiz.crl")
            << QStringLiteral("Ponto de distribuição 1: URI: http://crl.exemplo.pt/raiz.crl; "
                              "Ponto de distribuição 2: URI: http://crl2.exemplo.pt/raiz.crl");
        // The value names the section [ponto], whose CRLissuer in turn names [emissor]. The
        // multi-line text indents two levels, with the name of the issuer under its own heading.
        // The one-line text flattens them, so a comma there may separate details or parts of the
        // directory name.
        QTest::newRow("CRL distribution point with reasons and its issuer")
            << Configured(QStringLiteral("crlDistributionPoints"), QStringLiteral("ponto"),
                          QStringLiteral("[ponto]\nfullname=URI:http://crl.exemplo.pt/ac.crl\n"
                                         "reasons=keyCompromise,CACompromise\nCRLissuer=dirName:emissor\n"
                                         "[emissor]\nC=PT\nCN=AC Teste\n"))
            << QStringLiteral("Ponto de distribuição 1:\n  URI: http://crl.exemplo.pt/ac.crl\n"
                              "  Motivos: Chave comprometida, AC comprometida\n  Emissor da CRL:\n"
                              "    Nome de diretório: CN=AC Teste, C=PT")
            << QStringLiteral("Ponto de distribuição 1: URI: http://crl.exemplo.pt/ac.crl, "
                              "Motivos: Chave comprometida, AC comprometida, Emissor da CRL: "
                              "Nome de diretório: CN=AC Teste, C=PT");
        // The entries keep the order of the certificate, with the CA issuer ahead of OCSP. Each
        // method stands on one line with its address, so commas suffice in the one-line text.
        QTest::newRow("authority information access")
            << Configured(QStringLiteral("authorityInfoAccess"),
                          QStringLiteral("caIssuers;URI:http://ac.exemplo.pt/ac.p7c,OCSP;URI:http://ocsp.exemplo.pt"))
            << QStringLiteral("Emissor da AC (1.3.6.1.5.5.7.48.2): URI: http://ac.exemplo.pt/ac.p7c\n"
                              "OCSP (1.3.6.1.5.5.7.48.1): URI: http://ocsp.exemplo.pt")
            << QStringLiteral("Emissor da AC (1.3.6.1.5.5.7.48.2): URI: http://ac.exemplo.pt/ac.p7c, "
                              "OCSP (1.3.6.1.5.5.7.48.1): URI: http://ocsp.exemplo.pt");
        QTest::newRow("subject information access")
            << Configured(QStringLiteral("subjectInfoAccess"), QStringLiteral("caRepository;URI:http://ac.exemplo.pt/"))
            << QStringLiteral("Repositório da AC (1.3.6.1.5.5.7.48.5): URI: http://ac.exemplo.pt/")
            << QStringLiteral("Repositório da AC (1.3.6.1.5.5.7.48.5): URI: http://ac.exemplo.pt/");
        // A policy without qualifiers ends after its OID; one with qualifiers gets a colon and its
        // details below. The notice is assembled from two sections, as organisation, notice
        // numbers and then the text: "AC Teste, aviso 1, 2 – Uso restrito".
        QTest::newRow("policies: plain, any, with practice statement and notice")
            << Configured(QStringLiteral("certificatePolicies"),
                          QStringLiteral("2.16.76.1.2.1.51,anyPolicy,@politica"),
                          QStringLiteral("[politica]\npolicyIdentifier=2.16.76.1.2.3.1\n"
                                         "CPS.1=\"http://ac.exemplo.pt/dpc\"\nuserNotice.1=@aviso\n"
                                         "[aviso]\nexplicitText=\"Uso restrito\"\norganization=\"AC Teste\"\n"
                                         "noticeNumbers=1,2\n"))
            << QStringLiteral("Política: 2.16.76.1.2.1.51\nPolítica: qualquer política (2.5.29.32.0)\n"
                              "Política: 2.16.76.1.2.3.1:\n  Declaração de práticas (DPC): http://ac.exemplo.pt/dpc\n"
                              "  Aviso ao usuário: AC Teste, aviso 1, 2 – Uso restrito")
            << QStringLiteral("Política: 2.16.76.1.2.1.51; Política: qualquer política (2.5.29.32.0); "
                              "Política: 2.16.76.1.2.3.1: Declaração de práticas (DPC): http://ac.exemplo.pt/dpc, "
                              "Aviso ao usuário: AC Teste, aviso 1, 2 – Uso restrito");
        // An address in a name constraint is a range: it carries a mask after the address, eight
        // bytes for IPv4, and is shown as address/mask. The plain addresses in alternativeNames
        // have no mask.
        QTest::newRow("name constraints: permitted and excluded")
            << Configured(QStringLiteral("nameConstraints"),
                          QStringLiteral("critical,permitted;DNS:exemplo.pt,excluded;IP:192.168.0.0/255.255.0.0"))
            << QStringLiteral("Permitidos:\n  DNS: exemplo.pt\nExcluídos:\n  Endereço IP: 192.168.0.0/255.255.0.0")
            << QStringLiteral("Permitidos: DNS: exemplo.pt; Excluídos: Endereço IP: 192.168.0.0/255.255.0.0");
    }
    void commonExtensions() {
        QFETCH(CertificateProfile, profile);
        QFETCH(QString, multiLine);
        QFETCH(QString, oneLine);
        const auto certificate = Certificate::FromDer(testpki::Make(profile).certificateDer);
        // Shows that Configured has switched off the default extensions; otherwise Item(1) could
        // be a different one and the text comparison would mislead.
        QCOMPARE(certificate->Extensions()->Count(), 1);
        const auto value = As<IExtension>(certificate->Extensions()->Item(1))->EncodedData();
        QCOMPARE(Lines(value), multiLine);
        QCOMPARE(value->Format(false), oneLine);
    }

    // The authority key identifier with the issuer's name and serial as well
    // as its key identifier.
    void authorityKeyIdentifierWithIssuer() {
        CertificateProfile rootProfile;
        rootProfile.subject = {{QStringLiteral("C"), QStringLiteral("BR")},
                               {QStringLiteral("CN"), QStringLiteral("Raiz Ção")}};
        rootProfile.isCa = true;
        // Two bytes, the first below 0x10, so the expected 0A:0B shows that each byte is written
        // with two digits and that the leading zero is not lost.
        rootProfile.serial = 0x0A0B;
        // Has to outlive the call to Make for the second certificate, because that profile holds
        // only a pointer to it.
        const testpki::Issued root = testpki::Make(rootProfile);
        // By itself OpenSSL adds the issuer's name and serial only when there is no key
        // identifier; "always" asks for them in addition, so the value has all three parts.
        CertificateProfile profile = Configured(QStringLiteral("authorityKeyIdentifier"),
                                                QStringLiteral("keyid:always,issuer:always"));
        profile.issuer = &root;
        const auto certificate = Certificate::FromDer(testpki::Make(profile).certificateDer);
        const auto rootCertificate = Certificate::FromDer(root.certificateDer);
        // The root has basic constraints at position 1 and the subject key identifier, added by
        // default, at position 2.
        const QString rootKeyId = Lines(As<IExtension>(rootCertificate->Extensions()->Item(2))->EncodedData());
        // Twenty bytes, nineteen of them followed by a colon. This confirms that position 2 is the
        // key identifier before its text becomes part of the expected value; any other extension
        // there would fail here.
        QVERIFY(QRegularExpression(QStringLiteral("^([0-9A-F]{2}:){19}[0-9A-F]{2}$")).match(rootKeyId).hasMatch());
        // The key identifier must be the one the root states about itself, which is what links the
        // two certificates. The name and serial are those of the root profile, with the common
        // name shown first.
        QCOMPARE(Lines(As<IExtension>(certificate->Extensions()->Item(1))->EncodedData()),
                 QStringLiteral("Identificador da chave: %1\nEmissor do certificado:\n"
                                "  Nome de diretório: CN=Raiz Ção, C=BR\n"
                                "Número de série do certificado: 0A:0B").arg(rootKeyId));
    }
};

// No GUI application is needed, as the tests compare text and draw nothing.
QTEST_GUILESS_MAIN(tst_ExtensionText)

#include "tst_extension_text.moc"
