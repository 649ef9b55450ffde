/*
 * Turns the program's arguments into commands of the window, choosing each command by what the
 * file holds. The names wait until the event loop runs and are then opened one after another, each
 * inside its own RunCommand, so a failure in one is reported and the next is still tried. The
 * content is looked at first for the encrypted kinds and then, read whole, for the others; the
 * kind found selects a function from a table.
 */
#include "OpenedFile.h"

#include "ErrorHandler.h"
#include "Unit1.h"

#include "CertServiceError.h"
#include "CertificateFile.h"
#include "ExclusiveRead.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <iterator>

using certservice::CertServiceError;
using certservice::ErrorKind;
using certservice::FileContentKind;

namespace {

void ShowCertificate(TForm1& form, const QString&, const QByteArray& bytes) {
    const auto certificate = certservice::CertificateFromBytes(bytes);
    // The dialog takes the active window as its parent.
    form.activateWindow();
    certificate->Display();
}

void VerifySigned(TForm1& form, const QString& fileName, const QByteArray&) {
    form.VerifySignedFile(fileName);
}

void ImportIntoStore(TForm1& form, const QString& fileName, const QByteArray&) {
    form.ImportFile(fileName);
}

void OpenEnvelope(TForm1& form, const QString& fileName, const QByteArray&) {
    form.OpenEnvelopeFile(fileName);
}

void DecryptFile(TForm1& form, const QString& fileName, const QByteArray&) {
    form.DecryptEncryptedFile(fileName);
}

// What opening a file does, by what the file holds.
struct Opener {
    FileContentKind kind;
    // bytes is empty for the encrypted kinds; apart from ShowCertificate, the openers ignore it
    // and pass the name on.
    void (*open)(TForm1& form, const QString& fileName, const QByteArray& bytes);
};

// A kind without a row ends in the message for unrecognised files. Every kind
// KindOfEncryptedContent can give besides Unknown needs a row, since OpenByContent uses that one
// without checking for null.
constexpr Opener kOpeners[] = {
    {FileContentKind::Certificate, ShowCertificate},
    {FileContentKind::SignedMessage, VerifySigned},
    {FileContentKind::CertificateBundle, ImportIntoStore},
    {FileContentKind::Pfx, ImportIntoStore},
    {FileContentKind::SerializedStore, ImportIntoStore},
    {FileContentKind::Envelope, OpenEnvelope},
    {FileContentKind::PasswordEncrypted, DecryptFile},
};

const Opener* OpenerOf(FileContentKind kind) {
    const auto opener = std::find_if(std::begin(kOpeners), std::end(kOpeners),
                                     [kind](const Opener& entry) { return entry.kind == kind; });
    return opener == std::end(kOpeners) ? nullptr : opener;
}

void OpenByContent(TForm1& form, const QString& fileName) {
    // An envelope or an encrypted file is known by its first fields and
    // opened streamed, as large as it may be; the rest is read whole.
    FileContentKind encrypted = FileContentKind::Unknown;
    {
        // The inner block destroys content before an opener is given the same file by name.
        const certservice::ContentString content = commands::OpenContentExclusively(fileName);
        encrypted = certservice::KindOfEncryptedContent(content);
    }
    if (encrypted != FileContentKind::Unknown) {
        OpenerOf(encrypted)->open(form, fileName, {});
        return;
    }
    const QByteArray bytes = commands::ReadWholeFileExclusively(fileName);
    if (bytes.isEmpty()) {
        throw CertServiceError(ErrorKind::Input, QStringLiteral("O arquivo \"%1\" está vazio.").arg(fileName));
    }
    const Opener* const opener = OpenerOf(KindOfOpenedFile(fileName, bytes));
    if (opener == nullptr) {
        throw CertServiceError(ErrorKind::Input,
            QStringLiteral("O arquivo \"%1\" não é de um tipo que o programa saiba abrir: certificado "
                           "(.cer, .crt), mensagem assinada (.p7s, .p7m), PFX (.pfx, .p12) ou PKCS #7 "
                           "(.p7b).")
                .arg(fileName),
            QStringLiteral("conteúdo não reconhecido"));
    }
    opener->open(form, fileName, bytes);
}

}  // namespace

FileContentKind KindOfOpenedFile(const QString& fileName, const QByteArray& bytes) {
    const FileContentKind kind = certservice::KindOfFileContent(bytes);
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    // Signed contents named "AC.P7B" give the suffix "p7b" and go to import; the same contents
    // named "AC.p7s" are verified. A PFX named .p7b stays a PFX.
    if (kind == FileContentKind::SignedMessage &&
        (suffix == QLatin1String("p7b") || suffix == QLatin1String("p7c"))) {
        return FileContentKind::CertificateBundle;
    }
    return kind;
}

void OpenFile(TForm1& form, Dialogs& dialogs, const QString& fileName) {
    RunCommand(dialogs, [&form, &fileName] { OpenByContent(form, fileName); });
}

QStringList FilesToOpen(const QStringList& arguments) {
    QStringList files;
    bool separatorSeen = false;
    // The arguments "chancela", "a.cer", "--", "--", "" give "a.cer" and "--": the first "--" is
    // dropped, the second is taken as a file name and the empty one is skipped.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (!separatorSeen && argument == QLatin1String("--")) {
            separatorSeen = true;
        } else if (!argument.isEmpty()) {
            files.append(argument);
        }
    }
    return files;
}

void OpenFilesWhenShown(TForm1& form, Dialogs& dialogs, const QStringList& fileNames) {
    if (fileNames.isEmpty()) {
        return;
    }
    // The names are copied, as the caller's list may be gone when the timer fires; dialogs is held
    // by reference and must still exist then. An opener can run a modal event loop in which the
    // form is destroyed, hence the QPointer tested before each file.
    QTimer::singleShot(0, &form, [form = QPointer<TForm1>(&form), &dialogs, fileNames] {
        for (const QString& fileName : fileNames) {
            if (form.isNull()) {
                return;
            }
            OpenFile(*form, dialogs, fileName);
        }
    });
}
