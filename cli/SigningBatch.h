#pragma once

// Many files signed with one certificate: its key reached once for all of
// them (HeldKey.h), the chain its signatures carry found once (HeldChains.h),
// and the files worked on at once (--jobs) when that is
// safe. They take turns on a key that is not held (a token's, which serves
// one operation at a time) and when two of them would read or write the
// same file, so that each file's result is the one signing them in order
// gives.

#include "HeldChains.h"
#include "HeldKey.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace certservice {
class ICertificate2;
}

namespace cli {

class SigningBatch {
public:
    // files: every file the batch reads or writes, inputs and outputs.
    SigningBatch(const std::shared_ptr<certservice::ICertificate2>& certificate, int jobs,
                 const QStringList& files);

    // How many files at once.
    int Jobs() const noexcept { return jobs_; }
    // Whether every file it reads or writes is a different one.
    bool AllDifferent() const noexcept { return allDifferent_; }

    // The certificate to sign one file with, on the thread that signs it.
    std::shared_ptr<certservice::ICertificate2> Certificate() const;

private:
    std::shared_ptr<certservice::ICertificate2> chosen_;
    certservice::HeldKey key_;
    certservice::HeldChains chains_;
    int jobs_ = 1;
    bool allDifferent_ = false;
};

// The file a name stands for, for telling whether two names are one file:
// its folder with links resolved, and its own name (itself resolved when it
// exists).
QString SameFileKey(const QString& name);

}  // namespace cli
