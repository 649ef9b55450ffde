#pragma once

// The one table that picks a signable file's backend from its extension and
// its content; both must agree, so a renamed file is refused instead of being
// parsed as something it is not. Every list of the signable kinds comes from
// it: the open dialog's filter and the tool's help (SignableExtensions), the
// refusal of a file of another kind, and each backend's name.

#include "SignableFormat.h"

#include <QString>

#include <memory>
#include <vector>

namespace certservice::authenticode {

struct SignableKind {
    const char* extensions;  // lower case, separated by spaces: "exe dll ocx"
    const char16_t* name;    // for messages: "uma imagem PE"
    bool (*hasContent)(const ContentString& file);
    // Makes the backend; its messages name fileName and the kind's name.
    std::unique_ptr<SignableFormat> (*create)(const QString& fileName, const QString& name);
};

// The kinds, in the order of the open dialog's filter.
const std::vector<SignableKind>& SignableKinds();

// The backend for a file, by the extension of fileName and the content.
// Throws CertServiceError naming the file when the extension is none of the
// kinds or when the content is not of the kind its extension names.
std::unique_ptr<SignableFormat> FormatFor(const QString& fileName, const ContentString& content);

}  // namespace certservice::authenticode
