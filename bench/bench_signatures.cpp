// Document signatures on files of 1, 64 and 512 MiB: signing attached and
// detached and verifying each, here (through the command layer, as the
// window does it: read the file, sign, write the message) and with
// `openssl cms` on the same files, in the same run. Every operation runs
// in a process of its own, so its wall time and peak memory (ru_maxrss,
// the kernel's VmHWM) are its alone. Prints each figure and the ratio to
// the peer; never fails on a figure.
//
//     bench_signatures WORK_FOLDER [MiB ...]

#include "DocumentSignatures.h"
#include "ExclusiveRead.h"
#include "SignerPreparation.h"

#include "CertService.h"
#include "CertServiceError.h"
#include "ServiceEnvironment.h"
#include "StoreAdmin.h"
#include "TestPki.h"
#include "WholeFileWriter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <cstdio>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

// POSIX leaves it to the program to declare this. Spawn passes it on, so every child runs with the
// driver's own environment.
extern char** environ;

using namespace certservice;

namespace {

QString Join(const QString& folder, const QString& name) { return folder + QLatin1Char('/') + name; }

// The driver fills these stores and each child process reads them, so both must call this with the
// same work folder before opening a store.
void UseStoresIn(const QString& work) {
    SetPaths({Join(work, QStringLiteral("stores/data")), Join(work, QStringLiteral("stores/config"))});
}

// ------------------------------------------------- one operation, child ---

int RunOperation(const QStringList& arguments) {
    // The order is operation, work folder, input file, then the output file when signing or the
    // signed document for verify-detached. value() gives an empty string for an index past the
    // end, so a short list does not crash here.
    const QString operation = arguments.value(0);
    const QString work = arguments.value(1);
    UseStoresIn(work);
    InitialiseOpenSsl();
    try {
        if (operation == QStringLiteral("sign-attached") || operation == QStringLiteral("sign-detached")) {
            const QString document = arguments.value(2);
            const auto store = CoStore::Create();
            // Drive puts a single certificate, with its private key, into "My" of freshly made
            // stores, so item 1 (items count from 1) is the signer.
            store->Open(StoreLocation::CurrentUser, QStringLiteral("My"), StoreOpenMode::ReadOnly);
            const auto certificate = As<ICertificate2>(store->Certificates()->Item(1));
            const auto signer = commands::PrepararSignatario(certificate, document, QDateTime::currentDateTime());
            // The lambda ends the life of content before the message is written, so this local no
            // longer holds the document's bytes during the write.
            const TDinByteArray message = [&] {
                const ContentString content = ContentString::FromBytes(commands::ReadWholeFileExclusively(document));
                return commands::SignDocument(content, signer, operation == QStringLiteral("sign-detached"));
            }();
            WriteWholeFile(arguments.value(3), message, FileAccess::Usual);
        } else if (operation == QStringLiteral("verify-attached")) {
            // An attached message carries its own content, hence the empty third argument. The
            // detached case below has to read the document as well.
            commands::VerifyDocumentSignatures(commands::ReadWholeFileExclusively(arguments.value(2)), false, {});
        } else if (operation == QStringLiteral("verify-detached")) {
            commands::VerifyDocumentSignatures(
                commands::ReadWholeFileExclusively(arguments.value(2)), true,
                ContentString::FromBytes(commands::ReadWholeFileExclusively(arguments.value(3))));
        } else {
            std::fprintf(stderr, "unknown operation %s\n", qPrintable(operation));
            return 2;
        }
    } catch (const CertServiceError& error) {
        // The child shares the driver's stderr, so the reason appears there, while the exit code
        // is all that Spawn sees: any non-zero value marks the run as failed.
        std::fprintf(stderr, "%s (%s)\n", qPrintable(error.message()), qPrintable(error.detail()));
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------- the driver ---

struct Run {
    // False until the child has exited with 0, so the early returns in Spawn already report a
    // failure.
    bool ok = false;
    double seconds = 0;
    double peakMiB = 0;
};

// Runs one command to its end and measures it from outside, the same way for this program and for
// openssl. It blocks until the child is gone, so two measured processes never overlap.
Run Spawn(const QStringList& command) {
    // argv will hold raw pointers into these arrays, so storage is filled completely first and
    // must outlive the spawn call.
    std::vector<QByteArray> storage;
    for (const QString& argument : command) {
        storage.push_back(argument.toLocal8Bit());
    }
    std::vector<char*> argv;
    for (QByteArray& argument : storage) {
        argv.push_back(argument.data());
    }
    // The spawned program finds the end of its arguments by this null pointer.
    argv.push_back(nullptr);
    QElapsedTimer timer;
    // Started before the spawn, so the time includes process start and exit for both sides.
    timer.start();
    pid_t child = -1;
    Run run;
    // A name without a slash, such as "openssl", is looked up in PATH; this program's own absolute
    // path is used as it stands. The call returns an error number rather than -1, hence the test
    // against 0.
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return run;
    }
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child. getrusage with RUSAGE_CHILDREN would give the
    // largest peak of all children so far, and a small run after a big one would show the wrong
    // figure.
    if (wait4(child, &status, 0, &usage) != child) {
        return run;
    }
    run.seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    // Linux counts ru_maxrss in KiB: 131072 becomes 128.0 MiB.
    run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    // The exit status means something only after a normal exit; a child killed by a signal counts
    // as failed.
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

void Print(const char* what, int mebibytes, const Run& ours, const Run& peer) {
    if (!ours.ok || !peer.ok) {
        std::printf("  %-16s %4d MiB   FAILED (here %s, openssl %s)\n", what, mebibytes, ours.ok ? "ok" : "failed",
                    peer.ok ? "ok" : "failed");
        return;
    }
    // A peak of 128 MiB on a 64 MiB file prints as 2.00× the file. A time ratio below 1 means that
    // this program was faster than openssl.
    std::printf("  %-16s %4d MiB   here %7.3f s %7.1f MiB (%.2f× the file)   openssl %7.3f s %7.1f MiB   "
                "time ratio %.2f\n",
                what, mebibytes, ours.seconds, ours.peakMiB, ours.peakMiB / mebibytes, peer.seconds, peer.peakMiB,
                ours.seconds / peer.seconds);
    std::fflush(stdout);
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Writes the document block by block through one 1 MiB buffer, so the driver's memory does not
// grow with the size asked for.
bool MakeDocument(const QString& path, int mebibytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    // Seeded with the size, so a given size has the same bytes in every run.
    QRandomGenerator generator(static_cast<quint32>(mebibytes));
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (int i = 0; i < mebibytes; ++i) {
        // The block is 1,048,576 bytes, that is 262,144 values of four bytes. It is refilled on
        // each pass, so the file is not one block repeated.
        generator.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        if (file.write(block) != block.size()) {
            return false;
        }
    }
    return true;
}

int Drive(const QString& self, const QString& work, QList<int> sizes) {
    UseStoresIn(work);
    InitialiseOpenSsl();
    const testpki::Issued root = testpki::MakeRoot(QStringLiteral("Raiz do Banco"), testpki::KeyKind::Rsa2048);
    const testpki::Issued signer = testpki::MakeSigner(QStringLiteral("Ana"), root, testpki::KeyKind::Rsa2048);
    // Set before the stores are filled, so that a confirmation asked for on the way is answered
    // with yes and the run does not wait for a person.
    SetConfirmHook([](const QString&) { return true; });
    AddToStore(QStringLiteral("Root"), root.certificateDer);
    AddToStore(QStringLiteral("My"), signer.certificateDer, signer.privateKeyDer);
    // The same certificates and key go out as PEM for openssl, so both sides work with one RSA
    // 2048 key.
    const QString rootPem = Join(work, QStringLiteral("root.pem"));
    const QString signerPem = Join(work, QStringLiteral("signer.pem"));
    const QString keyPem = Join(work, QStringLiteral("signer.key"));
    if (!WriteFile(rootPem, root.certificatePem().toLatin1()) || !WriteFile(signerPem, signer.certificatePem().toLatin1()) ||
        !WriteFile(keyPem, signer.privateKeyPem().toLatin1())) {
        std::fprintf(stderr, "cannot write the PKI files in %s\n", qPrintable(work));
        return 1;
    }

    std::printf("document signatures, RSA 2048, SHA-256 (one process per operation; peak = VmHWM)\n");
    std::printf("  goals: detached within 1.2× of openssl; attached sign and verify at most 0.5× of openssl's "
                "time; peak at most 2.1× the file\n");
    for (const int mebibytes : sizes) {
        const QString document = Join(work, QStringLiteral("documento-%1.bin").arg(mebibytes));
        if (!MakeDocument(document, mebibytes)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(document));
            return 1;
        }
        const QString attached = document + QStringLiteral(".aqui.p7m");
        const QString detached = document + QStringLiteral(".aqui.p7s");
        const QString peerAttached = document + QStringLiteral(".openssl.p7m");
        const QString peerDetached = document + QStringLiteral(".openssl.p7s");
        // Without -binary, openssl would convert line endings and sign other bytes than those in
        // the file. It signs detached by default; the attached row adds -nodetach.
        const QStringList peerSign{QStringLiteral("openssl"), QStringLiteral("cms"), QStringLiteral("-sign"),
                                   QStringLiteral("-binary"), QStringLiteral("-in"), document,
                                   QStringLiteral("-signer"), signerPem, QStringLiteral("-inkey"), keyPem,
                                   QStringLiteral("-md"), QStringLiteral("sha256"), QStringLiteral("-outform"),
                                   QStringLiteral("DER")};
        // "-in" has to stay last, because each use appends the message's file name directly after
        // it.
        const QStringList peerVerify{QStringLiteral("openssl"), QStringLiteral("cms"), QStringLiteral("-verify"),
                                     QStringLiteral("-binary"), QStringLiteral("-inform"), QStringLiteral("DER"),
                                     QStringLiteral("-CAfile"), rootPem, QStringLiteral("-out"), QStringLiteral("/dev/null"),
                                     QStringLiteral("-in")};

        // C++ does not fix which of the two Spawn calls runs first, but each waits for its child,
        // so they cannot disturb each other. The signing rows must come before the verifying rows,
        // which read the messages written here.
        Print("sign attached", mebibytes,
              Spawn({self, QStringLiteral("sign-attached"), work, document, attached}),
              Spawn(peerSign + QStringList{QStringLiteral("-nodetach"), QStringLiteral("-out"), peerAttached}));
        Print("sign detached", mebibytes,
              Spawn({self, QStringLiteral("sign-detached"), work, document, detached}),
              Spawn(peerSign + QStringList{QStringLiteral("-out"), peerDetached}));
        // Each verifies the other's message too: the same bytes for both.
        Print("verify attached", mebibytes, Spawn({self, QStringLiteral("verify-attached"), work, peerAttached}),
              Spawn(peerVerify + QStringList{attached}));
        Print("verify detached", mebibytes,
              Spawn({self, QStringLiteral("verify-detached"), work, peerDetached, document}),
              Spawn(peerVerify + QStringList{detached, QStringLiteral("-content"), document}));
        // Cleared after each size: at 512 MiB the document and the two attached messages alone
        // take over 1.5 GiB.
        for (const QString& file : {document, attached, detached, peerAttached, peerDetached}) {
            QFile::remove(file);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QStringList arguments = application.arguments();
    const QString self = arguments.takeFirst();
    // Drive starts this same program with an operation name first, and the hyphen tells it from a
    // work folder. An existing folder such as "my-folder" followed by sizes still reaches the
    // driver, thanks to the isDir test.
    if (arguments.size() >= 2 && arguments[0].contains(QLatin1Char('-')) && !QFileInfo(arguments[0]).isDir()) {
        return RunOperation(arguments);
    }
    if (arguments.isEmpty()) {
        std::fprintf(stderr, "usage: bench_signatures WORK_FOLDER [MiB ...]\n");
        return 2;
    }
    // Only this subfolder is wiped, before and after the run; the rest of the folder given by the
    // user is left alone.
    const QString work = QDir(arguments.takeFirst()).absolutePath() + QStringLiteral("/signatures");
    QDir(work).removeRecursively();
    QDir().mkpath(work);
    QList<int> sizes;
    for (const QString& size : arguments) {
        sizes.append(size.toInt());
    }
    if (sizes.isEmpty()) {
        sizes = {1, 64, 512};
    }
    const int result = Drive(QFileInfo(self).absoluteFilePath(), work, sizes);
    QDir(work).removeRecursively();
    return result;
}
