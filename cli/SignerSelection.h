#pragma once

// The certificate of "My" a signing command signs with, and what the user is
// told about it before any file is touched.

#include "Arguments.h"
#include "Output.h"
#include "SelectedCertificate.h"
#include "SigningChoice.h"

namespace cli {

// The signing certificate of "My", read-only as the window's signing opens
// it, by --cert (ChooseCertificate, by name too) or, without it, the one
// certificate there that can sign now (several are listed). Throws UsageError when it may not sign
// a document (forDocuments; code is judged by the service), or has expired
// or is not yet valid; tells on standard error when it expires within
// commands::kExpiryWarningDays.
commands::SelectedCertificate ChooseSigner(const Arguments& arguments, Output& output, bool forDocuments);

// The tool's signatures, of documents and of code, carry the signer's chain
// up to the root (not included: the verifier must trust it already), so
// that openssl, certtool, cmsutil and osslsigncode can build the chain from
// the signature and the root alone. --signer-only gives the window's
// choice: the end-entity certificate only.
commands::SigningChoice ToolSigning(const std::shared_ptr<certservice::ICertificate2>& certificate,
                                    const Arguments& arguments, const QStringList& servers);

}  // namespace cli
