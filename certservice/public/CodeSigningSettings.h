#pragma once

// What the window writes into every code signature beside the signer: the
// description and the address of the publisher's description document.

#include <QString>

namespace certservice {

inline QString CodeSigningDescription() {
    return QStringLiteral("Aplicativo Win32");
}

// http://HOST/descricao.pdf, HOST being the setting assinaturaDeCodigo/host
// of chancela.conf in the configuration folder; empty (no address in the
// signature) when the setting is unset or empty. Throws CertServiceError
// when the setting is not a host name.
QString CodeSigningDescriptionUrl();

}  // namespace certservice
