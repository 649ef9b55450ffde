#include "CoreOnly.h"

#include "MessageForm.h"

#include "CertService.h"

using namespace certservice;

namespace commands {

void WriteInForm(MessageForm form, const std::function<void(int encoding, const PieceWriter& write)>& encryptTo,
                 const PieceWriter& write) {
    if (form == MessageForm::Der) {
        encryptTo(Encoding::Binary, write);
        return;
    }
    if (form == MessageForm::Base64) {
        encryptTo(Encoding::Base64, write);
        return;
    }
    // PEM: the same 64-character lines, ending in LF, between the armour
    // that openssl, gpgsm and their kin read ("PKCS7", which openssl cms
    // -inform PEM takes as well as "CMS").
    write("-----BEGIN PKCS7-----\n");
    QByteArray lines;
    encryptTo(Encoding::Base64, [&](QByteArrayView piece) {
        lines.resize(0);
        lines.reserve(piece.size());
        for (const char character : piece) {
            if (character != '\r') {
                lines.append(character);
            }
        }
        write(lines);
    });
    write("-----END PKCS7-----\n");
}

}  // namespace commands
