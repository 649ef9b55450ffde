// The window's four file helpers: whole files read into a content string or
// a byte array under a lock that keeps writers out, written whole or not at
// all. Every
// byte value survives reading, widening, narrowing and writing; a reader
// that fails shows one error box naming the file and the reason.

#include "ScriptedDialogs.h"
#include "TestFiles.h"
#include "TestStores.h"
#include "Unit1.h"

#include "CertServiceError.h"
#include "ServiceErrors.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

using certservice::ContentString;
using certservice::TDinByteArray;
using testfiles::WriteAll;

namespace {

QByteArray EveryByte() {
    QByteArray bytes;
    for (int value = 0; value < 256; ++value) {
        bytes.append(static_cast<char>(value));
    }
    return bytes + bytes;  // and again, so a NUL is no end
}

// What the file holds; a missing file reads as a text no test writes, not
// as an empty one.
QByteArray Contents(const QString& path) { return testfiles::ReadAll(path, "(não há)"); }

}  // namespace

class FileContentHelpersTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<ScriptedDialogs> dialogs_;
    std::unique_ptr<TForm1> form_;

    QString Path(const QString& name) const { return folder_->filePath(name); }

private slots:
    void init() {
        storetest::UseFreshStores();
        folder_ = std::make_unique<QTemporaryDir>(storetest::ScratchFolder() + QStringLiteral("/files-XXXXXX"));
        dialogs_ = std::make_unique<ScriptedDialogs>();
        form_ = std::make_unique<TForm1>(*dialogs_);
    }

    void cleanup() {
        QVERIFY(dialogs_->VerifyAllUsed());
        form_.reset();
        dialogs_.reset();
    }

    void readersGiveTheFileAsItIs_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty file: empty and true") << QByteArray();
        QTest::newRow("every byte value") << EveryByte();
        QTest::newRow("text with CR LF and accents in UTF-8") << QByteArray("Contrato\r\nlocação\r\n");
    }

    void readersGiveTheFileAsItIs() {
        QFETCH(QByteArray, bytes);
        const QString file = Path(QStringLiteral("documento"));
        WriteAll(file, bytes);

        ContentString text = ContentString::FromBytes("lixo anterior");
        QVERIFY(form_->LerArquivoComoTexto(file, text));
        QCOMPARE(text.Bytes(), bytes);
        // Widened one byte to one character, so narrowing gives every byte back.
        const QString widened = text.ToQString();
        QCOMPARE(widened.size(), bytes.size());
        QCOMPARE(ContentString::FromQString(widened).Bytes(), bytes);

        TDinByteArray readBytes("lixo anterior");
        QVERIFY(form_->LerArquivoComoBytes(file, readBytes));
        QCOMPARE(readBytes, bytes);

        const QString copy = Path(QStringLiteral("copia"));
        form_->SalvarBytes(copy, readBytes);
        QCOMPARE(Contents(copy), bytes);
        form_->GravarTexto(copy, widened);
        QCOMPARE(Contents(copy), bytes);
    }

    void readersRefuseWithOneErrorBox_data() {
        QTest::addColumn<bool>("lockedByAnother");
        QTest::addColumn<QString>("reason");
        QTest::newRow("held by another program") << true << "outro programa está usando o arquivo";
        QTest::newRow("missing") << false << "o arquivo ou a pasta não existe";
    }

    void readersRefuseWithOneErrorBox() {
        QFETCH(bool, lockedByAnother);
        QFETCH(QString, reason);
        const QString file = Path(QStringLiteral("contrato.pdf"));
        int holder = -1;
        if (lockedByAnother) {
            WriteAll(file, "conteúdo");
            // flock locks belong to an open file: this descriptor is another
            // reader as far as the helpers' own open is concerned.
            holder = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
            QVERIFY(holder >= 0);
            QCOMPARE(::flock(holder, LOCK_EX | LOCK_NB), 0);
        }
        const QString message = QStringLiteral("Não foi possível abrir o arquivo \"%1\": %2.").arg(file, reason);

        dialogs_->ExpectError(message);
        ContentString text = ContentString::FromBytes("lixo");
        QVERIFY(!form_->LerArquivoComoTexto(file, text));
        QVERIFY(text.IsEmpty());

        dialogs_->ExpectError(message);
        TDinByteArray bytes("lixo");
        QVERIFY(!form_->LerArquivoComoBytes(file, bytes));
        QVERIFY(bytes.isEmpty());
        if (holder >= 0) {
            ::close(holder);
        }
    }

    void writersReplaceTheWholeFile() {
        const QString file = Path(QStringLiteral("saida.p7b"));
        WriteAll(file, QByteArray(4096, 'x'));
        form_->SalvarBytes(file, QByteArray("curto"));
        QCOMPARE(Contents(file), QByteArray("curto"));
        // No byte-order mark, no terminator, line ends as given.
        form_->GravarTexto(file, QStringLiteral("MIIB\r\nAAA=\r\n"));
        QCOMPARE(Contents(file), QByteArray("MIIB\r\nAAA=\r\n"));
    }

    // The save dialog asks nothing before replacing a file; a symbolic link
    // chosen there is replaced the same way, by the new file, and what it
    // points to is not written.
    void writersReplaceALinkNotWhatItPointsTo() {
        const QString target = Path(QStringLiteral("alvo.pdf"));
        WriteAll(target, "o alvo");
        const QString link = Path(QStringLiteral("saida.p7s"));
        QCOMPARE(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
        form_->SalvarBytes(link, QByteArray("assinatura"));
        QVERIFY(!QFileInfo(link).isSymLink());
        QCOMPARE(Contents(link), QByteArray("assinatura"));
        QCOMPARE(Contents(target), QByteArray("o alvo"));
        const QString dangling = Path(QStringLiteral("texto.txt"));
        QCOMPARE(::symlink("ausente.txt", QFile::encodeName(dangling).constData()), 0);
        form_->GravarTexto(dangling, QStringLiteral("texto"));
        QCOMPARE(Contents(dangling), QByteArray("texto"));
        QVERIFY(!QFileInfo::exists(Path(QStringLiteral("ausente.txt"))));
    }

    void writerFailuresReachTheCallerAndKeepTheOldFile() {
        const QString file = Path(QStringLiteral("saida.txt"));
        WriteAll(file, "o que havia");
        // "€" has no byte of its own: writing something else in its place
        // would change the text without a word.
        QCOMPARE_SERVICE_ERROR([&] { form_->GravarTexto(file, QStringLiteral("preço: 10 €")); },
                               QStringLiteral("O texto a gravar em \"%1\" tem o caractere \"€\", que não cabe num "
                                              "byte; o arquivo não foi gravado.")
                                   .arg(file));
        QCOMPARE(Contents(file), QByteArray("o que havia"));

        const QString nowhere = Path(QStringLiteral("não-há/saida.p7b"));
        QCOMPARE_SERVICE_ERROR([&] { form_->SalvarBytes(nowhere, QByteArray("x")); },
                               QStringLiteral("Não foi possível gravar o arquivo \"%1\": o arquivo ou a pasta não "
                                              "existe.")
                                   .arg(nowhere));
        QVERIFY(dialogs_->AllShown().isEmpty());
    }
};

QTEST_MAIN(FileContentHelpersTest)
#include "tst_file_content_helpers.moc"
