// A document read in chunks from its open, locked file: the same bytes,
// digests and signatures as the document read whole (attached ones copied
// out of the file as they are written, and read back from it), a file
// changed by another program between two chunks refused by name, a message
// that claims more than its file holds refused as damaged, the lock held
// while the content lives, and content past 4 GiB digested as sha256sum
// does.

#include "DocumentSignatures.h"
#include "Envelopes.h"
#include "PasswordEncryption.h"
#include "ExclusiveRead.h"
#include "FileDigest.h"
#include "SignerPreparation.h"

#include "OpensslTool.h"
#include "ServiceEnvironment.h"
#include "ServiceErrors.h"
#include "StoreAdmin.h"
#include "TestPki.h"
#include "TestStores.h"
#include "WholeFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace certservice;

namespace {

constexpr qsizetype kChunk = ContentReader::kChunkSize;
const QDateTime kSigningTime(QDate(2030, 6, 1), QTime(9, 30, 15), Qt::LocalTime);

QByteArray RandomBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(static_cast<quint32>(size));  // the same bytes on every run
    for (char& byte : bytes) {
        byte = static_cast<char>(generator.bounded(256));
    }
    return bytes;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

enum class Change { Truncated, Appended, Rewritten };

// What another program does to the file between the first chunk and the
// second: it ignores the advisory lock, as most programs do.
void ChangeFile(const QString& path, Change change) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY);
    QVERIFY(fd >= 0);
    switch (change) {
    case Change::Truncated: QCOMPARE(::ftruncate(fd, kChunk + 10), 0); break;
    case Change::Appended: QCOMPARE(::pwrite(fd, "mais", 4, ::lseek(fd, 0, SEEK_END)), ssize_t{4}); break;
    case Change::Rewritten: {
        // The same size, other bytes, a later modification time.
        ::usleep(10 * 1000);
        QCOMPARE(::pwrite(fd, "XXXX", 4, kChunk * 2), ssize_t{4});
        break;
    }
    }
    ::close(fd);
}

std::shared_ptr<ICertificate2> AddSigner(const testpki::Issued& issued) {
    AddToStore(QStringLiteral("My"), issued.certificateDer, issued.privateKeyDer);
    const auto store = storetest::OpenStore(QStringLiteral("My"));
    const auto certificates = store->Certificates();
    return As<ICertificate2>(certificates->Item(certificates->Count()));
}

}  // namespace

Q_DECLARE_METATYPE(Change)

class TestStreamedContent : public QObject {
    Q_OBJECT

private:
    // A folder of its own for each test function.
    std::unique_ptr<QTemporaryDir> folder_;
    testpki::Issued root_;

    QString PathOf(const QString& name) const { return folder_->filePath(name); }

private slots:
    void initTestCase() {
        InitialiseOpenSsl();
        SetConfirmHook([](const QString&) { return true; });
        root_ = testpki::MakeRoot(QStringLiteral("Raiz Confiável"));
    }

    void init() {
        folder_ = std::make_unique<QTemporaryDir>();
        QVERIFY(folder_->isValid());
        storetest::UseFreshStores();
        AddToStore(QStringLiteral("Root"), root_.certificateDer);
    }

    // Around the chunk size, where a reader loses or repeats a byte.
    void chunksGiveTheWholeFile_data() {
        QTest::addColumn<qsizetype>("size");
        QTest::newRow("empty") << qsizetype{0};
        QTest::newRow("one chunk, read at once") << kChunk;
        QTest::newRow("one byte past a chunk") << kChunk + 1;
        QTest::newRow("two chunks exactly") << 2 * kChunk;
        QTest::newRow("three chunks and a piece") << 3 * kChunk + 17;
    }
    void chunksGiveTheWholeFile() {
        QFETCH(qsizetype, size);
        const QByteArray bytes = RandomBytes(size);
        const QString path = PathOf(QStringLiteral("documento.bin"));
        WriteFile(path, bytes);

        const ContentString content = commands::OpenContentExclusively(path);
        QCOMPARE(content.IsStreamed(), size > kChunk);
        QCOMPARE(content.Size(), qint64{size});
        QByteArray read;
        ForEachChunk(content, [&](QByteArrayView chunk) {
            QVERIFY(chunk.size() <= kChunk);
            read.append(chunk);
        });
        QCOMPARE(read, bytes);
        QCOMPARE(content.Bytes(), bytes);
        // Every digest the tool offers, chunked, as over the bytes in memory.
        for (const int algorithm : {HashAlgorithm::Sha1, HashAlgorithm::Sha256, HashAlgorithm::Sha512,
                                    HashAlgorithm::Md5, HashAlgorithm::Md4, HashAlgorithm::Md2}) {
            QCOMPARE(commands::DigestOf(content, algorithm),
                     commands::DigestOf(ContentString::FromBytes(bytes), algorithm));
        }
    }

    void fileChangedBetweenChunksIsRefused_data() {
        QTest::addColumn<Change>("change");
        QTest::newRow("truncated") << Change::Truncated;
        QTest::newRow("appended to") << Change::Appended;
        QTest::newRow("rewritten in place") << Change::Rewritten;
    }
    void fileChangedBetweenChunksIsRefused() {
        QFETCH(Change, change);
        const QString path = PathOf(QStringLiteral("imagem.iso"));
        const auto signer = AddSigner(testpki::MakeSigner(QStringLiteral("Ana"), root_));
        const QString expected =
            QStringLiteral("O arquivo \"%1\" foi alterado por outro programa enquanto era lido; nada foi gravado.")
                .arg(path);

        // Each work that reads the document: a digest, a detached
        // signature, its verification.
        WriteFile(path, RandomBytes(4 * kChunk));
        const ContentString original = ContentString::FromBytes(RandomBytes(4 * kChunk));
        const QByteArray signature =
            commands::SignDocument(original, commands::PrepararSignatario(signer, "imagem.iso", kSigningTime), true);
        const std::vector<std::function<void(const ContentString&)>> works = {
            [](const ContentString& content) { commands::DigestOf(content, HashAlgorithm::Sha256); },
            [&](const ContentString& content) {
                commands::SignDocument(content, commands::PrepararSignatario(signer, "imagem.iso", kSigningTime), true);
            },
            [&](const ContentString& content) { commands::VerifyDocumentSignatures(signature, true, content); },
            [&](const ContentString& content) {
                QString password = QStringLiteral("senha forte");
                commands::WriteEncryptedWithPassword(PathOf(QStringLiteral("imagem.iso.cripto")), content,
                                                     EncryptionAlgorithm::Aes, KeyLength::Bits256, password);
            },
            [&](const ContentString& content) {
                commands::WriteEnvelope(PathOf(QStringLiteral("imagem.iso.p7m")), content, signer,
                                        EncryptionAlgorithm::Aes, KeyLength::Bits256);
            },
            [&](const ContentString& content) {
                WriteWholeFile(PathOf(QStringLiteral("imagem.iso.p7s")),
                               commands::SignedMessageOf(content, commands::PrepararSignatario(signer, "imagem.iso", kSigningTime), false),
                               FileAccess::Usual);
            },
        };
        for (const auto& work : works) {
            WriteFile(path, RandomBytes(4 * kChunk));
            const ContentString content = commands::OpenContentExclusively(path);
            bool changed = false;
            const ChunkObserverScope observer([&](qint64 done, qint64 total) {
                QCOMPARE(total, qint64{4 * kChunk});
                const bool last = done == total;
                // Appending counts after the last chunk; the others after the first.
                if (!changed && (change == Change::Appended ? last : done == kChunk)) {
                    ChangeFile(path, change);
                    changed = true;
                }
            });
            QCOMPARE(ServiceErrorOf([&] { work(content); }), expected);
            QVERIFY(changed);
        }
        // The writes failed, and left nothing: no output, no temporary file.
        QCOMPARE(QDir(folder_->path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList{QStringLiteral("imagem.iso")});
    }

    // Another program that writes the file (and locks it, as the program's
    // own writer does) waits while a command reads it.
    void fileStaysLockedWhileTheContentLives() {
        const QString path = PathOf(QStringLiteral("grande.bin"));
        WriteFile(path, RandomBytes(2 * kChunk));
        const int other = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        QVERIFY(other >= 0);
        {
            const ContentString content = commands::OpenContentExclusively(path);
            const ContentString copy = content;
            QCOMPARE(::flock(other, LOCK_EX | LOCK_NB), -1);
        }
        QCOMPARE(::flock(other, LOCK_EX | LOCK_NB), 0);
        ::close(other);
    }

    // A detached signature over the file read in chunks is the same
    // signature as over its bytes in memory: each verifies against the
    // other form.
    void detachedSignatureOverChunksVerifiesOverBytes() {
        const auto signer = AddSigner(testpki::MakeSigner(QStringLiteral("Ana"), root_));
        const QByteArray bytes = RandomBytes(5 * kChunk + 3);
        const QString path = PathOf(QStringLiteral("contrato.pdf"));
        WriteFile(path, bytes);
        const ContentString streamed = commands::OpenContentExclusively(path);
        const ContentString inMemory = ContentString::FromBytes(bytes);
        const auto signing = commands::PrepararSignatario(signer, "contrato.pdf", kSigningTime);
        const QByteArray fromFile = commands::SignDocument(streamed, signing, true);
        const QByteArray fromBytes = commands::SignDocument(inMemory, signing, true);
        QCOMPARE(commands::VerifyDocumentSignatures(fromFile, true, inMemory).size(), 1);
        QCOMPARE(commands::VerifyDocumentSignatures(fromBytes, true, streamed).size(), 1);
        // One byte else in the file: the signature no longer covers it.
        QByteArray other = bytes;
        other[3 * kChunk] = static_cast<char>(other[3 * kChunk] ^ 1);
        WriteFile(path, other);
        QCOMPARE(ServiceErrorKindOf([&] {
                     commands::VerifyDocumentSignatures(fromFile, true, commands::OpenContentExclusively(path));
                 }),
                 QStringLiteral("InvalidSignature"));
    }

    // RSA signatures are deterministic: the attached message of a document
    // in a file, made around it and written in chunks, has exactly the bytes
    // of the one made over the document in memory; read back in chunks, its
    // document is a range of the message's file. openssl reads ours, and we
    // read openssl's, both ways.
    void attachedSignatureOverChunksIsTheSameMessage() {
        const testpki::Issued issued = testpki::MakeSigner(QStringLiteral("Ana"), root_, testpki::KeyKind::Rsa2048);
        const auto signer = AddSigner(issued);
        const QByteArray bytes = RandomBytes(3 * kChunk + 5);
        const QString path = PathOf(QStringLiteral("video.mp4"));
        WriteFile(path, bytes);
        const auto signing = commands::PrepararSignatario(signer, "video.mp4", kSigningTime);
        const QByteArray inMemory = commands::SignDocument(ContentString::FromBytes(bytes), signing, false);
        const ContentString streamed =
            commands::SignedMessageOf(commands::OpenContentExclusively(path), signing, false);
        QVERIFY(streamed.IsStreamed());
        const QString messagePath = PathOf(QStringLiteral("video.mp4.p7s"));
        WriteWholeFile(messagePath, streamed, FileAccess::Usual);
        QCOMPARE(QFile(messagePath).size(), qint64{inMemory.size()});
        {
            QFile written(messagePath);
            QVERIFY(written.open(QIODevice::ReadOnly));
            QVERIFY(written.readAll() == inMemory);
        }

        const auto signedData = CoSignedData::Create();
        signedData->VerifyMessage(commands::OpenContentExclusively(messagePath), false, VerifyFlag::SignatureOnly);
        QVERIFY(signedData->Content().IsStreamed());
        QVERIFY(signedData->Content().Bytes() == bytes);
        QCOMPARE(signedData->Signers()->Count(), 1);

        const QString outPath = PathOf(QStringLiteral("conteudo.bin"));
        const ToolRun theirs = RunOpenssl({QStringLiteral("cms"), QStringLiteral("-verify"), QStringLiteral("-binary"),
                                           QStringLiteral("-noverify"), QStringLiteral("-inform"), QStringLiteral("DER"),
                                           QStringLiteral("-in"), messagePath, QStringLiteral("-out"), outPath});
        QVERIFY2(theirs.exitCode == 0, theirs.errors.constData());
        QCOMPARE(QFile(outPath).size(), qint64{bytes.size()});

        const QString certPath = PathOf(QStringLiteral("ana.pem"));
        const QString keyPath = PathOf(QStringLiteral("ana.key"));
        WriteFile(certPath, issued.certificatePem().toLatin1());
        WriteFile(keyPath, issued.privateKeyPem().toLatin1());
        const QString peerPath = PathOf(QStringLiteral("peer.p7m"));
        const ToolRun signedByPeer = RunOpenssl(
            {QStringLiteral("cms"), QStringLiteral("-sign"), QStringLiteral("-binary"), QStringLiteral("-nodetach"),
             QStringLiteral("-md"), QStringLiteral("sha256"), QStringLiteral("-in"), path, QStringLiteral("-signer"),
             certPath, QStringLiteral("-inkey"), keyPath, QStringLiteral("-outform"), QStringLiteral("DER"),
             QStringLiteral("-out"), peerPath});
        QVERIFY2(signedByPeer.exitCode == 0, signedByPeer.errors.constData());
        const auto peerData = CoSignedData::Create();
        peerData->VerifyMessage(commands::OpenContentExclusively(peerPath), false, VerifyFlag::SignatureOnly);
        QVERIFY(peerData->Content().IsStreamed());
        QVERIFY(peerData->Content().Bytes() == bytes);
    }

    // A password message and an envelope of a file read in chunks, written
    // as they are made, open to the file's bytes.
    void encryptionOverChunksOpensToTheFile() {
        const auto recipient = AddSigner(testpki::MakeSigner(QStringLiteral("Ana"), root_));
        const QByteArray bytes = RandomBytes(4 * kChunk + 99);
        const QString path = PathOf(QStringLiteral("backup.tar"));
        WriteFile(path, bytes);
        QString password = QStringLiteral("senha forte");
        commands::WriteEncryptedWithPassword(PathOf(QStringLiteral("backup.tar.cripto")),
                                             commands::OpenContentExclusively(path), EncryptionAlgorithm::Aes,
                                             KeyLength::Bits256, password);
        commands::WriteEnvelope(PathOf(QStringLiteral("backup.tar.p7m")), commands::OpenContentExclusively(path),
                                recipient, EncryptionAlgorithm::Aes, KeyLength::Bits256);
        password = QStringLiteral("senha forte");
        QVERIFY(commands::DecryptWithPassword(commands::OpenContentExclusively(PathOf(QStringLiteral("backup.tar.cripto"))),
                                              password)
                    .Bytes() == bytes);
        QVERIFY(commands::OpenedEnvelope(commands::OpenContentExclusively(PathOf(QStringLiteral("backup.tar.p7m"))))
                    .Bytes() == bytes);
    }

    // Password messages and envelopes in files, ours and openssl's, in
    // Base64, PEM and DER, streamed or not: each opens to the document's
    // bytes as it is read, its first bytes written before the message's
    // last chunk is read.
    void messagesOpenAsTheyAreRead_data() {
        QTest::addColumn<QString>("maker");
        QTest::addColumn<bool>("envelope");
        QTest::newRow("ours, password") << QStringLiteral("ours") << false;
        QTest::newRow("ours, envelope") << QStringLiteral("ours") << true;
        QTest::newRow("openssl, password, PEM") << QStringLiteral("PEM") << false;
        QTest::newRow("openssl, password, DER streamed") << QStringLiteral("DER -stream") << false;
        QTest::newRow("openssl, envelope, DER") << QStringLiteral("DER") << true;
        QTest::newRow("openssl, envelope, PEM streamed") << QStringLiteral("PEM -stream") << true;
    }
    void messagesOpenAsTheyAreRead() {
        QFETCH(QString, maker);
        QFETCH(bool, envelope);
        const testpki::Issued issued = testpki::MakeSigner(QStringLiteral("Bruno"), root_, testpki::KeyKind::Rsa2048);
        const auto recipient = AddSigner(issued);
        const QByteArray bytes = RandomBytes(6 * kChunk + 11);
        const QString path = PathOf(QStringLiteral("backup.tar"));
        WriteFile(path, bytes);
        const QString message = PathOf(QStringLiteral("backup.msg"));
        if (maker == QLatin1String("ours")) {
            QString password = QStringLiteral("senha forte");
            if (envelope) {
                commands::WriteEnvelope(message, commands::OpenContentExclusively(path), recipient,
                                        EncryptionAlgorithm::Aes, KeyLength::Bits256);
            } else {
                commands::WriteEncryptedWithPassword(message, commands::OpenContentExclusively(path),
                                                     EncryptionAlgorithm::Aes, KeyLength::Bits256, password);
            }
        } else {
            const QStringList form = maker.split(QLatin1Char(' '));
            QStringList arguments{QStringLiteral("cms"), QStringLiteral("-encrypt"), QStringLiteral("-binary"),
                                  QStringLiteral("-aes256"), QStringLiteral("-in"), path, QStringLiteral("-outform"),
                                  form[0], QStringLiteral("-out"), message};
            arguments << form.mid(1);
            if (envelope) {
                const QString certPath = PathOf(QStringLiteral("bruno.pem"));
                WriteFile(certPath, issued.certificatePem().toLatin1());
                arguments << certPath;
            } else {
                arguments << QStringLiteral("-pwri_password") << QStringLiteral("senha forte");
            }
            const ToolRun made = RunOpenssl(arguments);
            QVERIFY2(made.exitCode == 0, made.errors.constData());
        }
        const ContentString content = commands::OpenContentExclusively(message);
        QVERIFY(content.IsStreamed());
        qint64 read = 0;
        qint64 readAtFirstWrite = -1;
        const ChunkObserverScope observer([&](qint64 done, qint64) { read = done; });
        QByteArray opened;
        const auto write = [&](QByteArrayView piece) {
            if (readAtFirstWrite < 0) {
                readAtFirstWrite = read;
            }
            opened.append(piece);
        };
        if (envelope) {
            CoEnvelopedData::Create()->DecryptTo(content, write);
        } else {
            const auto encrypted = CoEncryptedData::Create();
            encrypted->SetSecret(QStringLiteral("senha forte"), SecretType::Password);
            encrypted->DecryptTo(content, write);
        }
        QVERIFY(opened == bytes);
        QVERIFY2(readAtFirstWrite >= 0 && readAtFirstWrite < content.Size(),
                 qPrintable(QStringLiteral("%1 of %2").arg(readAtFirstWrite).arg(content.Size())));
    }

    // A password message cut short, or with a wrong password: the error,
    // and no file where the content was to be written.
    void damagedMessageLeavesNoFile_data() {
        QTest::addColumn<bool>("cut");
        QTest::addColumn<QString>("kind");
        QTest::newRow("cut short") << true << QStringLiteral("Damaged");
        QTest::newRow("wrong password") << false << QStringLiteral("WrongPassword");
    }
    void damagedMessageLeavesNoFile() {
        QFETCH(bool, cut);
        QFETCH(QString, kind);
        const QString path = PathOf(QStringLiteral("backup.tar"));
        WriteFile(path, RandomBytes(4 * kChunk));
        const QString message = PathOf(QStringLiteral("backup.tar.cripto"));
        QString password = QStringLiteral("senha forte");
        commands::WriteEncryptedWithPassword(message, commands::OpenContentExclusively(path), EncryptionAlgorithm::Aes,
                                             KeyLength::Bits256, password);
        if (cut) {
            QFile file(message);
            QVERIFY(file.resize(file.size() / 2));
        }
        QString given = cut ? QStringLiteral("senha forte") : QStringLiteral("outra");
        const QString target = PathOf(QStringLiteral("restaurado.tar"));
        QCOMPARE(ServiceErrorKindOf([&] {
                     commands::WriteDecryptedWithPassword(target, commands::OpenContentExclusively(message), given);
                 }),
                 kind);
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(QDir(folder_->path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);
    }

    // An attached message cut short, or with bytes after its end: its
    // lengths no longer match its file.
    void attachedMessageNotMatchingItsFileIsDamaged_data() {
        QTest::addColumn<int>("change");  // bytes cut (negative) or added
        QTest::newRow("cut short in the signer's fields") << -40;
        QTest::newRow("cut short in the document") << -(2 * static_cast<int>(kChunk));
        QTest::newRow("bytes after the end") << 3;
    }
    void attachedMessageNotMatchingItsFileIsDamaged() {
        QFETCH(int, change);
        const auto signer = AddSigner(testpki::MakeSigner(QStringLiteral("Ana"), root_));
        QByteArray message = commands::SignDocument(
            ContentString::FromBytes(RandomBytes(3 * kChunk)),
            commands::PrepararSignatario(signer, "imagem.iso", kSigningTime), false);
        message = change < 0 ? message.chopped(-change) : message + QByteArray(change, '\0');
        const QString path = PathOf(QStringLiteral("imagem.iso.p7s"));
        WriteFile(path, message);
        QCOMPARE(ServiceErrorKindOf([&] {
                     commands::VerifyDocumentSignatures(commands::OpenContentExclusively(path), false, {});
                 }),
                 QStringLiteral("Damaged"));
    }

    // Past 4 GiB (and past every 32-bit count): a sparse file, read as its
    // zeros with a few bytes at its far end, digested as sha256sum does.
    void contentPastFourGibHashesAsSha256sum() {
        const QString sha256sum = QStandardPaths::findExecutable(QStringLiteral("sha256sum"));
        QVERIFY(!sha256sum.isEmpty());
        const QString path = PathOf(QStringLiteral("disco.img"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QVERIFY(file.write("início") > 0);
            QVERIFY(file.seek((qint64{4} << 30) + 12345));
            QVERIFY(file.write("fim do disco") > 0);
        }
        const ContentString content = commands::OpenContentExclusively(path);
        QVERIFY(content.Size() > (qint64{4} << 30));
        const QString ours = commands::DigestOf(content, HashAlgorithm::Sha256);

        QProcess peer;
        peer.start(sha256sum, {path});
        QVERIFY(peer.waitForFinished(120000));
        QCOMPARE(peer.exitCode(), 0);
        QCOMPARE(ours, QString::fromLatin1(peer.readAllStandardOutput().split(' ').value(0)));
        QFile::remove(path);
    }
};

QTEST_GUILESS_MAIN(TestStreamedContent)
#include "tst_streamed_content.moc"
