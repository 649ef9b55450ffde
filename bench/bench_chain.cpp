// Chain building of an end-entity certificate (leaf, intermediate in "CA",
// root in "Root") with 1 and with 150 roots in "Root", as verifying a folder
// of signatures does it: a new chain object per signer, the certificate taken
// from a store. Prints the median and mean of many Builds while the stores
// stay as they are, and of the first Build after each change to a store.
// The goal is under 2 ms per Build with 150 roots. Prints figures; never
// fails on a time.

#include "CertService.h"
#include "ServiceEnvironment.h"
#include "StoreAdmin.h"
#include "TestPki.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

using namespace certservice;

namespace {

constexpr int kSteadyRounds = 300;
constexpr int kChangedRounds = 10;

struct Figures {
    double median = 0;
    double mean = 0;
};

Figures Summarise(std::vector<double> milliseconds) {
    std::sort(milliseconds.begin(), milliseconds.end());
    return {milliseconds[milliseconds.size() / 2], std::accumulate(milliseconds.begin(), milliseconds.end(), 0.0) /
                                                       static_cast<double>(milliseconds.size())};
}

std::shared_ptr<ICertificate2> FirstOf(const QString& storeName) {
    auto store = CoStore::Create();
    store->Open(StoreLocation::CurrentUser, storeName,
                StoreOpenMode::MaximumAllowed | StoreOpenMode::ExistingOnly);
    return As<ICertificate2>(store->Certificates()->Item(1));
}

// Milliseconds of one Build; exits when the chain is not the trusted one
// expected, so a figure never hides a broken chain.
double TimeOneBuild(const std::shared_ptr<ICertificate2>& leaf) {
    QElapsedTimer timer;
    timer.start();
    auto chain = CoChain::Create();
    const bool trusted = chain->Build(leaf);
    const double elapsed = timer.nsecsElapsed() / 1e6;
    if (!trusted || chain->Certificates()->Count() != 3) {
        std::fprintf(stderr, "the chain is not leaf, intermediate, root (status 0x%x)\n", chain->Status(0));
        std::exit(1);
    }
    return elapsed;
}

void Measure(const QString& folder, int roots) {
    const QString base = folder + QStringLiteral("/chain-%1").arg(roots);
    QDir(base).removeRecursively();
    SetPaths({base + QStringLiteral("/data/chancela"), base + QStringLiteral("/config/chancela")});

    // The issuing root is added last, behind every other root.
    const testpki::Issued root = testpki::MakeRoot(QStringLiteral("Raiz de bancada"));
    for (int i = 1; i < roots; ++i) {
        AddToStore(QStringLiteral("Root"),
                   testpki::MakeRoot(QStringLiteral("Outra raiz %1").arg(i)).certificateDer);
    }
    AddToStore(QStringLiteral("Root"), root.certificateDer);
    const testpki::Issued intermediate = testpki::MakeIntermediate(QStringLiteral("Intermediária"), root);
    AddToStore(QStringLiteral("CA"), intermediate.certificateDer);
    AddToStore(QStringLiteral("AddressBook"),
               testpki::MakeSigner(QStringLiteral("Signatária"), intermediate).certificateDer);
    std::vector<QByteArray> unrelated;
    for (int i = 0; i < kChangedRounds; ++i) {
        unrelated.push_back(testpki::MakeIntermediate(QStringLiteral("AC alheia %1").arg(i),
                                                      testpki::MakeRoot(QStringLiteral("Raiz alheia")))
                                .certificateDer);
    }

    const auto leaf = FirstOf(QStringLiteral("AddressBook"));
    TimeOneBuild(leaf);  // connection opened, providers loaded
    std::vector<double> steady;
    for (int i = 0; i < kSteadyRounds; ++i) {
        steady.push_back(TimeOneBuild(leaf));
    }
    std::vector<double> changed;
    for (const QByteArray& der : unrelated) {
        AddToStore(QStringLiteral("CA"), der);
        changed.push_back(TimeOneBuild(leaf));
    }

    const Figures same = Summarise(steady);
    const Figures after = Summarise(changed);
    std::printf(
        "  %3d root(s) in \"Root\": Build %.3f ms median, %.3f ms mean (%d runs)   goal 2.000 ms, ratio %.2f\n",
        roots, same.median, same.mean, kSteadyRounds, same.median / 2.0);
    std::printf(
        "  %3d root(s) in \"Root\", first Build after a change to \"CA\": %.3f ms median, %.3f ms mean (%d "
        "runs)\n",
        roots, after.median, after.mean, kChangedRounds);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    InitialiseOpenSsl();
    SetConfirmHook([](const QString&) { return true; });
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    std::printf("chain Build of an end-entity certificate (leaf, intermediate, root; P-256 keys)\n");
    Measure(folder, 1);
    Measure(folder, 150);
    return 0;
}
