#pragma once

// The signers of a signed message, in the order of its SignerInfos.

#include "CertService.h"
#include "Signer.h"

#include <vector>

namespace certservice {

class Signers final : public ISigners {
public:
    Signers() = default;
    explicit Signers(std::vector<std::shared_ptr<Signer>> signers) : signers_(std::move(signers)) {}

    int Count() const override;
    ObjectRef Item(int index) const override;  // 1 .. Count()

private:
    std::vector<std::shared_ptr<Signer>> signers_;
};

}  // namespace certservice
