#pragma once

// How a reader that keeps what it once read from the stores (the chain
// builder's parsed anchors) knows whether the stores changed since.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace certservice::storage {

// Called by every write of this process right after its commit.
void NoteStoresChanged();

struct StoresVersion {
    QString database;              // the file, which moves with the paths
    std::uint64_t generation = 0;  // this process's commits so far
    QByteArray rows;               // each certificate's id and thumbprint, in order
    const void* connection = nullptr;
    std::int64_t dataVersion = 0;  // SQLite's, for commits by other connections
};

// Taken before the stores are read, so a change that lands during the read
// makes the next version differ.
StoresVersion CurrentStoresVersion(const QStringList& storeNames);

// True when what was read at `earlier` is still what the stores hold.
// SQLite's data_version counts per connection, so it speaks only when both
// were taken on the same connection; the rows catch what another process
// added or removed whichever connection looks.
bool StoresUnchanged(const StoresVersion& earlier, const StoresVersion& now);

}  // namespace certservice::storage
