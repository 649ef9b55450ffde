// Code signing of PE images of 1, 64 and 512 MiB, here and with osslsigncode
// on the same files in the same run: wall time and peak memory (the child
// process's maximum resident set, from wait4) of signing and of verifying,
// and the ratios. Goal: within 1.1x of osslsigncode's time, peak memory at
// most 2.1x the file.
//
//   bench_code_signing WORK_FOLDER        runs everything in a new folder there
//   bench_code_signing sign|verify FILE WORK_FOLDER   one operation (a child)

#include "CertService.h"
#include "CodeFiles.h"
#include "CodeSigningSettings.h"
#include "ServiceEnvironment.h"
#include "StoreAdmin.h"
#include "TestPki.h"
#include "certificate/Certificate.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <openssl/x509v3.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

using namespace certservice;

namespace {

// A signer for the benchmark: the certificate of "My" and a signing time.
class BenchAttributes final : public IAttributes {
public:
    // A set that stays empty: Add drops what it is given, Count is 0 and Item gives null. The
    // signer therefore brings no authenticated attributes of its own to the signature.
    int Count() const override { return 0; }
    ObjectRef Item(int) const override { return nullptr; }
    void Add(const std::shared_ptr<IAttribute>&) override {}
};

// Answers the signer interface with fixed values; the certificate alone can be replaced, while
// SetOptions and SetTimestampServers ignore their arguments. The empty server list names nobody to
// ask for a timestamp.
class BenchSigner final : public ISigner2 {
public:
    explicit BenchSigner(std::shared_ptr<ICertificate2> certificate) : certificate_(std::move(certificate)) {}
    std::shared_ptr<ICertificate2> Certificate() const override { return certificate_; }
    void SetCertificate(const std::shared_ptr<ICertificate2>& certificate) override { certificate_ = certificate; }
    int Options() const override { return IncludeOption::EndCertificateOnly; }
    void SetOptions(int) override {}
    std::shared_ptr<IAttributes> AuthenticatedAttributes() const override { return attributes_; }
    QStringList TimestampServers() const override { return {}; }
    void SetTimestampServers(const QStringList&) override {}
    std::shared_ptr<ISignatureTimestamp> Timestamp() const override { return nullptr; }

private:
    std::shared_ptr<ICertificate2> certificate_;
    std::shared_ptr<IAttributes> attributes_ = std::make_shared<BenchAttributes>();
};

// RunAll and each child derive the same two folders from the work folder, so the certificates
// RunAll stores are the ones RunOne opens. The child is a new program and has to set the paths
// again.
void UseStores(const QString& work) {
    SetPaths({work + QStringLiteral("/data/chancela"), work + QStringLiteral("/config/chancela")});
}

void WriteFile(const QString& name, const QByteArray& bytes) {
    QFile file(name);
    // A short write counts as a failure too. qFatal aborts the process, so the temporary folder's
    // destructor does not run and the folder stays on disk.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        qFatal("cannot write %s", qPrintable(name));
    }
}

// The child's side: one operation, nothing else.
int RunOne(const QString& operation, const QString& fileName, const QString& work) {
    UseStores(work);
    try {
        const auto code = CoSignedCode::Create();
        code->SetFileName(fileName);
        if (operation == QLatin1String("sign")) {
            auto store = CoStore::Create();
            store->Open(StoreLocation::CurrentUser, QStringLiteral("My"), StoreOpenMode::ReadOnly);
            code->SetDescription(CodeSigningDescription());
            code->SetDescriptionURL(CodeSigningDescriptionUrl());
            // Items count from 1, and RunAll put a single certificate in this "My", with its
            // private key.
            code->Sign(std::make_shared<BenchSigner>(As<ICertificate2>(store->Certificates()->Item(1))));
        } else {
            code->Verify(false);
        }
    } catch (const CertServiceError& error) {
        // Run redirects stdout alone, so this reason still reaches the terminal. The exit status 1
        // turns into FAILED in the report.
        std::fprintf(stderr, "%s: %s (%s)\n", qPrintable(operation), qPrintable(error.message()),
                     qPrintable(error.detail()));
        return 1;
    }
    return 0;
}

// ok starts false, so a Measure that nothing has filled in reads as a failure.
struct Measure {
    double seconds = 0;
    double peakMiB = 0;
    bool ok = false;
};

// Runs a program and measures it from outside, the same way for both.
Measure Run(const QString& program, const QStringList& arguments) {
    std::vector<QByteArray> owned{program.toLocal8Bit()};
    for (const QString& argument : arguments) {
        owned.push_back(argument.toLocal8Bit());
    }
    // The pointers are taken once owned is complete, and owned outlives them. Building the array
    // before the fork leaves the child nothing but system calls to make.
    std::vector<char*> argv;
    for (QByteArray& argument : owned) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    // Dirty pages of earlier steps (the copy of the unsigned image) are
    // written out first, so neither side pays for the other's writeback.
    ::sync();
    std::fflush(stdout);
    QElapsedTimer timer;
    // Starting after the sync and the flush, the clock covers the fork, the exec, the program's
    // work and its exit, but not the writeback of older data.
    timer.start();
    const pid_t child = ::fork();
    if (child == 0) {
        // The program's own output would mix with the table, so it is dropped. Status 126 means
        // the redirection failed and 127 that the exec did; _exit leaves without running the exit
        // handlers inherited from the parent.
        const int null = ::open("/dev/null", O_WRONLY);
        if (null < 0 || ::dup2(null, STDOUT_FILENO) < 0) {
            ::_exit(126);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    Measure measure;
    measure.seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    // Linux gives ru_maxrss in KiB: 137216 becomes 134 MiB.
    measure.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    // Death by a signal, the 126 and 127 above and RunOne's 1 all give false.
    measure.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return measure;
}

// The best of a few runs: the machine is shared, and page-cache reclaim
// by other work shows up as noise in single runs.
Measure Best(int runs, const std::function<Measure()>& once) {
    Measure best;
    for (int i = 0; i < runs; ++i) {
        const Measure m = once();
        // The Measure is kept as a whole, so the peak reported belongs to the fastest run and need
        // not be the highest one seen.
        if (i == 0 || m.seconds < best.seconds) {
            best = m;
        }
    }
    return best;
}

// Ratios are ours over the peer's: 1.2 s against 1.0 s prints 1.20, above the 1.10 goal. For a 64
// MiB file, a peak of 128 MiB prints as 2.00x file. The goal is printed, not enforced.
void Report(const char* what, double fileMiB, const Measure& here, const Measure& peer) {
    std::printf("  %-7s here %7.3f s %7.1f MiB (%.2fx file)%s   osslsigncode %7.3f s %7.1f MiB (%.2fx file)%s"
                "   time ratio %.2f (goal <= 1.10), memory ratio %.2f\n",
                what, here.seconds, here.peakMiB, here.peakMiB / fileMiB, here.ok ? "" : " FAILED", peer.seconds,
                peer.peakMiB, peer.peakMiB / fileMiB, peer.ok ? "" : " FAILED", here.seconds / peer.seconds,
                here.peakMiB / peer.peakMiB);
}

int RunAll(const QString& self, const QString& parent) {
    // The search of PATH is done here because execv, used by Run, does none and needs the full
    // path.
    const QString peer = QStandardPaths::findExecutable(QStringLiteral("osslsigncode"));
    if (peer.isEmpty()) {
        std::printf("code signing: osslsigncode is not installed; nothing to compare with\n");
        return 0;
    }
    // Fresh stores and room for the images, removed at the end.
    QDir().mkpath(parent);
    const QTemporaryDir folder(parent + QStringLiteral("/code-signing-XXXXXX"));
    if (!folder.isValid()) {
        std::fprintf(stderr, "cannot make a folder in %s\n", qPrintable(parent));
        return 1;
    }
    const QString work = folder.path();
    UseStores(work);
    // Nobody is there to answer while the stores are filled, so each question gets a yes.
    SetConfirmHook([](const QString&) { return true; });
    testpki::CertificateProfile profile;
    const testpki::Issued root = testpki::MakeRoot(QStringLiteral("Raiz de Bancada"), testpki::KeyKind::Rsa2048);
    profile.subject = {{QStringLiteral("CN"), QStringLiteral("Editora de Bancada")}};
    // The profile keeps a pointer, so root has to stay alive until Make has run.
    profile.issuer = &root;
    profile.key = testpki::KeyKind::Rsa2048;
    profile.keyUsage = KU_DIGITAL_SIGNATURE;
    // This is the standard code signing purpose.
    profile.extendedKeyUsages = {QStringLiteral("1.3.6.1.5.5.7.3.3")};
    const testpki::Issued signer = testpki::Make(profile);
    AddToStore(QStringLiteral("Root"), root.certificateDer);
    AddToStore(QStringLiteral("My"), signer.certificateDer, signer.privateKeyDer);
    // The peer cannot read the stores, so it gets the same certificates and key as PEM files. Both
    // sides then sign with the same RSA key.
    WriteFile(work + QStringLiteral("/root.pem"), root.certificatePem().toLatin1());
    WriteFile(work + QStringLiteral("/signer.pem"), signer.certificatePem().toLatin1());
    WriteFile(work + QStringLiteral("/signer.key"), signer.privateKeyPem().toLatin1());

    std::printf("code signing of PE images: here vs osslsigncode (wall time, peak resident memory)\n");
    for (const int mebibytes : {1, 64, 512}) {
        const QString unsignedFile = work + QStringLiteral("/imagem-%1.exe").arg(mebibytes);
        const QString here = work + QStringLiteral("/aqui-%1.exe").arg(mebibytes);
        const QString theirs = work + QStringLiteral("/peer-%1.exe").arg(mebibytes);
        // Widening to qsizetype comes before the shift: 64 << 20 is 67108864 bytes, and a size of
        // 2048 would already overflow an int.
        WriteFile(unsignedFile, codefiles::WritePeImage(codefiles::PeBits::Pe32Plus, qsizetype{mebibytes} << 20));
        const double fileMiB = static_cast<double>(QFileInfo(unsignedFile).size()) / (1 << 20);
        const int runs = mebibytes == 1 ? 5 : 3;

        // Signing changes the file in place, so each run needs an unsigned copy. QFile::copy
        // refuses an existing target, hence the removal first. Both happen before Run starts its
        // clock.
        const Measure signHere = Best(runs, [&] {
            QFile::remove(here);
            QFile::copy(unsignedFile, here);
            return Run(self, {QStringLiteral("sign"), here, work});
        });
        // The peer too signs a fresh copy, so both start from the same page cache.
        const QString peerInput = work + QStringLiteral("/entrada-%1.exe").arg(mebibytes);
        const Measure signPeer = Best(runs, [&] {
            QFile::remove(theirs);
            QFile::remove(peerInput);
            QFile::copy(unsignedFile, peerInput);
            return Run(peer, {QStringLiteral("sign"), QStringLiteral("-certs"), work + QStringLiteral("/signer.pem"),
                              QStringLiteral("-key"), work + QStringLiteral("/signer.key"), QStringLiteral("-h"),
                              QStringLiteral("sha256"), QStringLiteral("-n"), CodeSigningDescription(),
                              QStringLiteral("-i"), QStringLiteral("http://localhost/descricao.pdf"),
                              QStringLiteral("-in"), peerInput, QStringLiteral("-out"), theirs});
        });
        // Each side verifies the file its own last signing run left behind, so the signing has to
        // come first. Verification here finds the root in "Root"; the peer is given it with
        // -CAfile.
        const Measure verifyHere = Best(runs, [&] { return Run(self, {QStringLiteral("verify"), here, work}); });
        const Measure verifyPeer = Best(runs, [&] {
            return Run(peer, {QStringLiteral("verify"), QStringLiteral("-CAfile"), work + QStringLiteral("/root.pem"),
                              QStringLiteral("-in"), theirs});
        });
        std::printf(" %d MiB\n", mebibytes);
        Report("sign", fileMiB, signHere, signPeer);
        Report("verify", fileMiB, verifyHere, verifyPeer);
        // Clearing after each size limits the disk space to four images of one size, about 2 GiB
        // for the largest, rather than the sum of all sizes.
        for (const QString& name : {unsignedFile, here, theirs, peerInput}) {
            QFile::remove(name);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // The program's name is entry 0: four entries are a child's operation, file and work folder,
    // and two are the full run. The parent builds the four-entry form itself in RunAll.
    if (arguments.size() == 4) {
        return RunOne(arguments[1], arguments[2], arguments[3]);
    }
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: bench_code_signing WORK_FOLDER\n");
        return 2;
    }
    // The binary's absolute path is passed on for Run to start as a child; argv[0] may be a bare
    // name that execv would not find.
    return RunAll(QCoreApplication::applicationFilePath(), arguments[1]);
}
