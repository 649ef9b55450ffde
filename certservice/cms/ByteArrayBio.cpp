#include "cms/ByteArrayBio.h"

#include "CertServiceError.h"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace certservice::cms {

namespace {

int Write(BIO* bio, const char* data, int length) {
    auto* target = static_cast<QByteArray*>(BIO_get_data(bio));
    if (length <= 0) {
        return 0;
    }
    target->append(data, length);
    return length;
}

long Control(BIO*, int command, long, void*) {
    // CMS flushes its output when done; nothing is buffered here.
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

int Create(BIO* bio) {
    BIO_set_init(bio, 1);
    return 1;
}

const BIO_METHOD* Method() {
    // One method for the process, made on first use.
    static BIO_METHOD* const method = [] {
        BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "QByteArray");
        if (made != nullptr) {
            BIO_meth_set_write(made, Write);
            BIO_meth_set_ctrl(made, Control);
            BIO_meth_set_create(made, Create);
        }
        return made;
    }();
    return method;
}

// 48 bytes make one line of 64 characters.
constexpr int kLineBytes = 48;

struct Lines {
    QByteArray* target = nullptr;
    unsigned char pending[kLineBytes] = {};
    int count = 0;
};

void AppendLine(Lines& lines, const unsigned char* bytes, int length) {
    char text[64 + 1];  // EVP_EncodeBlock ends with a NUL
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text), bytes, length);
    lines.target->append(text, written).append("\r\n", 2);
}

int WriteLines(BIO* bio, const char* data, int length) noexcept {
    auto* lines = static_cast<Lines*>(BIO_get_data(bio));
    if (length <= 0) {
        return 0;
    }
    // Running out of memory fails the write, and with it the message,
    // rather than throwing through OpenSSL.
    try {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    int left = length;
    if (lines->count > 0) {
        const int taken = std::min(left, kLineBytes - lines->count);
        std::memcpy(lines->pending + lines->count, bytes, static_cast<size_t>(taken));
        lines->count += taken;
        bytes += taken;
        left -= taken;
        if (lines->count < kLineBytes) {
            return length;
        }
        AppendLine(*lines, lines->pending, kLineBytes);
        lines->count = 0;
    }
    for (; left >= kLineBytes; bytes += kLineBytes, left -= kLineBytes) {
        AppendLine(*lines, bytes, kLineBytes);
    }
    std::memcpy(lines->pending, bytes, static_cast<size_t>(left));
    lines->count = left;
    } catch (...) {
        return -1;
    }
    return length;
}

int DestroyLines(BIO* bio) {
    delete static_cast<Lines*>(BIO_get_data(bio));
    BIO_set_data(bio, nullptr);
    return 1;
}

const BIO_METHOD* LinesMethod() {
    static BIO_METHOD* const method = [] {
        BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "Base64 lines");
        if (made != nullptr) {
            BIO_meth_set_write(made, WriteLines);
            // A flush is not the end: the last line waits for FinishBase64Lines.
            BIO_meth_set_ctrl(made, Control);
            BIO_meth_set_create(made, Create);
            BIO_meth_set_destroy(made, DestroyLines);
        }
        return made;
    }();
    return method;
}

}  // namespace

BioPtr Base64LinesBio(QByteArray* target) {
    const BIO_METHOD* method = LinesMethod();
    BioPtr bio(method != nullptr ? BIO_new(method) : nullptr);
    if (!bio) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível preparar a saída da mensagem."));
    }
    auto* lines = new Lines;
    lines->target = target;
    BIO_set_data(bio.get(), lines);
    return bio;
}

void FinishBase64Lines(BIO* bio) {
    auto* lines = static_cast<Lines*>(BIO_get_data(bio));
    if (lines->count > 0) {
        AppendLine(*lines, lines->pending, lines->count);
        lines->count = 0;
    }
}

BioPtr AppendingBio(QByteArray* target) {
    const BIO_METHOD* method = Method();
    BioPtr bio(method != nullptr ? BIO_new(method) : nullptr);
    if (!bio) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível preparar a saída da decifração."));
    }
    BIO_set_data(bio.get(), target);
    return bio;
}

}  // namespace certservice::cms
