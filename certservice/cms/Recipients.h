#pragma once

// The certificates an envelope is made for.

#include "CertService.h"
#include "certificate/Certificate.h"

#include <vector>

namespace certservice::cms {

class Recipients final : public IRecipients {
public:
    int Count() const override;
    ObjectRef Item(int index) const override;
    // Takes a certificate of the service (from a store's collection);
    // throws for none or for an object the service did not make.
    void Add(const std::shared_ptr<ICertificate2>& certificate) override;

    const std::vector<std::shared_ptr<Certificate>>& certificates() const noexcept { return certificates_; }

private:
    std::vector<std::shared_ptr<Certificate>> certificates_;
};

}  // namespace certservice::cms
