#pragma once

// Envelopes: a file encrypted for one certificate's holder, and opened with
// a private key of the current user, each written whole to its own file.

#include "EncryptFile.h"
#include "Interaction.h"

#include "CertService.h"

#include <QString>

#include <memory>

namespace commands {

// What the tool adds to a file's name for its envelope, and takes off
// again.
inline const QString kEnvelopeSuffix = QStringLiteral(".p7m");

struct MakeEnvelopeRequest {
    QString input;
    QString output;  // never the input itself
    std::shared_ptr<certservice::ICertificate2> recipient;
    int algorithm = 0;  // the service's cipher and key length values
    int keyLength = 0;
    MessageForm form = MessageForm::Base64;
};

// Refuses an output that is the input, reads the input under its lock,
// then encrypts for the recipient and writes the envelope's Base64 text
// through interaction.RunWork ("Criando o envelope de "X"…").
CryptoFileResult MakeEnvelope(const MakeEnvelopeRequest& request, Interaction& interaction);

struct OpenEnvelopeRequest {
    QString input;
    QString output;
};

// Refuses an output that is the envelope, reads it under its lock, then
// opens it with the key of the current user it is addressed to (a token's
// PIN asked by the service meanwhile) and writes the content, for the user
// alone, through interaction.RunWork ("Abrindo o envelope "X"…").
CryptoFileResult OpenEnvelope(const OpenEnvelopeRequest& request, Interaction& interaction);

}  // namespace commands
