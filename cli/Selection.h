#pragma once

// A store and a certificate as the user names them on the command line.

#include "SelectedCertificate.h"

#include <QString>

namespace cli {

// The service's store name for a caption of the window or a service name
// ("Pessoal" or "My", "Outras Pessoas" or "AddressBook", "CA", "Root"),
// in any case. Throws UsageError naming the four.
QString StoreNameOf(const QString& given);

// Mode 130 (maximum allowed, existing stores only), as the window's store
// commands open their store.
inline constexpr int kStoreCommandMode = 130;

// The certificate at a position of the store (1-based, as `list` prints
// it) or with a SHA-1 thumbprint (colons and spaces allowed, any case);
// byName: also the one certificate a part of whose name, or whose CPF or
// CNPJ, is given (commands::NamesCertificate). Throws UsageError when the
// store has no such certificate, or, by name, several (listed).
commands::SelectedCertificate ChooseCertificate(const QString& storeName, int mode, const QString& given,
                                                bool byName = false);

// "  N\tTHUMBPRINT\tName", as `list` starts its line, for a refusal that
// lists candidates.
QString CandidateLine(int position, const certservice::ICertificate2& certificate);

}  // namespace cli
