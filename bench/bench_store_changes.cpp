// Importing and exporting whole bundles through IStore3: a bundle of 150 root
// certificates into "Root" and one of 10,000 into "CA", each Load one
// transaction into fresh stores, then the export of the 10,000 as PKCS #7
// and as the serialized store. Prints figures; the goal for the 150 roots is
// under 0.1 s.

#include "CertService.h"
#include "ServiceEnvironment.h"
#include "TestPki.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace certservice;

namespace {

constexpr int kRoots = 150;
constexpr int kMany = 10000;

// Takes its own copy to sort, so the caller's order is kept. The list must not be empty. With 7
// values it returns index 3, with 3 values index 1.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The work returns nothing; a caller that needs a result captures a variable by reference and sets
// it inside.
double Seconds(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}

// A PEM bundle of count certificates, made once per build folder.
QString BundleOf(const QString& folder, int count, bool roots) {
    // The name holds only the count, not the roots flag, so the two bundles stay apart only while
    // kRoots and kMany differ. A bundle already there is used as it is: after a change to the
    // profile below, delete it.
    const QString path = folder + QStringLiteral("/bundle-%1.pem").arg(count);
    if (QFile::exists(path)) {
        return path;
    }
    std::printf("making %d certificates...\n", count);
    std::fflush(stdout);
    const testpki::Issued issuer = testpki::MakeRoot(QStringLiteral("Bench Root"));
    QByteArray pem;
    for (int i = 0; i < count; ++i) {
        testpki::CertificateProfile profile;
        profile.subject = {{QStringLiteral("CN"), QStringLiteral("Certificado %1").arg(i)},
                           {QStringLiteral("O"), QStringLiteral("Chancela Bench")}};
        profile.isCa = roots;
        // Roots get no issuer; the others all point at the one local root, which must live until
        // Make has run. That root is not written to the bundle, so the file holds exactly count
        // certificates.
        profile.issuer = roots ? nullptr : &issuer;
        pem += testpki::Make(profile).certificatePem().toLatin1();
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pem) != pem.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    return path;
}

// Counts rounds across both imports: Root uses round-1 to round-7 and CA round-8 to round-10. main
// relies on it to remove them all.
int serial = 0;

// Fresh, empty stores for one round.
void FreshStores(const QString& folder) {
    const QString base = folder + QStringLiteral("/round-%1").arg(++serial);
    // An interrupted run may have left a folder of this name, and its certificates would spoil the
    // count check.
    QDir(base).removeRecursively();
    SetPaths({base + QStringLiteral("/data/chancela"), base + QStringLiteral("/config/chancela")});
}

// Opens the store under the paths set last, so FreshStores has to run before it.
std::shared_ptr<IStore3> Opened(const QString& name) {
    auto store = CoStore::Create();
    store->Open(StoreLocation::CurrentUser, name, StoreOpenMode::MaximumAllowed | StoreOpenMode::ExistingOnly);
    return store;
}

double ImportMedian(const QString& folder, const QString& bundle, const QString& storeName, int rounds, int expected) {
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        FreshStores(folder);
        auto store = Opened(storeName);
        // Only Load is timed; making the folders, opening the store and counting stay outside.
        times.push_back(Seconds([&] { store->Load(bundle, QString(), KeyStorage::Exportable); }));
        // Checks that the whole bundle went in, since a partial import would give a flattering
        // time.
        if (store->Certificates()->Count() != expected) {
            std::fprintf(stderr, "%s holds %d certificates\n", qPrintable(storeName), store->Certificates()->Count());
            std::exit(1);
        }
    }
    return Median(times);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    InitialiseOpenSsl();
    // Has to be set before the first import, so that a confirmation asked for while loading gets
    // yes and nothing waits for an answer.
    SetConfirmHook([](const QString&) { return true; });
    const QString folder = (argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath()) +
                           QStringLiteral("/store-changes");
    QDir().mkpath(folder);
    const QString roots = BundleOf(folder, kRoots, true);
    const QString many = BundleOf(folder, kMany, false);

    const double rootImport = ImportMedian(folder, roots, QStringLiteral("Root"), 7, kRoots);
    // The CA import must stay last: the paths keep pointing at its final round, and the export
    // below reads that store.
    const double manyImport = ImportMedian(folder, many, QStringLiteral("CA"), 3, kMany);
    std::printf("import, one Load (one transaction) into fresh stores\n");
    // 0.050 s would print a ratio of 0.50; anything above 1.00 misses the goal.
    std::printf("  %d root certificates into Root (median of 7): %.3f s   goal 0.100 s, ratio %.2f\n", kRoots,
                rootImport, rootImport / 0.1);
    std::printf("  %d certificates into CA (median of 3): %.3f s\n", kMany, manyImport);

    // The last round's CA store holds the 10,000.
    auto store = Opened(QStringLiteral("CA"));
    std::printf("export of a store of %d certificates (median of 5)\n", kMany);
    for (const auto& [format, formatName] : {std::pair{StoreExportFormat::Pkcs7, "PKCS #7"},
                                             std::pair{StoreExportFormat::SerializedStore, "serialized store"}}) {
        for (const auto& [encoding, encodingName] :
             {std::pair{Encoding::Binary, "binary"}, std::pair{Encoding::Base64, "Base64"}}) {
            std::vector<double> times;
            qsizetype size = 0;
            for (int round = 0; round < 5; ++round) {
                // The exported data is a temporary released inside the timed call, so its release
                // counts too. size keeps the value of the latest round.
                times.push_back(Seconds([&] { size = store->Export(format, encoding).size(); }));
            }
            std::printf("  %s, %s: %.3f s (%.1f MiB)\n", formatName, encodingName, Median(times),
                        size / 1048576.0);
        }
    }
    // serial is 10 here, so round-1 to round-10 go. The bundles stay in the folder for the next
    // run.
    for (int round = 1; round <= serial; ++round) {
        QDir(folder + QStringLiteral("/round-%1").arg(round)).removeRecursively();
    }
    return 0;
}
