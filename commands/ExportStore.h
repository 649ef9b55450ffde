#pragma once

// Exporting a whole store to one file: a PKCS #7 bundle or a serialized
// store, binary or Base64 text.

#include "CertService.h"

#include <QString>

#include <memory>

namespace commands {

struct ExportStoreRequest {
    std::shared_ptr<certservice::IStore3> store;
    QString output;  // written exactly as named
    int format = 0;  // the service's StoreExportFormat
    bool base64 = false;
};

struct ExportStoreResult {
    QString output;
    int count = 0;  // certificates written
};

// Base64 text is written as the window always wrote it: every line, the
// last one too, ended by CR LF. The file is written whole.
ExportStoreResult ExportStore(const ExportStoreRequest& request);

}  // namespace commands
