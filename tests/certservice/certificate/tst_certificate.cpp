// The certificate object's names and basic fields: GetInfo against
// certificates that have and lack each kind of name, and the fields against
// what the openssl command line reads from the same DER.

#include "TestPki.h"
#include "certificate/Certificate.h"
#include "certificate/ValidityFromDer.h"

#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace certservice;
using testpki::CertificateProfile;
using testpki::Issued;

using Subject = QList<QPair<QString, QString>>;

namespace {

QByteArray Tlv(quint8 tag, const QByteArray& content) {
    // A single length byte reaches only 127. From 128 on, DER needs the long form, where the top
    // bit of that byte marks a count of further length bytes.
    Q_ASSERT(content.size() < 128);
    return QByteArray(1, static_cast<char>(tag)) + QByteArray(1, static_cast<char>(content.size())) +
           content;
}

// An issuer alternative name holding one rfc822Name, one dNSName and one UPN
// otherName, each only when given.
QByteArray IssuerAltName(const QByteArray& email, const QByteArray& dns, const QByteArray& upn) {
    QByteArray names;
    if (!email.isEmpty()) {
        // GeneralName tags are implicit: context tag 1 (0x81) or 2 (0x82) replaces the string's
        // own tag, so the text follows directly.
        names += Tlv(0x81, email);
    }
    if (!dns.isEmpty()) {
        names += Tlv(0x82, dns);
    }
    if (!upn.isEmpty()) {
        // fromHex skips the space, so this is ten bytes of encoded OID.
        const QByteArray upnOid = QByteArray::fromHex("2b0601040182371402 03");
        // An otherName is constructed (0xA0) and holds two elements: the OID, then the value
        // inside an explicit context tag 0 of its own. For "ac@corp" the UTF8String takes 9 bytes,
        // its wrapper 11 and the OID element 12, so the outer length is 23.
        names += Tlv(0xA0, Tlv(0x06, upnOid) + Tlv(0xA0, Tlv(0x0C, upn)));
    }
    // The outer SEQUENCE is written even when no name was given, so the result is then 30 00 and
    // not an empty array.
    return Tlv(0x30, names);
}

// The rows fill this by position, so the order of the fields matters: {{cn}, {}, {}, {upn}} sets
// the subject and the UPN and leaves e-mail and DNS empty. Moving a field would silently change
// what the rows test.
struct Names {
    Subject subject = {};
    QStringList sanEmails = {};
    QStringList sanDns = {};
    QStringList sanUpns = {};
};

// Makes a certificate and keeps only its DER. Without an issuer the certificate is self-signed, so
// its subject is also its issuer. The issuer is only pointed to and must stay alive during the
// call.
QByteArray Leaf(const Names& names, const Issued* issuer = nullptr,
                const QByteArray& issuerAltName = {}) {
    CertificateProfile profile;
    profile.subject = names.subject;
    profile.sanEmails = names.sanEmails;
    profile.sanDns = names.sanDns;
    profile.sanUpns = names.sanUpns;
    profile.issuer = issuer;
    if (!issuerAltName.isEmpty()) {
        profile.extraExtensions = {{QStringLiteral("2.5.29.18"), issuerAltName}};
    }
    return testpki::Make(profile).certificateDer;
}

// Returns the whole Issued and not just the DER, because a profile's issuer field points to one.
// Callers keep it in a local variable for as long as they make leaves from it.
Issued Issuer(const Subject& subject) {
    CertificateProfile profile;
    profile.subject = subject;
    profile.isCa = true;
    return testpki::Make(profile);
}

// Runs the command to its end and returns its output without surrounding white space. Any failure
// ends the whole test program through qFatal, so callers need no check of their own. A caller that
// feeds the output to a further command puts the final line break back.
QString RunOpenSsl(const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    process.start(QStringLiteral("openssl"), arguments);
    process.write(input);
    // Closing the channel gives openssl its end of input; a command that reads until then would
    // otherwise wait until the timeout.
    process.closeWriteChannel();
    // waitForFinished is also false when the program could not be started, so an openssl missing
    // from the path ends up here too.
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        qFatal("openssl %s failed: %s", qPrintable(arguments.join(QLatin1Char(' '))),
               process.readAllStandardError().constData());
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// "notBefore=Jan  1 00:00:00 2020 GMT"
QDateTime OpenSslDate(const QString& line) {
    // openssl pads a one-digit day with a second space. simplified() reduces "Jan  1" to "Jan 1",
    // which the single d in the format can match.
    const QString text = line.section(QLatin1Char('='), 1).simplified();
    // The C locale keeps the month names English on every machine. The quoted GMT is matched as
    // plain text and sets no zone, so the result is first taken as local time.
    QDateTime date = QLocale::c().toDateTime(text, QStringLiteral("MMM d HH:mm:ss yyyy 'GMT'"));
    // This changes the zone but keeps the clock reading: 05:06:07 becomes 05:06:07 UTC and is not
    // shifted by the local offset.
    date.setTimeZone(QTimeZone::utc());
    return date;
}

// Compared word for word with the error that FromDer raises, so a change to the service's message
// must be made here as well.
const QString kDamaged = QStringLiteral("Os dados não são um certificado X.509 válido.");

}  // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row and reads its columns with QFETCH by the names given
// there.
class tst_Certificate : public QObject {
    Q_OBJECT

private slots:
    void getInfo_data();
    void getInfo();
    void getInfoRejectsUnknownType_data();
    void getInfoRejectsUnknownType();
    void fieldsMatchOpenSsl_data();
    void fieldsMatchOpenSsl();
    void versionOneCertificate();
    void validityReadWithoutParsing_data();
    void validityReadWithoutParsing();
    void distinguishedNameQuoting_data();
    void distinguishedNameQuoting();
    void damagedDerFails_data();
    void damagedDerFails();
};

// The type codes come in pairs, even for the subject and odd for the issuer: 0 and 1 simple name,
// 2 and 3 e-mail, 4 and 5 UPN, 6 and 7 DNS name.
void tst_Certificate::getInfo_data() {
    QTest::addColumn<QByteArray>("der");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("expected");

    const auto cn = qMakePair(QStringLiteral("CN"), QStringLiteral("Ana Teste"));
    const auto ou = qMakePair(QStringLiteral("OU"), QStringLiteral("Contabilidade"));
    const auto o = qMakePair(QStringLiteral("O"), QStringLiteral("Chancela Teste"));
    const auto c = qMakePair(QStringLiteral("C"), QStringLiteral("PT"));
    // Differs from the address in sanEmail, so a result shows which of the two places it was read
    // from.
    const auto email = qMakePair(QStringLiteral("emailAddress"), QStringLiteral("assunto@exemplo.pt"));
    const QString sanEmail = QStringLiteral("san@exemplo.pt");

    // Simple name: CN, else OU, else O, else e-mail, else any attribute.
    QTest::newRow("simple: CN") << Leaf({{c, o, ou, cn}}) << 0 << QStringLiteral("Ana Teste");
    QTest::newRow("simple: no CN takes OU") << Leaf({{c, o, ou}}) << 0 << QStringLiteral("Contabilidade");
    QTest::newRow("simple: no CN nor OU takes O") << Leaf({{c, o}}) << 0 << QStringLiteral("Chancela Teste");
    QTest::newRow("simple: e-mail attribute") << Leaf({{c, email}}) << 0 << QStringLiteral("assunto@exemplo.pt");
    QTest::newRow("simple: SAN e-mail before attribute")
        << Leaf({{c, email}, {sanEmail}}) << 0 << sanEmail;
    QTest::newRow("simple: only country") << Leaf({{c}}) << 0 << QStringLiteral("PT");
    // A certificate without any name gives an empty string and no error.
    QTest::newRow("simple: empty name") << Leaf({}) << 0 << QString();
    // Names are encoded from the general to the specific, so the last CN wins: Ana and not Users.
    QTest::newRow("simple: most specific of two CNs")
        << Leaf({{{QStringLiteral("DC"), QStringLiteral("pt")}, {QStringLiteral("CN"), QStringLiteral("Users")},
                  {QStringLiteral("CN"), QStringLiteral("Ana")}}})
        << 0 << QStringLiteral("Ana");
    // The emoji lies outside the basic plane and takes two UTF-16 units in a QString, so this row
    // also covers surrogate pairs.
    QTest::newRow("simple: Unicode kept")
        << Leaf({{{QStringLiteral("CN"), QStringLiteral("João Ção Œuvre 日本 😀")}}}) << 0
        << QStringLiteral("João Ção Œuvre 日本 😀");

    QTest::newRow("email: SAN first") << Leaf({{cn, email}, {sanEmail}}) << 2 << sanEmail;
    QTest::newRow("email: attribute") << Leaf({{cn, email}}) << 2 << QStringLiteral("assunto@exemplo.pt");
    QTest::newRow("email: none") << Leaf({{cn}}) << 2 << QString();
    QTest::newRow("upn: SAN otherName")
        << Leaf({{cn}, {}, {}, {QStringLiteral("ana@corp.exemplo")}}) << 4 << QStringLiteral("ana@corp.exemplo");
    // The SAN address has the form of a UPN, but only an otherName counts as one.
    QTest::newRow("upn: none, e-mail is no UPN") << Leaf({{cn}, {sanEmail}}) << 4 << QString();
    // With several dNSNames the first in encoding order is returned.
    QTest::newRow("dns: SAN dNSName")
        << Leaf({{cn}, {}, {QStringLiteral("www.exemplo.pt"), QStringLiteral("exemplo.pt")}}) << 6
        << QStringLiteral("www.exemplo.pt");
    QTest::newRow("dns: no dNSName takes CN") << Leaf({{o, cn}}) << 6 << QStringLiteral("Ana Teste");
    // Unlike the simple name, the DNS name falls back to the CN only; an organization alone gives
    // an empty string.
    QTest::newRow("dns: neither") << Leaf({{o}}) << 6 << QString();

    // Issuer names come from the issuer's name and the issuer alternative
    // name, never from the subject's.
    const Issued namedIssuer = Issuer({c, o, {QStringLiteral("CN"), QStringLiteral("AC Teste")},
                                       {QStringLiteral("emailAddress"), QStringLiteral("ac@exemplo.pt")}});
    // Has neither CN nor e-mail, which brings out the fallback to O for the simple name and the
    // empty results for e-mail and DNS.
    const Issued unnamedIssuer = Issuer({c, o});
    // Every kind of name is set on the subject, so an issuer lookup that read the subject by
    // mistake would show. Type 7 would then give leaf.exemplo.pt where AC Teste is expected.
    const Names subjectWithAll{{cn}, {sanEmail}, {QStringLiteral("leaf.exemplo.pt")},
                               {QStringLiteral("leaf@corp")}};
    QTest::newRow("issuer simple: CN") << Leaf(subjectWithAll, &namedIssuer) << 1 << QStringLiteral("AC Teste");
    QTest::newRow("issuer simple: no CN takes O")
        << Leaf(subjectWithAll, &unnamedIssuer) << 1 << QStringLiteral("Chancela Teste");
    QTest::newRow("issuer simple: self-signed") << Leaf({{c, cn}}) << 1 << QStringLiteral("Ana Teste");
    QTest::newRow("issuer email: attribute")
        << Leaf(subjectWithAll, &namedIssuer) << 3 << QStringLiteral("ac@exemplo.pt");
    QTest::newRow("issuer email: alternative name first")
        << Leaf(subjectWithAll, &namedIssuer, IssuerAltName("alt@ac.pt", {}, {})) << 3
        << QStringLiteral("alt@ac.pt");
    QTest::newRow("issuer email: none") << Leaf(subjectWithAll, &unnamedIssuer) << 3 << QString();
    QTest::newRow("issuer upn: alternative name")
        << Leaf(subjectWithAll, &namedIssuer, IssuerAltName({}, {}, "ac@corp")) << 5 << QStringLiteral("ac@corp");
    QTest::newRow("issuer upn: none") << Leaf(subjectWithAll, &namedIssuer) << 5 << QString();
    // The alternative name holds an e-mail ahead of the DNS name, so the entry must be chosen by
    // its kind and not by its position.
    QTest::newRow("issuer dns: alternative name")
        << Leaf(subjectWithAll, &namedIssuer, IssuerAltName("alt@ac.pt", "ac.exemplo.pt", {})) << 7
        << QStringLiteral("ac.exemplo.pt");
    QTest::newRow("issuer dns: takes CN") << Leaf(subjectWithAll, &namedIssuer) << 7 << QStringLiteral("AC Teste");
    QTest::newRow("issuer dns: neither") << Leaf(subjectWithAll, &unnamedIssuer) << 7 << QString();
}

void tst_Certificate::getInfo() {
    QFETCH(QByteArray, der);
    QFETCH(int, type);
    QFETCH(QString, expected);
    QCOMPARE(Certificate::FromDer(der)->GetInfo(type), expected);
}

// The valid codes run from 0 to 7; -1 and 8 are the nearest values outside on either side.
void tst_Certificate::getInfoRejectsUnknownType_data() {
    QTest::addColumn<int>("type");
    QTest::newRow("negative") << -1;
    QTest::newRow("one past the last") << 8;
    QTest::newRow("far off") << 1000;
}

void tst_Certificate::getInfoRejectsUnknownType() {
    QFETCH(int, type);
    const auto certificate = Certificate::FromDer(testpki::MakeRoot(QStringLiteral("Raiz")).certificateDer);
    // QFAIL records the failure and leaves the function, so the handler below sees only what
    // GetInfo throws. The message must also name the rejected number, as in "inválido: -1."
    try {
        certificate->GetInfo(type);
        QFAIL("an unknown information type must fail");
    } catch (const CertServiceError& error) {
        QCOMPARE(error.message(), QStringLiteral("Tipo de informação inválido: %1.").arg(type));
    }
}

void tst_Certificate::fieldsMatchOpenSsl_data() {
    QTest::addColumn<QByteArray>("der");

    // One profile serves all three rows and is changed between them, so each certificate keeps
    // whatever the earlier rows set. The order of the assignments matters.
    CertificateProfile profile;
    profile.subject = {{QStringLiteral("C"), QStringLiteral("PT")},
                    {QStringLiteral("ST"), QStringLiteral("Lisboa")},
                    {QStringLiteral("L"), QStringLiteral("Amadora")},
                    {QStringLiteral("O"), QStringLiteral("Chancela Teste")},
                    {QStringLiteral("OU"), QStringLiteral("Gestão")},
                    {QStringLiteral("CN"), QStringLiteral("Ana Conceição")},
                    {QStringLiteral("emailAddress"), QStringLiteral("ana@exemplo.pt")}};
    // Day, month, hour, minute and second all differ, so two swapped parts cannot go unnoticed.
    profile.notBefore = QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7), QTimeZone::utc());
    // After 2049 the date is a GeneralizedTime rather than a UTCTime.
    profile.notAfter = QDateTime(QDate(2051, 11, 12), QTime(13, 14, 15), QTimeZone::utc());

    profile.serial = 0x8000000000000001ULL;  // top bit set: the DER has a sign byte
    QTest::newRow("serial with sign byte") << testpki::Make(profile).certificateDer;
    profile.serial = 0x0102;
    QTest::newRow("short serial") << testpki::Make(profile).certificateDer;
    // The expected serial is read from openssl's output, so its value need not be known here.
    profile.serial = 0;
    profile.key = testpki::KeyKind::Rsa2048;
    // The first two rows set no issuer. Only here do subject and issuer differ, so only this row
    // would reveal the two being swapped.
    const Issued root = testpki::MakeRoot(QStringLiteral("Raiz Teste"));
    profile.issuer = &root;
    QTest::newRow("fresh serial, RSA, issued by a root") << testpki::Make(profile).certificateDer;
}

void tst_Certificate::fieldsMatchOpenSsl() {
    QFETCH(QByteArray, der);
    const auto certificate = Certificate::FromDer(der);
    // openssl prints the fields in the order of the options, and the indexes below rely on it:
    // serial, fingerprint, start, end, subject, issuer. -sha1 only picks the digest and prints no
    // line. dn_rev and sep_comma_plus_space give the reversed, comma-separated form the service
    // uses.
    const QStringList lines =
        RunOpenSsl({QStringLiteral("x509"), QStringLiteral("-inform"), QStringLiteral("DER"), QStringLiteral("-noout"),
                    QStringLiteral("-serial"), QStringLiteral("-fingerprint"), QStringLiteral("-sha1"),
                    QStringLiteral("-startdate"), QStringLiteral("-enddate"), QStringLiteral("-subject"),
                    QStringLiteral("-issuer"), QStringLiteral("-nameopt"),
                    QStringLiteral("utf8,sep_comma_plus_space,dn_rev,sname")},
                   der)
            .split(QLatin1Char('\n'));
    // Guards the fixed indexes that follow.
    QCOMPARE(lines.size(), 6);

    // openssl prints the serial's magnitude; the service shows the encoded
    // bytes, with the sign byte a set top bit needs.
    QString serial = lines[0].section(QLatin1Char('='), 1);
    // DER integers are signed, so a first hex digit of 8 or more needs a zero byte in front. The
    // serial 8000000000000001 is expected as 008000000000000001, while 0102 stays as it is.
    if (serial.at(0) >= QLatin1Char('8')) {
        serial.prepend(QLatin1String("00"));
    }
    QCOMPARE(certificate->SerialNumber(), serial);
    // openssl puts a colon between the bytes; Thumbprint gives the bare hex digits.
    QCOMPARE(certificate->Thumbprint(), lines[1].section(QLatin1Char('='), 1).remove(QLatin1Char(':')));
    QCOMPARE(certificate->ValidFromDate(), OpenSslDate(lines[2]));
    QCOMPARE(certificate->ValidToDate(), OpenSslDate(lines[3]));
    // Comparing two QDateTime values compares moments, so a date in local time could pass the
    // checks above. This one pins the zone itself.
    QCOMPARE(certificate->ValidFromDate().timeSpec(), Qt::UTC);

    // The same order and values; only the labels of state and e-mail differ.
    const auto desktopLabels = [](QString name) {
        // Cuts off the leading "subject=" or "issuer=" while keeping every later equals sign. The
        // replacements work on the whole text, so the values in the rows must not contain "ST=" or
        // "emailAddress=" themselves.
        return name.section(QLatin1Char('='), 1)
            .replace(QLatin1String("emailAddress="), QLatin1String("E="))
            .replace(QLatin1String("ST="), QLatin1String("S="));
    };
    QCOMPARE(certificate->SubjectName(), desktopLabels(lines[4]));
    QCOMPARE(certificate->IssuerName(), desktopLabels(lines[5]));
    QCOMPARE(certificate->Version(), 3);
}

void tst_Certificate::versionOneCertificate() {
    // openssl x509 -req without extensions makes a version 1 certificate.
    const QTemporaryDir folder;
    // The key goes to a file because two commands need it by name. It disappears with the
    // temporary folder at the end of the test.
    const QString keyFile = folder.filePath(QStringLiteral("key.pem"));
    RunOpenSsl({QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("EC"),
                QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-out"), keyFile});
    const QString request = RunOpenSsl({QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-key"), keyFile,
                                        QStringLiteral("-subj"), QStringLiteral("/CN=Versao Um")});
    // The request is read from standard input and signed with its own key. The line break restores
    // the one RunOpenSsl trimmed.
    const QString pem = RunOpenSsl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-signkey"),
                                    keyFile, QStringLiteral("-days"), QStringLiteral("30")},
                                   request.toLatin1() + '\n');
    const QString text = RunOpenSsl({QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-text")},
                                    pem.toLatin1() + '\n');
    // Makes sure openssl really produced version 1 before the service is judged on it. The encoded
    // number is 0, while Version() counts from 1.
    QVERIFY(text.contains(QLatin1String("Version: 1 (0x0)")));
    // Splitting at the dashes gives an empty part, the BEGIN label, the body, the END label and an
    // empty part, so index 2 is the Base64 body. fromBase64 skips its line breaks.
    const QString base64 = pem.section(QLatin1String("-----"), 2, 2);
    const auto certificate = Certificate::FromDer(QByteArray::fromBase64(base64.toLatin1()));
    QCOMPARE(certificate->Version(), 1);
    // Without extensions the service still returns a collection, with a count of 0.
    QCOMPARE(certificate->Extensions()->Count(), 0);
    QCOMPARE(certificate->GetInfo(CertInfo::SubjectSimpleName), QStringLiteral("Versao Um"));
}

// A listing reads a stored row's dates from its bytes alone: they must be
// the dates OpenSSL's whole parse gives, in both encodings of time (UTCTime
// until 2049, GeneralizedTime from 2050), and nothing for what is not laid
// out as a certificate.
void tst_Certificate::validityReadWithoutParsing_data() {
    QTest::addColumn<QDateTime>("notBefore");
    QTest::addColumn<QDateTime>("notAfter");
    QTest::newRow("UTCTime both") << QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC)
                                  << QDateTime(QDate(2045, 1, 1), QTime(12, 30, 5), Qt::UTC);
    // 2049-12-31 23:59:59 is the last second written as UTCTime, so this certificate mixes both
    // encodings.
    QTest::newRow("GeneralizedTime after 2049") << QDateTime(QDate(2049, 12, 31), QTime(23, 59, 59), Qt::UTC)
                                                << QDateTime(QDate(2090, 6, 1), QTime(0, 0), Qt::UTC);
}

void tst_Certificate::validityReadWithoutParsing() {
    QFETCH(QDateTime, notBefore);
    QFETCH(QDateTime, notAfter);
    testpki::CertificateProfile profile;
    profile.subject = {{QStringLiteral("CN"), QStringLiteral("Datas")}};
    profile.notBefore = notBefore;
    profile.notAfter = notAfter;
    const QByteArray der = testpki::Make(profile).certificateDer;
    // Unreadable bytes give an empty optional here, where FromDer throws.
    const std::optional<Validity> read = ValidityFromDer(der);
    QVERIFY(read.has_value());
    const auto parsed = Certificate::FromDer(der);
    // The first pair of checks ties the quick read to the full parse; the second ties it to the
    // dates asked for, in case both were wrong in the same way.
    QCOMPARE(read->notBefore, parsed->ValidFromDate());
    QCOMPARE(read->notAfter, parsed->ValidToDate());
    QCOMPARE(read->notBefore, notBefore);
    QCOMPARE(read->notAfter, notAfter);
    // Cut short or with a byte off, it is not read (the parse then says why).
    QVERIFY(!ValidityFromDer(der.left(40)).has_value());
    // 0x80 as a length announces the indefinite form, which BER allows and DER forbids.
    QVERIFY(!ValidityFromDer(QByteArray("\x30\x80", 2) + der.mid(2)).has_value());
    QVERIFY(!ValidityFromDer(QByteArray()).has_value());
}

void tst_Certificate::distinguishedNameQuoting_data() {
    QTest::addColumn<Subject>("subject");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain, reverse of encoding order")
        << Subject{{QStringLiteral("C"), QStringLiteral("PT")}, {QStringLiteral("O"), QStringLiteral("Chancela Teste")},
                   {QStringLiteral("CN"), QStringLiteral("Ana")}}
        << QStringLiteral("CN=Ana, O=Chancela Teste, C=PT");
    // A comma separates attributes, so a value containing one is put in quotes.
    QTest::newRow("comma quoted")
        << Subject{{QStringLiteral("O"), QStringLiteral("Silva, Lda.")}, {QStringLiteral("CN"), QStringLiteral("Ana")}}
        << QStringLiteral("CN=Ana, O=\"Silva, Lda.\"");
    // A quote inside a value is doubled and the whole value is then quoted as well.
    QTest::newRow("inner quote doubled")
        << Subject{{QStringLiteral("CN"), QStringLiteral("Ana \"Nita\" Silva")}}
        << QStringLiteral("CN=\"Ana \"\"Nita\"\" Silva\"");
    QTest::newRow("edge space quoted") << Subject{{QStringLiteral("CN"), QStringLiteral(" Ana")}}
                                       << QStringLiteral("CN=\" Ana\"");
    // ST, GN, serialNumber and emailAddress are shown as S, G, SERIALNUMBER and E, while DC and SN
    // keep their labels.
    QTest::newRow("desktop labels")
        << Subject{{QStringLiteral("ST"), QStringLiteral("Porto")}, {QStringLiteral("serialNumber"), QStringLiteral("BI123")},
                   {QStringLiteral("GN"), QStringLiteral("Ana")}, {QStringLiteral("SN"), QStringLiteral("Silva")},
                   {QStringLiteral("DC"), QStringLiteral("pt")}, {QStringLiteral("emailAddress"), QStringLiteral("a@b.pt")}}
        << QStringLiteral("E=a@b.pt, DC=pt, SN=Silva, G=Ana, SERIALNUMBER=BI123, S=Porto");
    // An attribute without a label of its own shows its number behind the prefix "OID.".
    QTest::newRow("unlabelled attribute by OID")
        << Subject{{QStringLiteral("2.5.4.97"), QStringLiteral("VATPT-500000000")}, {QStringLiteral("CN"), QStringLiteral("Ana")}}
        << QStringLiteral("CN=Ana, OID.2.5.4.97=VATPT-500000000");
    QTest::newRow("empty") << Subject{} << QString();
}

void tst_Certificate::distinguishedNameQuoting() {
    QFETCH(Subject, subject);
    QFETCH(QString, expected);
    CertificateProfile profile;
    profile.subject = subject;
    const auto certificate = Certificate::FromDer(testpki::Make(profile).certificateDer);
    QCOMPARE(certificate->SubjectName(), expected);
    // No issuer is set, so the certificate is self-signed and both names must be formatted alike.
    QCOMPARE(certificate->IssuerName(), expected);
}

void tst_Certificate::damagedDerFails_data() {
    QTest::addColumn<QByteArray>("der");
    const Issued root = testpki::MakeRoot(QStringLiteral("Raiz"));
    QTest::newRow("empty") << QByteArray();
    // One byte short, so the outer length promises more than there is.
    QTest::newRow("truncated") << root.certificateDer.left(root.certificateDer.size() - 1);
    // The certificate itself is intact here; the extra byte must still be refused, so the encoding
    // has to fill the input exactly.
    QTest::newRow("trailing byte") << root.certificateDer + QByteArray(1, '\0');
    QTest::newRow("PEM instead of DER") << root.certificatePem().toLatin1();
    QByteArray flipped = root.certificateDer;
    flipped[0] = 0x31;  // a SET where the certificate's SEQUENCE must be
    QTest::newRow("wrong outer tag") << flipped;
}

void tst_Certificate::damagedDerFails() {
    QFETCH(QByteArray, der);
    try {
        Certificate::FromDer(der);
        QFAIL("bytes that are no certificate must be refused");
    } catch (const CertServiceError& error) {
        // Every kind of damage gives the same message, including empty input.
        QCOMPARE(error.message(), kDamaged);
    }
}

// Provides a main without a GUI application, so no display is needed. The moc file is included
// after it because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_Certificate)
#include "tst_certificate.moc"
