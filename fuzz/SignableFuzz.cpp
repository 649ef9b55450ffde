#include "SignableFuzz.h"

#include "CertServiceError.h"
#include "ServiceEnvironment.h"
#include "authenticode/CodeFileReads.h"
#include "authenticode/CodeSignature.h"
#include "authenticode/FormatTable.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>

using namespace certservice;
using namespace certservice::authenticode;

int FuzzSignable(const char* fileName, const uint8_t* data, size_t size) {
    static const bool initialised = (InitialiseOpenSsl(), true);
    (void)initialised;
    const QString name = QString::fromLatin1(fileName);
    const ContentString file =
        ContentString::FromBytes(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));

    // Verification's path.
    try {
        const auto format = FormatFor(name, file);
        const QByteArray signature = format->EmbeddedSignature(file);
        if (!signature.isEmpty()) {
            const CheckedSignature checked = CheckCodeSignature(signature, name);
            format->CheckSignedContent(file, checked.content);
        }
    } catch (const CertServiceError&) {
    }

    // Signing's path: a file written with a signature gives that signature
    // back (a catalog is its signature, so it has nothing to show here).
    try {
        const auto format = FormatFor(name, file);
        (void)format->EmbeddedSignature(file);
        (void)format->ContentToSign(file);
        const QByteArray placeholder = QByteArray::fromHex("3003020101");
        const ContentString written = ContentString::FromBytes(Joined(file, format->WithSignature(file, placeholder)));
        if (!name.endsWith(QLatin1String(".cat")) && format->EmbeddedSignature(written) != placeholder) {
            std::fputs("a signed file does not give its signature back\n", stderr);
            std::abort();
        }
    } catch (const CertServiceError&) {
    }
    return 0;
}
