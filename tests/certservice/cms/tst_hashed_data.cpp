// Digests of the exact bytes of a content string: published test vectors,
// and files with every byte value and random data against the system's own
// digest tools.

#include "CertService.h"
#include "PeerTools.h"
#include "ServiceErrors.h"

#include <QRandomGenerator>
#include <QTest>

using namespace certservice;

// Two independent sources check the digests: fixed published values and the output of command line
// tools. The last two tests are about the object's state instead, that is, what it remembers after
// its algorithm changes or is refused.
class HashedDataTest : public QObject {
    Q_OBJECT

private slots:
    void publishedVectors_data();
    void publishedVectors();
    void filesAgainstPeerTools_data();
    void filesAgainstPeerTools();
    void valueFollowsTheAlgorithm();
    void refusals_data();
    void refusals();
};

namespace {

// Uses a new object for each digest, so nothing carries over between rows. The algorithm is set
// before Hash because setting it afterwards would discard the digest. The result is lower-case
// hex, compared as text with the expected values.
QString DigestOf(int algorithm, const QByteArray& bytes) {
    auto hashed = CoHashedData::Create();
    hashed->SetAlgorithm(algorithm);
    hashed->Hash(ContentString::FromBytes(bytes));
    return hashed->Value();
}

}  // namespace

// The expected digests are written in lower case without separators, exactly as Value returns
// them, since the comparison is of text and not of bytes.
void HashedDataTest::publishedVectors_data() {
    QTest::addColumn<int>("algorithm");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("digest");
    // RFC 1319, appendix A.5.
    QTest::newRow("MD2 empty") << HashAlgorithm::Md2 << QByteArray() << "8350e5a3e24c153df2275c9f80692773";
    QTest::newRow("MD2 a") << HashAlgorithm::Md2 << QByteArray("a") << "32ec01ec4a6dac72c0ab96fb34c0b5d1";
    QTest::newRow("MD2 abc") << HashAlgorithm::Md2 << QByteArray("abc") << "da853b0d3f88d99b30283a69e6ded6bb";
    QTest::newRow("MD2 message digest") << HashAlgorithm::Md2 << QByteArray("message digest")
                                        << "ab4f496bfb2a530b219ff33031fe06b0";
    // RFC 1320, appendix A.5.
    QTest::newRow("MD4 empty") << HashAlgorithm::Md4 << QByteArray() << "31d6cfe0d16ae931b73c59d7e0c089c0";
    QTest::newRow("MD4 abc") << HashAlgorithm::Md4 << QByteArray("abc") << "a448017aaf21d8525fc10ae87aa6729d";
    QTest::newRow("MD4 message digest") << HashAlgorithm::Md4 << QByteArray("message digest")
                                        << "d9130a8164549fe818874806e1c7014b";
    // RFC 1321, appendix A.5.
    QTest::newRow("MD5 empty") << HashAlgorithm::Md5 << QByteArray() << "d41d8cd98f00b204e9800998ecf8427e";
    QTest::newRow("MD5 abc") << HashAlgorithm::Md5 << QByteArray("abc") << "900150983cd24fb0d6963f7d28e17f72";
    // FIPS 180 examples ("abc").
    QTest::newRow("SHA-1 abc") << HashAlgorithm::Sha1 << QByteArray("abc")
                               << "a9993e364706816aba3e25717850c26c9cd0d89d";
    QTest::newRow("SHA-256 abc") << HashAlgorithm::Sha256 << QByteArray("abc")
                                 << "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    // Two hex digits stand for a byte, so the 384 bits are 96 characters here, and the 512 bits of
    // the next row are 128.
    QTest::newRow("SHA-384 abc")
        << HashAlgorithm::Sha384 << QByteArray("abc")
        << "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7";
    // The two literals are joined by the compiler into one digest; no comma may come between them.
    QTest::newRow("SHA-512 abc") << HashAlgorithm::Sha512 << QByteArray("abc")
                                 << "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
                                    "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f";
    // Empty content is valid input with a digest of its own. It must not be taken for the state in
    // which nothing has been hashed yet.
    QTest::newRow("SHA-256 empty") << HashAlgorithm::Sha256 << QByteArray()
                                   << "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
}

void HashedDataTest::publishedVectors() {
    QFETCH(int, algorithm);
    QFETCH(QByteArray, input);
    QFETCH(QString, digest);
    QCOMPARE(DigestOf(algorithm, input), digest);
}

// MD2 has no tool in this table and rests on the published vectors above. The other six algorithms
// are each run over four contents, 24 rows in all.
void HashedDataTest::filesAgainstPeerTools_data() {
    QTest::addColumn<int>("algorithm");
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("toolArguments");
    QTest::addColumn<QByteArray>("content");

    // The 1 << 20 bytes (1,048,576) start out uninitialized, which is allowed because the next
    // statements overwrite every one of them.
    QByteArray random(1 << 20, Qt::Uninitialized);
    // A fixed seed gives the same bytes on every run, so a failing row can be repeated.
    QRandomGenerator generator(20240917);
    // Filled as 32-bit numbers: 1,048,576 / 4 = 262,144 of them cover the array exactly. A size
    // that is not a multiple of four would leave up to three bytes at the end unset.
    generator.fillRange(reinterpret_cast<quint32*>(random.data()), random.size() / 4);

    // MD4 goes through openssl, where it lives in the legacy provider. Naming a provider stops
    // openssl from loading the default one by itself, so that is named too. The option -r prints
    // the digest first and the file after it, the order the sum tools use, so one way of reading
    // the output serves all rows.
    const QList<std::tuple<const char*, int, QString, QStringList>> tools{
        {"SHA-1", HashAlgorithm::Sha1, QStringLiteral("sha1sum"), {}},
        {"SHA-256", HashAlgorithm::Sha256, QStringLiteral("sha256sum"), {}},
        {"SHA-384", HashAlgorithm::Sha384, QStringLiteral("sha384sum"), {}},
        {"SHA-512", HashAlgorithm::Sha512, QStringLiteral("sha512sum"), {}},
        {"MD5", HashAlgorithm::Md5, QStringLiteral("md5sum"), {}},
        {"MD4", HashAlgorithm::Md4, QStringLiteral("openssl"),
         {QStringLiteral("dgst"), QStringLiteral("-md4"), QStringLiteral("-r"), QStringLiteral("-provider"),
          QStringLiteral("legacy"), QStringLiteral("-provider"), QStringLiteral("default")}},
    };
    // The single byte 0xff is the shortest content that a conversion through UTF-8 would change,
    // as it would become two bytes there.
    const QList<std::pair<const char*, QByteArray>> files{
        {"empty", QByteArray()},
        {"one byte", QByteArray(1, '\xff')},
        {"every byte value", peer::EveryByte()},
        {"1 MiB random", random},
    };
    for (const auto& [name, algorithm, tool, arguments] : tools) {
        for (const auto& [fileName, content] : files) {
            QTest::addRow("%s, %s", name, fileName) << algorithm << tool << arguments << content;
        }
    }
}

void HashedDataTest::filesAgainstPeerTools() {
    QFETCH(int, algorithm);
    QFETCH(QString, tool);
    QFETCH(QStringList, toolArguments);
    QFETCH(QByteArray, content);
    const QString path = peer::WriteScratch(QStringLiteral("digest-input"), content);
    // The path is appended to this row's own copy of the arguments and must come last, after the
    // options of the openssl row.
    const peer::Result printed = peer::Run(tool, toolArguments << path);
    QCOMPARE(printed.exitCode, 0);
    // The tools print the digest, a space and then the file name, so everything before the first
    // space is the digest.
    const QString expected = QString::fromLatin1(printed.out.split(' ').first());
    QCOMPARE(DigestOf(algorithm, content), expected);
}

void HashedDataTest::valueFollowsTheAlgorithm() {
    // A digest is never shown under another algorithm's name: changing the
    // algorithm forgets it until the next Hash.
    auto hashed = CoHashedData::Create();
    // A new object hashes with SHA-1 when no algorithm was chosen; the digest below is the
    // published one for "abc".
    QCOMPARE(hashed->Algorithm(), HashAlgorithm::Sha1);
    hashed->Hash(ContentString::FromBytes("abc"));
    QCOMPARE(hashed->Value(), QStringLiteral("a9993e364706816aba3e25717850c26c9cd0d89d"));
    hashed->SetAlgorithm(HashAlgorithm::Md5);
    // Asking for the value now is an error and does not return the old SHA-1 digest or an empty
    // text.
    QCOMPARE_SERVICE_ERROR([&] { hashed->Value(); },
                           QStringLiteral("Nenhum hash foi calculado: chame Hash antes de Value."));
    // The content has to be given again: setting another algorithm does not compute a new digest
    // from what was hashed before.
    hashed->Hash(ContentString::FromBytes("abc"));
    QCOMPARE(hashed->Value(), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
}

// One value on either side of the enumeration. The message repeats the number, so whoever reads it
// can see what the caller passed.
void HashedDataTest::refusals_data() {
    QTest::addColumn<int>("algorithm");
    QTest::addColumn<QString>("message");
    // Values outside the enumeration come from a caller's bug, never from
    // the menu: they must not fall back to some digest silently.
    QTest::newRow("below") << -1 << "Algoritmo de hash desconhecido (-1).";
    QTest::newRow("above") << 7 << "Algoritmo de hash desconhecido (7).";
}

void HashedDataTest::refusals() {
    QFETCH(int, algorithm);
    QFETCH(QString, message);
    auto hashed = CoHashedData::Create();
    // The refusal comes from the setter itself, before any content is hashed.
    QCOMPARE_SERVICE_ERROR([&] { hashed->SetAlgorithm(algorithm); }, message);
    // A refused value leaves the object as it was, here with the SHA-1 it was created with.
    QCOMPARE(hashed->Algorithm(), HashAlgorithm::Sha1);
}

QTEST_GUILESS_MAIN(HashedDataTest)
#include "tst_hashed_data.moc"
