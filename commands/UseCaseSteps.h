#pragma once

// What the use cases (SignDocument.h and its kin) share: the detached
// document's source, the name a progress label shows, the refusal to write
// over the input, and the failure of a check, told apart from a file that
// could not be read.

#include "CertServiceError.h"

#include <QString>

#include <functional>
#include <optional>

namespace commands {

// The document a detached signature covers, asked only when it is needed
// (the window's open dialog, the tool's --document or the file beside the
// message); nullopt when the user declines to name one.
using DetachedDocumentSource = std::function<std::optional<QString>()>;

// The file-name part of a path, for the progress labels.
QString ShownName(const QString& path);

// Throws CertServiceError (UnsupportedChoice) with refusal, its %1 the
// input, when writing output would replace the file input reads
// (certservice::SameFile): the user's only copy would be lost.
void RefuseOutputOverInput(const QString& input, const QString& output, const QString& refusal);

// A signature, a chain or a message that did not pass its check: the
// service's failure, its kind and texts kept. A caller that counts failed
// checks apart from files it could not read (the tool's exit status 1)
// catches this one; to any other it is the service's error.
class CheckFailure : public certservice::CertServiceError {
public:
    explicit CheckFailure(const certservice::CertServiceError& error) : CertServiceError(error) {}
};

}  // namespace commands
