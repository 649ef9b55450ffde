#pragma once

// The certificates of a built chain, end entity first (item 1), root last.

#include "CertService.h"

#include <vector>

namespace certservice {

class ChainCertificates final : public ICertificates {
public:
    ChainCertificates() = default;
    explicit ChainCertificates(std::vector<std::shared_ptr<ICertificate2>> certificates);

    int Count() const override;
    ObjectRef Item(int index) const override;

    // "A cadeia de "Ana" tem 3 certificados", or that it is not built yet:
    // the start of every message about a position that does not exist.
    QString Description() const;

private:
    std::vector<std::shared_ptr<ICertificate2>> certificates_;
};

}  // namespace certservice
