#pragma once

// Importing a file into a store: certificates (DER or PEM), PKCS #7
// bundles, PFX files with their keys (kept exportable) and serialized
// stores. The service asks its own question before "Root" changes.

#include "Interaction.h"

#include "CertService.h"

#include <QString>

#include <memory>
#include <optional>

namespace commands {

enum class ImportPassword {
    Always,   // asked for every file whatever its kind; declined, the empty password (the window's button)
    PfxOnly,  // asked for a PFX file alone; declined, nothing is imported
};

struct ImportCertificatesRequest {
    std::shared_ptr<certservice::IStore3> store;  // opened for changes
    QString file;
    ImportPassword password = ImportPassword::PfxOnly;
};

struct ImportCertificatesResult {
    int added = 0;  // certificates the store did not have before (and kept)
    int toAuthorities = 0;  // authorities put into "CA" instead
    int toRoot = 0;         // roots put into "Root" instead
    bool rootDeclined = false;  // a root the question kept out of "Root"
};

// Whether the file holds a PFX, read under its lock.
bool IsPfxFile(const QString& file);

// Asks the file's password as the request says ("Senha" / "Digite a senha
// do arquivo:", naming the file as its owner), then loads the file into the
// store. nullopt when a PFX's password was declined.
//
// With chainApartFrom, the store's name, a PFX's new certificates without a
// key (its chain) go apart: a root to "Root" (after the service's question;
// declined, to "CA"), the others to "CA", unless the store is that one
// already. Without it the whole file goes into the store (the window's way).
std::optional<ImportCertificatesResult> ImportCertificates(const ImportCertificatesRequest& request,
                                                           Interaction& interaction,
                                                           const QString& chainApartFrom = {});

}  // namespace commands
