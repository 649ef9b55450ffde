#pragma once

// Makes ICertificate2::Display() show the certificate dialog.

namespace certservice {

// Sets the service's display hook: each Display() shows a CertificateDialog
// modally, over the active window. The program calls it once at start.
void InstallCertificateDialog();

}  // namespace certservice
