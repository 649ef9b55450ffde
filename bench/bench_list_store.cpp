// Listing a store of many certificates (10,000 unless a count is given after
// the folder): the service alone (open, collection, simple name of every item)
// and the whole command as the window runs it (picking the store in the combo
// box fills the list). Prints figures; the goal on a desktop machine is under
// 0.3 s for the command at 100,000.

#include "QtDialogs.h"
#include "Unit1.h"

#include "CertService.h"
#include "ServiceEnvironment.h"
#include "StoreAdmin.h"
#include "TestPki.h"
#include "storage/CertificateFacts.h"
#include "storage/StoreRepository.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace certservice;

namespace {

constexpr int kDefaultCertificates = 10000;
constexpr int kRounds = 5;
// Certificates added per transaction while seeding: one commit (and its
// fsync) each would take minutes at 100,000.
constexpr int kSeedBatch = 2000;

// The store is seeded once per folder and count, and reused by later runs.
void SeedIfNeeded(int wanted) {
    auto store = CoStore::Create();
    store->Open(StoreLocation::CurrentUser, QStringLiteral("AddressBook"),
                StoreOpenMode::MaximumAllowed | StoreOpenMode::ExistingOnly);
    const int have = store->Certificates()->Count();
    if (have >= wanted) {
        return;
    }
    std::printf("seeding %d certificates...\n", wanted - have);
    std::fflush(stdout);
    const testpki::Issued root = testpki::MakeRoot(QStringLiteral("Bench Root"));
    std::vector<storage::NewEntry> batch;
    for (int i = have; i < wanted; ++i) {
        testpki::CertificateProfile profile;
        profile.subject = {{QStringLiteral("CN"), QStringLiteral("Pessoa %1").arg(i)},
                           {QStringLiteral("O"), QStringLiteral("Chancela Bench")}};
        profile.issuer = &root;
        batch.emplace_back().certificate = storage::PrepareCertificate(testpki::Make(profile).certificateDer);
        if (static_cast<int>(batch.size()) == kSeedBatch || i + 1 == wanted) {
            storage::AddEntries(QStringLiteral("AddressBook"), batch);
            batch.clear();
        }
    }
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitialiseOpenSsl();
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    const int wanted = argc > 2 ? std::atoi(argv[2]) : kDefaultCertificates;
    if (wanted < 1) {
        std::fprintf(stderr, "usage: bench_list_store [folder [count]]\n");
        return 2;
    }
    // Each count has its own stores, so runs at different counts reuse theirs.
    const QString folder = base + QStringLiteral("/list-store-%1").arg(wanted);
    QDir().mkpath(folder + QStringLiteral("/data"));
    QDir().mkpath(folder + QStringLiteral("/config"));
    QFile::setPermissions(folder + QStringLiteral("/data"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(folder + QStringLiteral("/config"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    SetPaths({folder + QStringLiteral("/data/chancela"), folder + QStringLiteral("/config/chancela")});
    SeedIfNeeded(wanted);

    std::vector<double> service;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        auto store = CoStore::Create();
        store->Open(StoreLocation::CurrentUser, QStringLiteral("AddressBook"),
                    StoreOpenMode::MaximumAllowed | StoreOpenMode::ExistingOnly);
        auto certificates = store->Certificates();
        qsizetype characters = 0;
        for (int i = 1; i <= certificates->Count(); ++i) {
            characters += As<ICertificate2>(certificates->Item(i))->GetInfo(CertInfo::SubjectSimpleName).size();
        }
        service.push_back(timer.nsecsElapsed() / 1e9);
        if (characters == 0) {
            return 1;
        }
    }

    QtDialogs dialogs;
    TForm1 form(dialogs);
    std::vector<double> command;
    for (int round = 0; round < kRounds; ++round) {
        form.cmbStores->setCurrentIndex(1);  // "Outras Pessoas"
        QElapsedTimer timer;
        timer.start();
        form.cmbStoresChange();  // what picking the item runs
        command.push_back(timer.nsecsElapsed() / 1e9);
        if (form.lstOutras->count() < wanted) {
            std::fprintf(stderr, "list has %d items\n", form.lstOutras->count());
            return 1;
        }
    }

    std::printf("list store, %d certificates (median of %d)\n", wanted, kRounds);
    std::printf("  service (open, collection, simple names): %.3f s\n", Median(service));
    std::printf("  command (cmbStoresChange fills lstOutras): %.3f s   goal 0.300 s, ratio %.2f\n",
                Median(command), Median(command) / 0.3);
    return 0;
}
