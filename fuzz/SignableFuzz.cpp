/*
 * Puts one input through two separate passes over the backend chosen by its name: the first reads
 * an embedded signature and checks it, the second embeds a placeholder and reads it back. Each
 * pass has its own try block, so a service error in the first still lets the second run. A broken
 * round trip ends in abort, which those handlers cannot catch, so the fuzzer sees it as a crash.
 */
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
    // The static makes OpenSSL start once, on the first input, however many follow.
    static const bool initialised = (InitialiseOpenSsl(), true);
    (void)initialised;
    const QString name = QString::fromLatin1(fileName);
    const ContentString file =
        ContentString::FromBytes(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));

    // Verification's path.
    try {
        const auto format = FormatFor(name, file);
        const QByteArray signature = format->EmbeddedSignature(file);
        // An unsigned input ends this pass quietly.
        if (!signature.isEmpty()) {
            const CheckedSignature checked = CheckCodeSignature(signature, name);
            format->CheckSignedContent(file, checked.content);
        }
    } catch (const CertServiceError&) {
    }

    // Signing's path: a file written with a signature gives that signature
    // back (a catalog is its signature, so it has nothing to show here), and
    // a kind signed in one read writes the same bytes that way, over the
    // same content signed.
    try {
        const auto format = FormatFor(name, file);
        (void)format->EmbeddedSignature(file);
        const EncapsulatedContent content = format->ContentToSign(file);
        const QByteArray placeholder = QByteArray::fromHex("3003020101");
        const QByteArray joined = Joined(file, format->WithSignature(file, placeholder));
        const ContentString written = ContentString::FromBytes(joined);
        if (!name.endsWith(QLatin1String(".cat")) && format->EmbeddedSignature(written) != placeholder) {
            std::fputs("a signed file does not give its signature back\n", stderr);
            std::abort();
        }
        if (const auto* oneRead = dynamic_cast<const SignedInOneRead*>(format.get())) {
            QByteArray copied;
            // Starts false so that a WriteSigned that never asks for a signature fails below;
            // patchedInside starts true because a write without patches is valid.
            bool sameContent = false;
            bool patchedInside = true;
            oneRead->WriteSigned(
                file,
                [&](const EncapsulatedContent& signedContent) {
                    sameContent = signedContent.type == content.type && signedContent.der == content.der;
                    return placeholder;
                },
                [&](QByteArrayView piece) { copied.append(piece); },
                [&](qint64 offset, QByteArrayView bytes) {
                    // A patch may only overwrite bytes already appended: with 100 written, 4 bytes
                    // at offset 96 pass, at 97 they fail. One failure sticks and stops later
                    // patches.
                    patchedInside = patchedInside && offset >= 0 && offset + bytes.size() <= copied.size();
                    if (patchedInside) {
                        copied.replace(offset, bytes.size(), bytes);
                    }
                });
            if (!sameContent || !patchedInside || copied != joined) {
                std::fputs("signing in one read does not write what the copy writes\n", stderr);
                std::abort();
            }
        }
    } catch (const CertServiceError&) {
    }
    return 0;
}
