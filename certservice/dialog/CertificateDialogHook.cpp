/*
 * Registers a display hook that builds a CertificateDialog on the stack and blocks until the user
 * closes it.
 */
#include "CertificateDialogHook.h"

#include "CertificateDialog.h"
#include "ServiceEnvironment.h"

#include <QApplication>

namespace certservice {

void InstallCertificateDialog() {
    SetDisplayHook([](const std::shared_ptr<const ICertificate2>& certificate) {
        // The active window is looked up at each display; without one the dialog has no parent.
        CertificateDialog dialog(certificate, QApplication::activeWindow());
        dialog.exec();
    });
}

}  // namespace certservice
