#pragma once

// The description URL of every code signature: a PDF on the publisher's
// host, which the user sets in chancela.conf.

#include <QString>

namespace cli {

// "http://HOST/descricao.pdf", HOST being the setting assinaturaDeCodigo/host
// of chancela.conf in the service's configuration folder. Unset, it is
// written there as "localhost" so the user finds it and can change it.
QString CodeSigningDescriptionUrl();

}  // namespace cli
