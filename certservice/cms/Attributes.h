#pragma once

// The authenticated attributes of a signer, in the order they were added.

#include "CertService.h"

#include <vector>

namespace certservice {

class Attributes final : public IAttributes {
public:
    int Count() const override;
    ObjectRef Item(int index) const override;  // 1 .. Count()
    void Add(const std::shared_ptr<IAttribute>& attribute) override;

    const std::vector<std::shared_ptr<IAttribute>>& All() const noexcept { return attributes_; }

private:
    std::vector<std::shared_ptr<IAttribute>> attributes_;
};

}  // namespace certservice
