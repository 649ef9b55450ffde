// Digests, password encryption and envelopes of files of 1, 64 and 512 MiB,
// here and with the peer tool (openssl dgst, openssl cms) on the same file.
// Each operation runs in a child process of its own, as the window's command
// would do it (read the file whole, the command layer's step, write the
// result whole); the parent times it from start to exit and takes its peak
// memory from /usr/bin/time (the child's ru_maxrss, its VmHWM). Prints every time, every
// peak and the ratios; never fails on a figure.
//
//     bench_crypto run <folder> [sizes in MiB...]
//
// The other modes are the children's.

#include "Envelopes.h"
#include "ExclusiveRead.h"
#include "FileDigest.h"
#include "PasswordEncryption.h"

#include "CertService.h"
#include "CertServiceError.h"
#include "ServiceEnvironment.h"
#include "StoreAdmin.h"
#include "TestPki.h"
#include "WholeFileWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

using namespace certservice;

// POSIX leaves the declaration to the program; Spawn hands it on so that children keep this
// process's environment, PATH included.
extern char** environ;

namespace {

// The encrypting and decrypting children are separate processes and have to agree on it. openssl
// gets the same text as an argument.
const QString kPassword = QStringLiteral("senha de bancada");

struct Measure {
    double seconds = 0;
    double peakMiB = 0;
    bool ok = false;
};

// Runs the command under /usr/bin/time, whose own small process is the
// command's parent: ru_maxrss taken straight from this process's wait4 would
// include this process's own pages (a spawned child starts from them).
Measure Spawn(const std::vector<std::string>& command, const std::string& peakFile) {
    // %M is the peak resident memory in KiB. With -o it goes to a file and stays apart from
    // whatever the command writes to stderr.
    std::vector<std::string> arguments{"/usr/bin/time", "-f", "%M", "-o", peakFile};
    arguments.insert(arguments.end(), command.begin(), command.end());
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        // posix_spawn wants char* but does not change the strings. They belong to arguments, which
        // is complete by now and outlives the call.
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The peers' chatter is not a figure.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    Measure measure;
    // posix_spawn does not search PATH, hence the full path of time; time itself looks up a bare
    // "openssl". If the spawn fails, the untouched Measure goes back with ok false.
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return measure;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // A signal can interrupt the wait before the child has ended, so it is resumed.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    measure.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    QFile peak(QString::fromStdString(peakFile));
    const QByteArray kibibytes = peak.open(QIODevice::ReadOnly) ? peak.readAll().trimmed() : QByteArray();
    // When the command fails, time writes a message line ahead of the figure, so the last line is
    // read: 10240 there gives 10 MiB. A missing or empty file still splits into one empty piece
    // and gives 0.
    measure.peakMiB = kibibytes.split('\n').last().toDouble() / 1024.0;
    // time exits with the status of the command it ran, so this tells about the command and not
    // about time.
    measure.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return measure;
}

// The best of a few runs (the least disturbed by the shared machine); the
// peak memory of that run.
Measure Best(const std::vector<std::string>& arguments, int runs) {
    // One file serves all measurements: the runs follow one another, and time overwrites it on
    // each.
    static const std::string peakFile = QFile::encodeName(QDir::tempPath() + QStringLiteral("/bench_crypto.peak")).toStdString();
    Measure best;
    for (int i = 0; i < runs; ++i) {
        const Measure measure = Spawn(arguments, peakFile);
        // A failed run ends the series and is returned as it is. Kept in the comparison, a command
        // that failed early could win as the fastest.
        if (!measure.ok) {
            return measure;
        }
        // Runs of 1.30, 1.10 and 1.20 s give 1.10 s with that run's peak.
        if (i == 0 || measure.seconds < best.seconds) {
            best = measure;
        }
    }
    return best;
}

// A null peer means there is nothing to compare with, and one that is not ok prints as FAILED; a
// ratio appears only when both sides worked. If ours failed, the peer's figures are left out as
// well.
void Print(const char* name, double sizeMiB, const Measure& ours, const Measure* peer, const char* goal) {
    if (!ours.ok) {
        std::printf("  %-34s here FAILED\n", name);
        return;
    }
    std::printf("  %-34s here %7.3f s %7.1f MiB (%.2f× file)", name, ours.seconds, ours.peakMiB, ours.peakMiB / sizeMiB);
    if (peer != nullptr && peer->ok) {
        std::printf(" | peer %7.3f s %7.1f MiB | time ratio %.2f", peer->seconds, peer->peakMiB,
                    ours.seconds / peer->seconds);
    } else if (peer != nullptr) {
        std::printf(" | peer FAILED");
    }
    std::printf("   goal %s\n", goal);
    // Large sizes take long, so each line is pushed out at once, also when the output goes to a
    // file or a pipe.
    std::fflush(stdout);
}

void MakeFile(const QString& path, qsizetype mebibytes) {
    QFile file(path);
    // The size alone decides whether a file from an earlier run is used again: 64 MiB has to be
    // exactly 67108864 bytes. Any other length is written anew.
    if (file.exists() && file.size() == mebibytes * 1024 * 1024) {
        return;
    }
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qFatal("cannot write %s", qPrintable(path));
    }
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    // The fixed seed gives the same bytes on every run. The generator carries on from block to
    // block, so the blocks differ, and one 1 MiB buffer serves any file size.
    QRandomGenerator generator(1);
    for (qsizetype i = 0; i < mebibytes; ++i) {
        generator.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        file.write(block);
    }
}

void WriteText(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
}

// Encodes a path as the file system expects, so a name with accents means the same file to openssl
// and to the children.
std::string S(const QString& text) { return QFile::encodeName(text).toStdString(); }

// Run and Child both call this with the same folder, so a child finds the certificates its parent
// stored. mkpath accepts existing folders, and their permissions are set to the owner's alone on
// each call.
void UseStoresIn(const QString& folder) {
    for (const QString& sub : {QStringLiteral("data"), QStringLiteral("config")}) {
        QDir().mkpath(folder + QLatin1Char('/') + sub);
        QFile::setPermissions(folder + QLatin1Char('/') + sub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    SetPaths({folder + QStringLiteral("/data/chancela"), folder + QStringLiteral("/config/chancela")});
}

// Fills the stores once, then measures each size in turn. Within a size the order matters: each
// decryption reads what the encryption just before it wrote. A FAILED line or a missed goal does
// not change the result of 0.
int Run(const QString& folder, QList<int> sizes) {
    QDir().mkpath(folder);
    UseStoresIn(folder);
    // One RSA recipient: its certificate in "AddressBook", and with its key
    // in "My" so that envelopes open here; PEM files for openssl.
    const testpki::Issued root = testpki::MakeRoot(QStringLiteral("Bancada Raiz"));
    const testpki::Issued recipient =
        testpki::MakeSigner(QStringLiteral("Bancada Destinatário"), root, testpki::KeyKind::Rsa2048);
    AddToStore(QStringLiteral("AddressBook"), recipient.certificateDer);
    AddToStore(QStringLiteral("My"), recipient.certificateDer, recipient.privateKeyDer);
    const QString certificate = folder + QStringLiteral("/recipient.pem");
    const QString key = folder + QStringLiteral("/recipient.key");
    WriteText(certificate, recipient.certificatePem().toLatin1());
    WriteText(key, recipient.privateKeyPem().toLatin1());

    const std::string self = S(QCoreApplication::applicationFilePath());
    const std::string storeFolder = S(folder);
    const std::string password = kPassword.toStdString();
    std::printf("password encryption: PBKDF2-HMAC-SHA-256, 600000 iterations (about 0.25 s per operation, "
                "in every encryption and decryption time here); openssl cms uses its own default count\n");

    for (const int size : sizes) {
        const QString input = folder + QStringLiteral("/file-%1MiB.bin").arg(size);
        // Made before any timing, and read once so that the first measured run does not pay for
        // the disk.
        MakeFile(input, size);
        (void)commands::ReadWholeFileExclusively(input);  // into the page cache
        const std::string in = S(input);
        const std::string out = S(folder + QStringLiteral("/out"));
        const std::string peerOut = S(folder + QStringLiteral("/out-peer"));
        // "out" and "out-peer" carry each side's ciphertext to its own decryption; "back" receives
        // the plaintext of both sides in turn.
        const std::string back = S(folder + QStringLiteral("/back"));
        const int runs = size >= 512 ? 1 : 3;
        std::printf("%d MiB (best of %d)\n", size, runs);

        struct Digest {
            const char* name;
            int algorithm;
            const char* peerOption;
        };
        // A null option marks a digest that is measured here without a peer.
        const Digest digests[] = {{"SHA-1", HashAlgorithm::Sha1, "-sha1"},       {"SHA-256", HashAlgorithm::Sha256, "-sha256"},
                                  {"SHA-384", HashAlgorithm::Sha384, "-sha384"}, {"SHA-512", HashAlgorithm::Sha512, "-sha512"},
                                  {"MD5", HashAlgorithm::Md5, "-md5"},           {"MD4", HashAlgorithm::Md4, "-md4"},
                                  {"MD2", HashAlgorithm::Md2, nullptr}};
        for (const Digest& digest : digests) {
            // The order has to match what Child reads: the algorithm at 2, the input at 3 and the
            // store folder last.
            const Measure ours = Best({self, "digest", std::to_string(digest.algorithm), in, storeFolder}, runs);
            if (digest.peerOption == nullptr) {
                // The joined string is a temporary that lives until Print returns, so its c_str()
                // holds for the whole call.
                Print((std::string("digest ") + digest.name + " (no peer)").c_str(), size, ours, nullptr, "memory ≤ 2.1×");
                continue;
            }
            // MD4 is in OpenSSL's legacy provider. Naming one provider stops the automatic loading
            // of the default one, which the other digests need, so both are named.
            const Measure peer = Best({"openssl", "dgst", "-provider", "legacy", "-provider", "default",
                                       digest.peerOption, in}, runs);
            Print((std::string("digest ") + digest.name).c_str(), size, ours, &peer, "time ≤ 1.1×, memory ≤ 2.1×");
        }

        // Algorithms and key lengths cross to the child as decimal text, which Child turns back
        // with toInt.
        const std::string aes = std::to_string(EncryptionAlgorithm::Aes);
        const std::string bits256 = std::to_string(KeyLength::Bits256);
        const std::string tripleDes = std::to_string(EncryptionAlgorithm::TripleDes);
        const std::string bits192 = std::to_string(KeyLength::Bits192);

        Measure ours = Best({self, "encrypt", aes, bits256, in, out, storeFolder}, runs);
        // With -binary openssl leaves line ends alone and encrypts the file's exact bytes. PEM is
        // base64, four characters for three bytes, so 64 MiB grows to about 87 MiB.
        Measure peer = Best({"openssl", "cms", "-encrypt", "-binary", "-aes-256-cbc", "-pwri_password", password, "-in",
                             in, "-outform", "PEM", "-out", peerOut}, runs);
        Print("password encryption AES-256", size, ours, &peer, "time ≤ 0.6×, memory ≤ 2.1×");
        ours = Best({self, "decrypt", out, back, storeFolder}, runs);
        peer = Best({"openssl", "cms", "-decrypt", "-binary", "-inform", "PEM", "-in", peerOut, "-pwri_password",
                     password, "-out", back}, runs);
        Print("password decryption AES-256", size, ours, &peer, "time ≤ 0.5×, memory ≤ 2.1×");

        // This replaces the password-encrypted text in both output files, so the password
        // decryptions have to be finished by now.
        ours = Best({self, "envelope", aes, bits256, in, out, storeFolder}, runs);
        peer = Best({"openssl", "cms", "-encrypt", "-binary", "-aes-256-cbc", "-in", in, "-outform", "PEM", "-out",
                     peerOut, S(certificate)}, runs);
        Print("envelope RSA AES-256", size, ours, &peer, "time ≤ 0.6×, memory ≤ 2.1×");
        ours = Best({self, "open", out, back, storeFolder}, runs);
        peer = Best({"openssl", "cms", "-decrypt", "-binary", "-inform", "PEM", "-in", peerOut, "-recip",
                     S(certificate), "-inkey", S(key), "-out", back}, runs);
        Print("envelope opening RSA AES-256", size, ours, &peer, "time ≤ 0.5×, memory ≤ 2.1×");

        ours = Best({self, "envelope", tripleDes, bits192, in, out, storeFolder}, runs);
        peer = Best({"openssl", "cms", "-encrypt", "-binary", "-des-ede3-cbc", "-in", in, "-outform", "PEM", "-out",
                     peerOut, S(certificate)}, runs);
        Print("envelope RSA 3DES", size, ours, &peer, "time ≤ 1.05×, memory ≤ 2.1×");
        ours = Best({self, "open", out, back, storeFolder}, runs);
        // The command is the same as for AES: the message itself names its cipher, so none is
        // given when opening.
        peer = Best({"openssl", "cms", "-decrypt", "-binary", "-inform", "PEM", "-in", peerOut, "-recip",
                     S(certificate), "-inkey", S(key), "-out", back}, runs);
        Print("envelope opening RSA 3DES", size, ours, &peer, "time ≤ 1.05×, memory ≤ 2.1×");
        // The outputs are removed after each size, while the input stays for MakeFile to find on
        // the next run.
        QFile::remove(QString::fromStdString(out));
        QFile::remove(QString::fromStdString(peerOut));
        QFile::remove(QString::fromStdString(back));
    }
    return 0;
}

// One operation, as the window's command does it; exit status 0 on success.
int Child(const QStringList& arguments) {
    // value() gives an empty string for a missing argument instead of failing, so too few operands
    // show up later, as an empty file name or a 0. The last argument is the store folder in every
    // mode.
    const QString mode = arguments.value(1);
    UseStoresIn(arguments.last());
    const auto read = [](const QString& name) { return ContentString::FromBytes(commands::ReadWholeFileExclusively(name)); };
    if (mode == QLatin1String("digest")) {
        const ContentString content = read(arguments.value(3));
        std::printf("%s\n", qPrintable(commands::DigestOf(content, arguments.value(2).toInt())));
    } else if (mode == QLatin1String("encrypt")) {
        ContentString content = read(arguments.value(4));
        // kPassword is const, so the command is handed a modifiable copy.
        QString password = kPassword;
        const ContentString text =
            commands::EncryptWithPassword(content, arguments.value(2).toInt(), arguments.value(3).toInt(), password);
        // Lets go of the plaintext before the write, so this function does not hold a large input
        // and its result together while writing.
        content = {};
        WriteWholeFile(arguments.value(5), text, FileAccess::Usual);
    } else if (mode == QLatin1String("decrypt")) {
        QString password = kPassword;
        // The ciphertext is a temporary of this statement and is gone before the write begins, so
        // no explicit release is needed as in the encrypt branch.
        const ContentString content = commands::DecryptWithPassword(read(arguments.value(2)), password);
        WriteWholeFile(arguments.value(3), content, FileAccess::OwnerOnly);
    } else if (mode == QLatin1String("envelope")) {
        ContentString content = read(arguments.value(4));
        const auto store = CoStore::Create();
        store->Open(StoreLocation::CurrentUser, QStringLiteral("AddressBook"), StoreOpenMode::ReadOnly);
        // Items count from 1. This certificate comes without its key, as an envelope needs just
        // the recipient's public one.
        const ContentString text = commands::EnvelopeFor(content, As<ICertificate2>(store->Certificates()->Item(1)),
                                                         arguments.value(2).toInt(), arguments.value(3).toInt());
        content = {};
        WriteWholeFile(arguments.value(5), text, FileAccess::Usual);
    } else if (mode == QLatin1String("open")) {
        // No certificate or key is passed: the recipient's key has to come from the stores set
        // above, where Run put it in "My".
        const ContentString content = commands::OpenedEnvelope(read(arguments.value(2)));
        WriteWholeFile(arguments.value(3), content, FileAccess::OwnerOnly);
    } else {
        return 2;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    InitialiseOpenSsl();
    const QStringList arguments = QCoreApplication::arguments();
    try {
        // This test has to come first: "run pasta 64" has four entries with the program's name and
        // would also pass the child test below. Sizes start at entry 3; without any, 1, 64 and 512
        // are measured.
        if (arguments.value(1) == QLatin1String("run") && arguments.size() >= 3) {
            QList<int> sizes;
            for (qsizetype i = 3; i < arguments.size(); ++i) {
                sizes << arguments[i].toInt();
            }
            return Run(arguments[2], sizes.isEmpty() ? QList<int>{1, 64, 512} : sizes);
        }
        if (arguments.size() >= 4) {
            return Child(arguments);
        }
    } catch (const CertServiceError& failure) {
        // Reached in the parent and in a child alike. A child's stderr is not redirected, so its
        // reason appears beside the figures, and its status 1 reaches Spawn through time.
        std::fprintf(stderr, "%s (%s)\n", qPrintable(failure.message()), qPrintable(failure.detail()));
        return 1;
    }
    std::fprintf(stderr, "usage: %s run <folder> [sizes in MiB...]\n", argv[0]);
    return 2;
}
