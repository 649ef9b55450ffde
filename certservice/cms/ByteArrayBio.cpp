/*
 * Lets OpenSSL write into byte arrays and sinks, and read from a content reader, through custom
 * BIOs. Each kind has one BIO_METHOD for the process; its factory makes a BIO and attaches the
 * state that the callbacks cast back from BIO_get_data. An exception from a sink or reader must
 * not cross OpenSSL's C frames, so the callback stores it in the caller's exception_ptr and
 * returns -1. Base64 output also needs FinishBase64Lines after the last write.
 */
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

// OpenSSL refuses to read or write a BIO that is not marked as initialised. The state itself is
// attached later, by the factory, before the BIO is handed out.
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

// State of a Base64 BIO, owned by it and freed in DestroyLines. Either target or sink is set, and
// AppendLine chooses by target. Between successful writes pending holds 0 to 47 bytes, too few for
// a line.
struct Lines {
    QByteArray* target = nullptr;
    const Sink* sink = nullptr;
    std::exception_ptr* failure = nullptr;
    unsigned char pending[kLineBytes] = {};
    int count = 0;
    // Lines for the sink, handed over many at a time.
    QByteArray batch;
};

constexpr qsizetype kBatchBytes = 64 * 1024;

void FlushBatch(Lines& lines) {
    if (!lines.batch.isEmpty()) {
        (*lines.sink)(lines.batch);
        // Unlike clear, resize(0) keeps the memory for the next batch.
        lines.batch.resize(0);
    }
}

// Takes 1 to 48 bytes. Only the last line of a message may be shorter than 48, since a length that
// is no multiple of three puts '=' at its end.
void AppendLine(Lines& lines, const unsigned char* bytes, int length) {
    char text[64 + 1];  // EVP_EncodeBlock ends with a NUL
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text), bytes, length);
    QByteArray& target = lines.target != nullptr ? *lines.target : lines.batch;
    target.append(text, written).append("\r\n", 2);
    if (lines.sink != nullptr && lines.batch.size() >= kBatchBytes) {
        FlushBatch(lines);
    }
}

// Completes the pending line first, then encodes whole lines straight from the input and keeps the
// tail. With 10 bytes pending, a write of 100 uses 38 to fill the line, encodes 48 more and keeps
// 14. The full length is reported, since the kept bytes are already copied.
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
        // The byte array form has no place for the exception; there the -1 is the only sign of
        // failure.
        if (lines->failure != nullptr) {
            *lines->failure = std::current_exception();
        }
        return -1;
    }
    return length;
}

// Bytes still pending or batched are dropped here, so FinishBase64Lines must run before the BIO is
// freed. Null data, when the state was never attached, is harmless to delete.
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

// Call it once, on the very BIO that Base64LinesBio returned, because the data is cast unchecked.
// It runs outside OpenSSL, so an exception from the sink reaches the caller directly and not
// through failure.
void FinishBase64Lines(BIO* bio) {
    auto* lines = static_cast<Lines*>(BIO_get_data(bio));
    if (lines->count > 0) {
        AppendLine(*lines, lines->pending, lines->count);
        lines->count = 0;
    }
    if (lines->sink != nullptr) {
        FlushBatch(*lines);
    }
}

// The sink and failure are borrowed and must outlive the BIO.
BioPtr Base64LinesBio(const Sink* sink, std::exception_ptr* failure) {
    BioPtr bio = Base64LinesBio(static_cast<QByteArray*>(nullptr));
    auto* lines = static_cast<Lines*>(BIO_get_data(bio.get()));
    lines->sink = sink;
    lines->failure = failure;
    // Lines take 66 bytes with their CR LF, so a batch first reaches 65536 at 993 lines, or 65538
    // bytes. The spare room keeps that last line from forcing a larger buffer.
    lines->batch.reserve(kBatchBytes + 128);
    return bio;
}

namespace {

struct SinkTarget {
    const Sink* sink = nullptr;
    std::exception_ptr* failure = nullptr;
};

// The view covers OpenSSL's own buffer and holds only during the call; a sink that needs the bytes
// later must copy them.
int WriteSink(BIO* bio, const char* data, int length) noexcept {
    auto* target = static_cast<SinkTarget*>(BIO_get_data(bio));
    if (length <= 0) {
        return 0;
    }
    try {
        (*target->sink)(QByteArrayView(data, length));
    } catch (...) {
        *target->failure = std::current_exception();
        return -1;
    }
    return length;
}

int DestroySink(BIO* bio) {
    delete static_cast<SinkTarget*>(BIO_get_data(bio));
    BIO_set_data(bio, nullptr);
    return 1;
}

// State of a reading BIO. The view pending is the unread rest of the reader's last piece and owns
// nothing, so that piece must stay valid until the next call of Next.
struct Source {
    ContentReader* reader = nullptr;
    std::exception_ptr* failure = nullptr;
    QByteArrayView pending;
    bool ended = false;
};

// Gives at most what is left of one piece: a piece of 100 bytes read 64 at a time gives 64, then
// 36. Next is called only when the piece is used up.
int ReadSource(BIO* bio, char* data, int length) noexcept {
    auto* source = static_cast<Source*>(BIO_get_data(bio));
    // With no retry flag set, OpenSSL takes a 0 or -1 from here as final and not as a request to
    // try again.
    BIO_clear_retry_flags(bio);
    if (length <= 0) {
        return 0;
    }
    if (source->pending.isEmpty() && !source->ended) {
        try {
            source->pending = source->reader->Next();
        } catch (...) {
            *source->failure = std::current_exception();
            return -1;
        }
        // An empty piece means the end, and after it the reader is not asked again.
        source->ended = source->pending.isEmpty();
    }
    if (source->ended) {
        return 0;
    }
    const int taken = static_cast<int>(std::min<qsizetype>(length, source->pending.size()));
    std::memcpy(data, source->pending.data(), static_cast<size_t>(taken));
    source->pending = source->pending.sliced(taken);
    return taken;
}

long SourceControl(BIO* bio, int command, long, void*) {
    auto* source = static_cast<Source*>(BIO_get_data(bio));
    switch (command) {
    // True only once a read has met the empty piece; using up the last piece with data is not
    // enough.
    case BIO_CTRL_EOF: return source->ended && source->pending.isEmpty() ? 1 : 0;
    case BIO_CTRL_FLUSH: return 1;
    default: return 0;
    }
}

int DestroySource(BIO* bio) {
    delete static_cast<Source*>(BIO_get_data(bio));
    BIO_set_data(bio, nullptr);
    return 1;
}

}  // namespace

// Both pointers are borrowed and must outlive the BIO. Here failure must not be null, since
// WriteSink stores through it unchecked.
BioPtr SinkBio(const Sink* sink, std::exception_ptr* failure) {
    static BIO_METHOD* const method = [] {
        BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "output sink");
        if (made != nullptr) {
            BIO_meth_set_write(made, WriteSink);
            BIO_meth_set_ctrl(made, Control);
            BIO_meth_set_create(made, Create);
            BIO_meth_set_destroy(made, DestroySink);
        }
        return made;
    }();
    BioPtr bio(method != nullptr ? BIO_new(method) : nullptr);
    if (!bio) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível preparar a saída da mensagem."));
    }
    BIO_set_data(bio.get(), new SinkTarget{sink, failure});
    return bio;
}

// The reader and failure are borrowed under the same terms as in SinkBio; freeing the BIO deletes
// only the Source.
BioPtr ContentSourceBio(ContentReader* reader, std::exception_ptr* failure) {
    static BIO_METHOD* const method = [] {
        BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "content source");
        if (made != nullptr) {
            BIO_meth_set_read(made, ReadSource);
            BIO_meth_set_ctrl(made, SourceControl);
            BIO_meth_set_create(made, Create);
            BIO_meth_set_destroy(made, DestroySource);
        }
        return made;
    }();
    BioPtr bio(method != nullptr ? BIO_new(method) : nullptr);
    if (!bio) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível preparar a leitura do conteúdo."));
    }
    auto* source = new Source;
    source->reader = reader;
    source->failure = failure;
    BIO_set_data(bio.get(), source);
    return bio;
}

// The array is borrowed: it must outlive the BIO, and freeing the BIO leaves it and its bytes
// alone. New bytes go after those already there.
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
