/*
 * Reads and writes a certificate store kept as one flat run of bytes: two header words, then
 * elements of three words plus data, closed by an end marker. Reading walks the elements with a
 * single offset until the marker, and a bad length, encoding or leftover byte ends it with an
 * exception instead of a partial list. Writing lays out the same structure, so its result can be
 * read back with the certificates in the same order.
 */
#include "SerializedStore.h"

#include "CertServiceError.h"

#include <QtEndian>

#include <cstdint>

namespace certservice::storeio {

namespace {

constexpr quint32 kMagic = 0x54524543;  // "CERT" read as a little-endian word
constexpr quint32 kEndElement = 0;
constexpr quint32 kCertificateElement = 32;
constexpr quint32 kCrlElement = 33;
constexpr quint32 kCtlElement = 34;
constexpr quint32 kX509Encoding = 1;
constexpr qsizetype kWord = 4;
constexpr qsizetype kElementHeader = 3 * kWord;

// Reads without a bounds check: the caller must have made sure that at + 4 lies within the bytes.
// The address needs no alignment, which matters because element data may have a length that is no
// multiple of four.
quint32 WordAt(QByteArrayView bytes, qsizetype at) {
    return qFromLittleEndian<quint32>(bytes.data() + at);
}

void AppendWord(QByteArray& out, quint32 word) {
    char little[kWord];
    qToLittleEndian(word, little);
    out.append(little, kWord);
}

void AppendElement(QByteArray& out, quint32 id, const QByteArray& data) {
    AppendWord(out, id);
    AppendWord(out, kX509Encoding);
    AppendWord(out, static_cast<quint32>(data.size()));
    out.append(data);
}

[[noreturn]] void Damaged(const QString& fileName, const QString& what) {
    throw CertServiceError(ErrorKind::Damaged, QStringLiteral("O repositório serializado \"%1\" está danificado: %2.").arg(fileName, what));
}

}  // namespace

bool LooksLikeSerializedStore(QByteArrayView bytes) {
    // The size test comes first because both words are read unchecked.
    return bytes.size() >= 2 * kWord && (WordAt(bytes, 0) == 0 || WordAt(bytes, kWord) == kMagic);
}

bool HasSerializedStoreHeader(QByteArrayView bytes) {
    return bytes.size() >= 2 * kWord && WordAt(bytes, 0) == 0 && WordAt(bytes, kWord) == kMagic;
}

QList<QByteArray> ReadSerializedStore(QByteArrayView bytes, const QString& fileName) {
    if (!HasSerializedStoreHeader(bytes)) {
        Damaged(fileName, QStringLiteral("o cabeçalho não é o de um repositório serializado"));
    }
    QList<QByteArray> certificates;
    qsizetype at = 2 * kWord;
    for (;;) {
        if (bytes.size() - at < kElementHeader) {
            Damaged(fileName, QStringLiteral("termina sem o marcador de fim"));
        }
        const quint32 id = WordAt(bytes, at);
        const quint32 encoding = WordAt(bytes, at + kWord);
        const quint32 length = WordAt(bytes, at + 2 * kWord);
        at += kElementHeader;
        // The offset already stands past the marker's 12 bytes here, so comparing it with the size
        // below shows whether anything follows.
        if (id == kEndElement) {
            if (encoding != 0 || length != 0) {
                Damaged(fileName, QStringLiteral("o marcador de fim não é válido"));
            }
            if (at != bytes.size()) {
                Damaged(fileName, QStringLiteral("há dados depois do marcador de fim"));
            }
            return certificates;
        }
        // Compared in 64 bits: a length near 2^32 must not wrap around.
        if (static_cast<std::uint64_t>(length) > static_cast<std::uint64_t>(bytes.size() - at)) {
            Damaged(fileName, QStringLiteral("o elemento %1 passa do fim do arquivo").arg(id));
        }
        if (id == kCertificateElement) {
            // The low word is the certificate encoding; the high word may
            // add the PKCS #7 one.
            if ((encoding & 0xFFFF) != kX509Encoding) {
                // An encoding of 0x00010001 has the low word 1 and does not get here; 0x00010000
                // has the low word 0 and does.
                Damaged(fileName, QStringLiteral("o certificado %1 tem a codificação %2, que não é X.509")
                                      .arg(certificates.size() + 1)
                                      .arg(encoding));
            }
            certificates.append(bytes.sliced(at, length).toByteArray());
        } else if (id == kCrlElement || id == kCtlElement) {
            // Revocation lists and trust lists are not kept by these stores.
        }
        // Elements with an id not handled above, such as properties, are skipped by this step
        // alone. The length check keeps the offset within the bytes, so the subtraction at the top
        // of the loop never goes below zero.
        at += length;
    }
}

QByteArray WriteSerializedStore(const std::vector<SerializedEntry>& entries) {
    // The exact final size, so the buffer is allocated once. An empty store takes 8 + 12 = 20
    // bytes; one 1000-byte certificate with a 20-byte property takes 20 + 12 + 20 + 12 + 1000 =
    // 1064.
    qsizetype size = 2 * kWord + kElementHeader;
    for (const SerializedEntry& entry : entries) {
        size += kElementHeader + entry.der.size();
        for (const auto& property : entry.properties) {
            size += kElementHeader + property.second.size();
        }
    }
    QByteArray out;
    out.reserve(size);
    AppendWord(out, 0);
    AppendWord(out, kMagic);
    for (const SerializedEntry& entry : entries) {
        for (const auto& [propId, value] : entry.properties) {
            // A property applies to the certificate element after it, so the properties must be
            // written first.
            AppendElement(out, static_cast<quint32>(propId), value);
        }
        AppendElement(out, kCertificateElement, entry.der);
    }
    AppendWord(out, kEndElement);
    AppendWord(out, 0);
    AppendWord(out, 0);
    return out;
}

}  // namespace certservice::storeio
