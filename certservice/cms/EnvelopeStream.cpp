#include "cms/EnvelopeStream.h"

#include "CertService.h"
#include "CertServiceError.h"
#include "cms/Base64Stream.h"
#include "cms/ShortKeyCipher.h"

#include <openssl/cmserr.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>

namespace certservice::cms {

namespace {

// What may follow the content (end-of-contents octets, unprotected
// attributes) is read in small pieces, and more than this much of it is
// not a message of ours.
constexpr qsizetype kTailChunk = 4096;
constexpr qsizetype kLongestTail = 64 * 1024;

const QString kNotBase64 = QStringLiteral("O arquivo não é uma mensagem criptografada: o texto não é Base64.");

// A layout this reader does not follow: the whole message is read instead.
struct NotStreamable {};

// The message's bytes in order: its own, or those its Base64 text decodes
// to (PEM armour lines skipped).
class MessageBytes {
public:
    explicit MessageBytes(const ContentString& message) : reader_(message) {}

    // Up to length bytes; fewer only at the end.
    qsizetype Read(char* out, qsizetype length) {
        // One call can span several chunks: asked for 10 bytes with 4 left, it copies 4, refills
        // and copies 6 more.
        qsizetype given = 0;
        while (given < length) {
            if (Left() == 0 && !Refill()) {
                break;
            }
            const qsizetype taken = std::min(length - given, Left());
            std::memcpy(out + given, view_.data() + used_, static_cast<size_t>(taken));
            used_ += taken;
            given += taken;
        }
        position_ += given;
        return given;
    }
    QByteArray ReadExactly(qint64 length) {
        // Caps a field at 16 MiB, so that a length stated by the message cannot cause a huge
        // allocation before the bytes behind it have been seen.
        if (length < 0 || length > (qint64{1} << 24)) {
            throw NotStreamable{};  // not a field this reader holds
        }
        QByteArray bytes(static_cast<qsizetype>(length), Qt::Uninitialized);
        if (Read(bytes.data(), bytes.size()) != bytes.size()) {
            Truncated();
        }
        return bytes;
    }
    // Counts decoded bytes handed out, not Base64 characters. NextPiece takes the difference of
    // two positions as the size of a header.
    qint64 Position() const { return position_; }
    bool AtEnd() {
        return Left() == 0 && !Refill();
    }
    [[noreturn]] static void Truncated() {
        throw CertServiceError(ErrorKind::Damaged, kDamagedMessage, QStringLiteral("a mensagem acaba antes do fim"));
    }

private:
    qsizetype Left() const { return view_.size() - used_; }

    // Called with nothing left: the next decoded bytes replace the used ones.
    bool Refill() {
        // view_ may point into pending_, so both are emptied together. resize(0), unlike clear(),
        // keeps the buffer's capacity for the next chunk.
        pending_.resize(0);
        view_ = {};
        used_ = 0;
        for (;;) {
            const QByteArrayView chunk = reader_.Next();
            if (chunk.isEmpty()) {
                // Both Read and AtEnd can arrive here again after the end; finished_ is set first,
                // so Finish runs only once even if it throws.
                if (text_ && !finished_) {
                    finished_ = true;
                    base64_.Finish(kDamagedMessage);
                }
                return false;
            }
            // The first byte settles the kind for all later chunks. Base64 text of a SEQUENCE
            // begins with M, since 0x30 >> 2 is 12, and PEM begins with a hyphen.
            if (!kindKnown_) {
                kindKnown_ = true;
                // DER starts with a SEQUENCE tag, which is no Base64 character.
                text_ = static_cast<unsigned char>(chunk.front()) != 0x30;
            }
            if (!text_) {
                // The reader's own buffer, valid until its next chunk.
                view_ = chunk;
                return true;
            }
            base64_.Decode(chunk, pending_, kNotBase64);
            // A chunk can decode to no bytes at all; the loop then takes the next one, so that
            // true always means at least one byte is ready.
            if (!pending_.isEmpty()) {
                view_ = pending_;
                return true;
            }
        }
    }

    ContentReader reader_;
    // The bytes not yet given: the decoded ones of the last chunk of text,
    // or the last chunk of a DER message itself.
    QByteArray pending_;
    // Points into the reader's buffer or into pending_, so it is valid only until the next Refill.
    QByteArrayView view_;
    qsizetype used_ = 0;
    qint64 position_ = 0;
    bool kindKnown_ = false;
    bool text_ = false;
    bool finished_ = false;
    Base64Stream base64_;
};

// The tag and length in front of a value. length stays 0 when indefinite is set, and bytes lets
// ReadField return a field exactly as it came, even if its length was written in more bytes than
// needed.
struct Header {
    unsigned char tag = 0;
    bool indefinite = false;
    qint64 length = 0;
    QByteArray bytes;  // as read
};

// Leaves in at the first byte of the value. A length byte below 0x80 is the length itself and 0x80
// means indefinite; otherwise its low seven bits count the length bytes that follow, so 82 01 0A
// gives count 2 and length 266.
Header ReadHeader(MessageBytes& in) {
    Header header;
    char first[2];
    if (in.Read(first, 2) != 2) {
        MessageBytes::Truncated();
    }
    header.bytes.append(first, 2);
    header.tag = static_cast<unsigned char>(first[0]);
    // Five set bits announce a tag number continued in further bytes, which none of the expected
    // fields has.
    if ((header.tag & 0x1F) == 0x1F) {
        throw NotStreamable{};
    }
    const auto lengthByte = static_cast<unsigned char>(first[1]);
    if (lengthByte < 0x80) {
        header.length = lengthByte;
    } else if (lengthByte == 0x80) {
        header.indefinite = true;
    } else {
        const int count = lengthByte & 0x7F;
        if (count > 8) {
            throw CertServiceError(ErrorKind::Damaged, kDamagedMessage);
        }
        const QByteArray lengthBytes = in.ReadExactly(count);
        header.bytes.append(lengthBytes);
        quint64 length = 0;
        for (const char byte : lengthBytes) {
            length = (length << 8) | static_cast<unsigned char>(byte);
        }
        // The bound keeps the cast below from turning negative and leaves room for the sums in
        // NextPiece.
        if (length > quint64{1} << 62) {
            throw CertServiceError(ErrorKind::Damaged, kDamagedMessage);
        }
        header.length = static_cast<qint64>(length);
    }
    return header;
}

// A wrong tag counts as an unfamiliar layout rather than as damage, so the reader that holds the
// message whole still gets its turn.
Header Expect(MessageBytes& in, unsigned char tag) {
    Header header = ReadHeader(in);
    if (header.tag != tag) {
        throw NotStreamable{};
    }
    return header;
}

// A whole small field, definite in length.
QByteArray ReadField(MessageBytes& in, const Header& header) {
    // Without a length, the end of the field could only be found by parsing everything inside it.
    if (header.indefinite) {
        throw NotStreamable{};
    }
    return header.bytes + in.ReadExactly(header.length);
}

// Writes the shortest definite length: a value of 100 bytes gets the single length byte 64 (hex),
// one of 300 bytes gets 82 01 2C.
QByteArray Tlv(unsigned char tag, const QByteArray& value) {
    QByteArray bytes(1, static_cast<char>(tag));
    const qint64 length = value.size();
    if (length < 0x80) {
        bytes.append(static_cast<char>(length));
    } else {
        QByteArray lengthBytes;
        for (quint64 left = static_cast<quint64>(length); left != 0; left >>= 8) {
            lengthBytes.prepend(static_cast<char>(left & 0xFF));
        }
        bytes.append(static_cast<char>(0x80 | lengthBytes.size())).append(lengthBytes);
    }
    return bytes + value;
}

// The encrypted content as a BIO: the value of a primitive [0], or the
// values of the OCTET STRINGs inside a constructed one, in order.
struct EncryptedContent {
    // Borrowed, like failure: both must outlive the BIO, which itself holds only a pointer to this
    // struct.
    MessageBytes* in = nullptr;
    std::exception_ptr* failure = nullptr;
    bool constructed = false;
    bool indefinite = false;
    qint64 left = 0;        // of the current piece
    qint64 outerLeft = 0;   // of a definite constructed [0]
    // Never cleared once set, so reads after the end return 0 without touching in, where the tail
    // of the message comes next.
    bool ended = false;
};

// The next piece of a constructed content; false at its end.
bool NextPiece(EncryptedContent& content) {
    if (!content.indefinite && content.outerLeft == 0) {
        return false;
    }
    const qint64 before = content.in->Position();
    const Header piece = ReadHeader(*content.in);
    // A zero tag with a zero length closes an indefinite container. In a definite one it falls
    // through to the next check and counts as damage.
    if (content.indefinite && piece.tag == 0 && piece.length == 0 && !piece.indefinite) {
        return false;  // end of contents
    }
    if (piece.tag != 0x04 || piece.indefinite) {
        throw CertServiceError(ErrorKind::Damaged, kDamagedMessage);
    }
    content.left = piece.length;
    if (!content.indefinite) {
        // The piece's header counts against the container too: with 1000 bytes left, a piece
        // headed 04 82 01 F4 takes 4 + 500 and leaves 496. The check comes before the piece is
        // read, so none of an overlong piece is handed out.
        content.outerLeft -= content.in->Position() - before + piece.length;
        if (content.outerLeft < 0) {
            throw CertServiceError(ErrorKind::Damaged, kDamagedMessage);
        }
    }
    return true;
}

// Called from OpenSSL's C code, hence noexcept and the catch of everything. 0 means the end of the
// content, -1 a failure whose exception waits in failure.
int ReadContent(BIO* bio, char* data, int length) noexcept {
    auto* content = static_cast<EncryptedContent*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    try {
        // A loop, because a piece may be empty: 04 00 leaves left at 0 and the next header is
        // needed. Primitive content has a single piece, so there left at 0 is the end.
        while (!content->ended && content->left == 0) {
            if (!content->constructed || !NextPiece(*content)) {
                content->ended = true;
            }
        }
        if (content->ended || length <= 0) {
            return 0;
        }
        // A read stops at the end of the current piece; a BIO may return less than asked for, and
        // the next call opens the next piece.
        const qsizetype wanted = static_cast<qsizetype>(std::min<qint64>(length, content->left));
        const qsizetype got = content->in->Read(data, wanted);
        if (got != wanted) {
            MessageBytes::Truncated();
        }
        content->left -= got;
        return static_cast<int>(got);
    } catch (...) {
        *content->failure = std::current_exception();
        return -1;
    }
}

// The end is reported only once ReadContent has met it. Flush succeeds because nothing is buffered
// here, and other commands get 0.
long ContentControl(BIO* bio, int command, long, void*) {
    auto* content = static_cast<EncryptedContent*>(BIO_get_data(bio));
    return command == BIO_CTRL_EOF ? (content->ended ? 1 : 0) : command == BIO_CTRL_FLUSH ? 1 : 0;
}

int CreateContent(BIO* bio) {
    // BIO_read refuses a BIO that is not marked as initialised.
    BIO_set_init(bio, 1);
    return 1;
}

BioPtr EncryptedContentBio(EncryptedContent* content) {
    // Made on first use and kept for the life of the process: BIO type numbers come from a small
    // range that one method per message would use up.
    static BIO_METHOD* const method = [] {
        BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "encrypted content");
        if (made != nullptr) {
            BIO_meth_set_read(made, ReadContent);
            BIO_meth_set_ctrl(made, ContentControl);
            BIO_meth_set_create(made, CreateContent);
        }
        return made;
    }();
    BioPtr bio(method != nullptr ? BIO_new(method) : nullptr);
    if (!bio) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível ler a mensagem criptografada."));
    }
    BIO_set_data(bio.get(), content);
    return bio;
}

// Peeks at the newest queued error and leaves it there. OpenOnce clears the queue before
// CMS_decrypt, so an older error cannot be taken for this one.
bool ParametersRefused() {
    const unsigned long code = ERR_peek_last_error();
    return ERR_GET_LIB(code) == ERR_LIB_CMS && ERR_GET_REASON(code) == CMS_R_CIPHER_PARAMETER_INITIALISATION_ERROR;
}

const QByteArray kEnvelopedData = QByteArray::fromHex("06092a864886f70d010703");
const QByteArray kAuthEnvelopedData = QByteArray::fromHex("060b2a864886f70d0109100117");

// NotStreamable calls for the other reader, ParametersRefused for a second try in another library
// context.
enum class Outcome { Opened, NotStreamable, ParametersRefused };

// The fields of an EnvelopedData or AuthEnvelopedData up to its encrypted
// content, read from in, which is left at the content's first byte.
struct Fields {
    bool authenticated = false;  // AuthEnvelopedData
    QByteArray before;           // of the message, up to its EncryptedContentInfo
    QByteArray content;          // of its EncryptedContentInfo, without the content
    Header infoHeader;           // of the EncryptedContentInfo
    Header contentHeader;        // of the encrypted content
    unsigned char firstRecipient = 0;  // its tag: ktri a SEQUENCE, kari [1], pwri [3]
};

Fields ReadFields(MessageBytes& in, const QString& notEnvelope) {
    Fields fields;
    Expect(in, 0x30);
    const QByteArray type = ReadField(in, Expect(in, 0x06));
    if (type != kEnvelopedData && type != kAuthEnvelopedData) {
        throw CertServiceError(ErrorKind::Input, notEnvelope);
    }
    fields.authenticated = type == kAuthEnvelopedData;
    Expect(in, 0xA0);
    Expect(in, 0x30);
    fields.before += ReadField(in, Expect(in, 0x02));  // version
    Header next = ReadHeader(in);
    if (next.tag == 0xA0) {  // originatorInfo
        fields.before += ReadField(in, next);
        next = ReadHeader(in);
    }
    if (next.tag != 0x31) {
        throw NotStreamable{};
    }
    const QByteArray recipients = ReadField(in, next);
    if (recipients.size() > next.bytes.size()) {
        fields.firstRecipient = static_cast<unsigned char>(recipients.at(next.bytes.size()));
    }
    fields.before += recipients;
    fields.infoHeader = Expect(in, 0x30);
    fields.content += ReadField(in, Expect(in, 0x06));  // contentType
    fields.content += ReadField(in, Expect(in, 0x30));  // contentEncryptionAlgorithm
    fields.contentHeader = ReadHeader(in);
    if (fields.contentHeader.tag != 0x80 && fields.contentHeader.tag != 0xA0) {
        throw NotStreamable{};
    }
    return fields;
}

// The encrypted content at in, read as a BIO.
void StartContent(EncryptedContent& content, MessageBytes& in, const Header& header, std::exception_ptr* failure) {
    content.in = &in;
    content.failure = failure;
    content.constructed = header.tag == 0xA0;
    content.indefinite = header.indefinite;
    if (content.constructed) {
        content.outerLeft = header.length;
    } else {
        content.left = header.length;
    }
}

// What follows the content of an AuthEnvelopedData and comes before the
// decryption in CMS_decrypt: its authenticated attributes and its tag. A
// first pass over the message skips the content to read them.
QByteArray AuthenticationFields(const ContentString& message, const QString& notEnvelope) {
    MessageBytes in(message);
    const Fields fields = ReadFields(in, notEnvelope);
    std::exception_ptr failure;
    EncryptedContent content;
    StartContent(content, in, fields.contentHeader, &failure);
    const BioPtr bio = EncryptedContentBio(&content);
    char skipped[kTailChunk];
    int read = 0;
    while ((read = BIO_read(bio.get(), skipped, sizeof skipped)) > 0) {
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (read < 0) {
        throw CertServiceError(ErrorKind::Damaged, kDamagedMessage);
    }
    if (fields.infoHeader.indefinite) {
        const Header end = ReadHeader(in);
        if (end.tag != 0 || end.length != 0) {
            throw CertServiceError(ErrorKind::Damaged, kDamagedMessage);
        }
    }
    QByteArray after;
    Header next = ReadHeader(in);
    if (next.tag == 0xA1) {  // authAttrs
        after += ReadField(in, next);
        next = ReadHeader(in);
    }
    if (next.tag != 0x04) {
        throw CertServiceError(ErrorKind::Damaged, kDamagedMessage);
    }
    return after + ReadField(in, next);  // mac
}

Outcome OpenOnce(const ContentString& message, const QString& notEnvelope, const OpenContentKey& openContentKey,
                 const Sink& write, OSSL_LIB_CTX* context) {
    MessageBytes in(message);
    Fields read;
    QByteArray after;  // of an AuthEnvelopedData: what follows its content
    try {
        read = ReadFields(in, notEnvelope);
        if (read.authenticated) {
            after = AuthenticationFields(message, notEnvelope);
        }
    } catch (const NotStreamable&) {
        return Outcome::NotStreamable;
    }
    const QByteArray& fields = read.before;
    const QByteArray& contentFields = read.content;
    const QByteArray& type = read.authenticated ? kAuthEnvelopedData : kEnvelopedData;
    // The message without its encrypted content, which CMS_decrypt then
    // reads as if it were detached (the tag of an AuthEnvelopedData in
    // place, checked at the content's end).
    const QByteArray der = Tlv(0x30, type + Tlv(0xA0, Tlv(0x30, fields + Tlv(0x30, contentFields) + after)));
    CMS_ContentInfo* made = CMS_ContentInfo_new_ex(context, nullptr);
    if (made == nullptr) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível ler a mensagem criptografada."));
    }
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.constData());
    const CmsContentInfoPtr envelope(d2i_CMS_ContentInfo(&made, &cursor, static_cast<long>(der.size())));
    if (!envelope) {
        DrainOpenSslErrors();
        throw CertServiceError(ErrorKind::Damaged, kDamagedMessage);
    }
    openContentKey(envelope.get());

    std::exception_ptr failure;
    EncryptedContent content;
    StartContent(content, in, read.contentHeader, &failure);
    const BioPtr input = EncryptedContentBio(&content);
    bool wrote = false;
    const Sink counted = [&](QByteArrayView piece) {
        wrote = wrote || !piece.isEmpty();
        write(piece);
    };
    const BioPtr output = SinkBio(&counted, &failure);
    ERR_clear_error();
    const bool decrypted = CMS_decrypt(envelope.get(), nullptr, nullptr, input.get(), output.get(), CMS_BINARY) == 1;
    if (failure) {
        DrainOpenSslErrors();
        std::rethrow_exception(failure);
    }
    if (!decrypted) {
        if (context == nullptr && !wrote && ParametersRefused()) {
            DrainOpenSslErrors();
            return Outcome::ParametersRefused;
        }
        ThrowOpenSslError(ErrorKind::Damaged, kDamagedMessage);
    }
    // What follows the content: the end-of-contents of the containers left
    // open, or unprotected attributes; nothing of any size.
    char tail[kTailChunk];
    qsizetype tailLength = 0;
    while (!in.AtEnd()) {
        tailLength += in.Read(tail, sizeof tail);
        if (tailLength > kLongestTail) {
            throw CertServiceError(ErrorKind::Damaged, kDamagedMessage, QStringLiteral("bytes after the message"));
        }
    }
    return Outcome::Opened;
}

}  // namespace

EncryptedFor KindOfEncryptedMessage(const ContentString& message) {
    if (message.IsEmpty()) {
        return EncryptedFor::None;
    }
    try {
        MessageBytes in(message);
        switch (ReadFields(in, QString()).firstRecipient) {
        case 0x30:
        case 0xA1: return EncryptedFor::Certificate;
        case 0xA3: return EncryptedFor::Password;
        default: return EncryptedFor::None;
        }
    } catch (const NotStreamable&) {
        return EncryptedFor::None;
    } catch (const CertServiceError&) {
        return EncryptedFor::None;
    }
}

// A second try starts again from the beginning of the message with a new MessageBytes and a newly
// parsed envelope. openContentKey can therefore be called twice and must not depend on being
// called once.
bool OpenEnvelopeStreamed(const ContentString& message, const QString& notEnvelope,
                          const OpenContentKey& openContentKey, const Sink& write) {
    if (message.IsEmpty()) {
        return false;
    }
    switch (OpenOnce(message, notEnvelope, openContentKey, write, nullptr)) {
    case Outcome::Opened: return true;
    case Outcome::NotStreamable: return false;
    case Outcome::ParametersRefused: break;
    }
    // RC2 with 56 effective bits: only the short-key context reads it.
    return OpenOnce(message, notEnvelope, openContentKey, write, ShortKeyLibraryContext()) == Outcome::Opened;
}

}  // namespace certservice::cms
