#include "EmbeddedDocument.h"

#include "CertServiceError.h"

#include <array>

namespace certservice {

namespace {

// One DER header: where it starts, how long it is and how long the value
// after it is.
struct Header {
    qsizetype start = 0;
    unsigned char tag = 0;
    qsizetype headerLength = 0;
    qint64 valueLength = 0;
    qsizetype ValueStart() const { return start + headerLength; }
};

// The headers from the ContentInfo down to the embedded document's OCTET
// STRING, outermost first.
using Path = std::array<Header, 6>;

// The header at position, if it is a low-tag, definite-length one that fits
// in bytes.
std::optional<Header> HeaderAt(const QByteArray& bytes, qsizetype position) {
    if (position + 2 > bytes.size()) {
        return std::nullopt;
    }
    Header header;
    header.start = position;
    header.tag = static_cast<unsigned char>(bytes[position]);
    if ((header.tag & 0x1F) == 0x1F) {
        return std::nullopt;
    }
    const auto first = static_cast<unsigned char>(bytes[position + 1]);
    if (first < 0x80) {
        header.headerLength = 2;
        header.valueLength = first;
        return header;
    }
    const int count = first & 0x7F;
    if (count == 0 || count > 8 || position + 2 + count > bytes.size()) {
        return std::nullopt;  // indefinite, or longer than any file
    }
    quint64 length = 0;
    for (int i = 0; i < count; ++i) {
        length = (length << 8) | static_cast<unsigned char>(bytes[position + 2 + i]);
    }
    if (length > quint64{1} << 62) {
        return std::nullopt;
    }
    header.headerLength = 2 + count;
    header.valueLength = static_cast<qint64>(length);
    return header;
}

QByteArray EncodedLength(qint64 length) {
    if (length < 0x80) {
        return QByteArray(1, static_cast<char>(length));
    }
    QByteArray bytes;
    for (quint64 left = static_cast<quint64>(length); left != 0; left >>= 8) {
        bytes.prepend(static_cast<char>(left & 0xFF));
    }
    bytes.prepend(static_cast<char>(0x80 | bytes.size()));
    return bytes;
}

// ContentInfo { contentType, [0] SignedData { version, digestAlgorithms,
// encapContentInfo { eContentType, [0] OCTET STRING } ... } }: the path
// down to the document, or nullopt when the bytes are not laid out so.
std::optional<Path> FindPath(const QByteArray& bytes) {
    static const QByteArray kSignedData = QByteArray::fromHex("06092a864886f70d010702");
    static const unsigned char kTags[] = {0x30, 0xA0, 0x30, 0x30, 0xA0, 0x04};
    Path path;
    qsizetype position = 0;
    for (std::size_t level = 0; level < path.size(); ++level) {
        const std::optional<Header> header = HeaderAt(bytes, position);
        if (!header || header->tag != kTags[level]) {
            return std::nullopt;
        }
        // Within what encloses it: a detached message has no [0] in its
        // encapContentInfo, and the certificates' [0] follows it instead.
        if (level > 0 && header->start >= path[level - 1].ValueStart() + path[level - 1].valueLength) {
            return std::nullopt;
        }
        path[level] = *header;
        position = header->ValueStart();
        // The fields before the next header on the way down.
        int skipped = level == 0 ? 1 : level == 2 ? 2 : level == 3 ? 1 : 0;
        if (level == 0 && bytes.mid(position, kSignedData.size()) != kSignedData) {
            return std::nullopt;
        }
        for (; skipped > 0; --skipped) {
            const std::optional<Header> field = HeaderAt(bytes, position);
            if (!field) {
                return std::nullopt;
            }
            position = field->ValueStart() + static_cast<qsizetype>(field->valueLength);
        }
    }
    return path;
}

// The bytes up to the document's value with every header on the path
// re-encoded for a document of newLength bytes in place of one of oldLength.
QByteArray RewrittenPrefix(const QByteArray& bytes, const Path& path, qint64 oldLength, qint64 newLength) {
    std::array<qint64, 6> lengths{};
    qint64 growth = newLength - oldLength;
    for (std::size_t level = path.size(); level-- > 0;) {
        lengths[level] = path[level].valueLength + growth;
        growth += EncodedLength(lengths[level]).size() + 1 - path[level].headerLength;
    }
    QByteArray prefix;
    qsizetype cursor = 0;
    for (std::size_t level = 0; level < path.size(); ++level) {
        prefix.append(bytes.mid(cursor, path[level].start - cursor));
        prefix.append(static_cast<char>(path[level].tag)).append(EncodedLength(lengths[level]));
        cursor = path[level].ValueStart();
    }
    return prefix;
}

[[noreturn]] void FailDamaged(const QString& detail) {
    throw CertServiceError(ErrorKind::Damaged, QStringLiteral("A mensagem assinada está danificada."), detail);
}

}  // namespace

ContentString WithEmbeddedDocument(const QByteArray& der, const ContentString& document) {
    const std::optional<Path> path = FindPath(der);
    if (!path || path->back().valueLength != 0) {
        throw CertServiceError(ErrorKind::Internal, QStringLiteral("Não foi possível codificar a mensagem assinada."));
    }
    const qsizetype documentStart = path->back().ValueStart();
    return ContentString::Joined({ContentString::FromBytes(RewrittenPrefix(der, *path, 0, document.Size())), document,
                                  ContentString::FromBytes(der.sliced(documentStart))});
}

std::optional<SplitMessage> SplitEmbeddedDocument(const ContentString& message) {
    // The fields before the document are a few short headers and
    // algorithm names.
    constexpr qint64 kLongestPrefix = 64 * 1024;
    const QByteArray head = message.Slice(0, std::min(message.Size(), kLongestPrefix)).Bytes();
    const std::optional<Path> path = FindPath(head);
    if (!path) {
        return std::nullopt;
    }
    const qint64 documentStart = path->back().ValueStart();
    const qint64 documentLength = path->back().valueLength;
    const qint64 messageEnd = path->front().ValueStart() + path->front().valueLength;
    // Each header must hold what it encloses.
    for (std::size_t level = 1; level < path->size(); ++level) {
        const Header& outer = (*path)[level - 1];
        const Header& inner = (*path)[level];
        if (inner.ValueStart() + inner.valueLength > outer.ValueStart() + outer.valueLength) {
            FailDamaged(QStringLiteral("um campo da mensagem passa do fim do que o contém"));
        }
    }
    if (messageEnd > message.Size()) {
        FailDamaged(QStringLiteral("a mensagem diz ter %1 bytes, e o arquivo tem %2")
                        .arg(messageEnd).arg(message.Size()));
    }
    if (messageEnd < message.Size()) {
        FailDamaged(QStringLiteral("há bytes depois do fim da mensagem"));
    }
    const qint64 documentEnd = documentStart + documentLength;
    SplitMessage split;
    split.withEmptyDocument = RewrittenPrefix(head, *path, documentLength, 0) +
                              message.Slice(documentEnd, messageEnd - documentEnd).Bytes();
    split.document = message.Slice(documentStart, documentLength);
    return split;
}

}  // namespace certservice
