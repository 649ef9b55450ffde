/*
 * Keeps content as bytes in memory, as a range of an open file, or as parts one after another, and
 * lets ContentReader hand out all three chunk by chunk. ForEachChunk runs on that reader, and so
 * does Bytes for streamed content, so a file read to its end is also checked for changes. Slices
 * of a file share one LockedFileContent, and with it the descriptor, the lock and the size and
 * time known at opening. An observer set for the thread hears of progress between file chunks.
 */
#include "ContentString.h"

#include "CertServiceError.h"
#include "SystemError.h"

#include <algorithm>
#include <cerrno>
#include <mutex>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace certservice {

// The open file behind a file-backed content: read with pread, so every
// reader has its own position, and compared at the end of each read with
// what it was when opened.
class LockedFileContent {
public:
    // Takes over the descriptor, which the destructor closes, and records the modification time
    // that CheckUnchanged compares with later.
    LockedFileContent(int descriptor, QString fileName, qint64 size)
        : descriptor_(descriptor), fileName_(std::move(fileName)), size_(size) {
        struct stat status {};
        if (::fstat(descriptor_, &status) == 0) {
            modified_ = status.st_mtim;
        }
    }
    ~LockedFileContent() { ::close(descriptor_); }
    LockedFileContent(const LockedFileContent&) = delete;
    LockedFileContent& operator=(const LockedFileContent&) = delete;

    const QString& FileName() const { return fileName_; }
    qint64 Size() const { return size_; }
    // Gives up the lock but keeps the descriptor open, so reading can go on and CheckUnchanged
    // still compares the file. Contents that share this object lose the lock together.
    void Unlock() const { (void)::flock(descriptor_, LOCK_UN); }

    // Fills length bytes at offset; a file that ends sooner has been
    // shortened.
    void ReadAt(char* buffer, qsizetype length, qint64 offset) const {
        qsizetype filled = 0;
        while (filled < length) {
            // pread may return less than asked for, so the loop goes on behind what it got: with
            // 50 bytes wanted at offset 100 and 30 returned, the next call asks for 20 at 130.
            const ssize_t got = ::pread(descriptor_, buffer + filled, static_cast<size_t>(length - filled),
                                        static_cast<off_t>(offset + filled));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                FailToRead(errno);
            }
            if (got == 0) {
                FailChanged();
            }
            filled += got;
        }
    }

    // Once every byte is read: nothing past the end, the same size and the
    // same modification time as when opened.
    void CheckUnchanged() const {
        char more = 0;
        ssize_t got = 0;
        do {
            // Asks for one byte at the opening size: 0 is the expected end, and a byte means that
            // the file has grown.
            got = ::pread(descriptor_, &more, 1, static_cast<off_t>(size_));
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            FailToRead(errno);
        }
        struct stat status {};
        if (::fstat(descriptor_, &status) != 0) {
            FailToRead(errno);
        }
        if (got > 0 || status.st_size != size_ || status.st_mtim.tv_sec != modified_.tv_sec ||
            status.st_mtim.tv_nsec != modified_.tv_nsec) {
            FailChanged();
        }
    }

private:
    [[noreturn]] void FailToRead(int error) const {
        throw CertServiceError(ErrorKind::Input,
            QStringLiteral("Não foi possível ler o arquivo \"%1\": %2.").arg(fileName_, SystemErrorPhrase(error)),
            SystemErrorDetail("read", error));
    }
    [[noreturn]] void FailChanged() const {
        throw CertServiceError(ErrorKind::Input,
            QStringLiteral("O arquivo \"%1\" foi alterado por outro programa enquanto era lido; nada foi gravado.")
                .arg(fileName_));
    }

    const int descriptor_;
    const QString fileName_;
    const qint64 size_;
    struct timespec modified_ {};
};

// What a streamed content is: a range of an open file, or parts one after
// another; and its bytes in one buffer, once some caller has asked for them.
struct StreamedContent {
    // When null, the content is made of parts. length is the total in both cases, while offset
    // counts only with a file.
    std::shared_ptr<LockedFileContent> file;
    qint64 offset = 0;
    qint64 length = 0;
    std::vector<ContentString> parts;

    // Guards wholeRead and whole, so that simultaneous callers of Bytes read the content once.
    std::mutex mutex;
    bool wholeRead = false;
    QByteArray whole;
};

namespace {

// Each thread has its own observer, so work moved to another thread needs a ChunkObserverScope
// there.
thread_local ChunkObserver chunkObserver;

// A memory content goes out in slices no longer than an int counts, which
// is what most OpenSSL calls take.
constexpr qsizetype kLargestMemoryChunk = qsizetype{1} << 30;

}  // namespace

ContentString ContentString::FromLockedFile(int descriptor, const QString& fileName, qint64 size) {
    ContentString content;
    content.streamed_ = std::make_shared<StreamedContent>();
    content.streamed_->file = std::make_shared<LockedFileContent>(descriptor, fileName, size);
    content.streamed_->length = size;
    return content;
}

ContentString ContentString::Joined(std::vector<ContentString> parts) {
    ContentString content;
    content.streamed_ = std::make_shared<StreamedContent>();
    for (const ContentString& part : parts) {
        content.streamed_->length += part.Size();
    }
    content.streamed_->parts = std::move(parts);
    return content;
}

ContentString ContentString::Slice(qint64 offset, qint64 length) const {
    if (offset < 0 || length < 0 || offset + length > Size()) {
        throw CertServiceError(ErrorKind::Internal, QStringLiteral("Trecho fora do conteúdo."));
    }
    if (!streamed_) {
        return FromBytes(bytes_.sliced(static_cast<qsizetype>(offset), static_cast<qsizetype>(length)));
    }
    if (!streamed_->file) {
        // Parts are sliced only whole; a range within them is read out.
        return FromBytes(Bytes().sliced(static_cast<qsizetype>(offset), static_cast<qsizetype>(length)));
    }
    ContentString slice;
    slice.streamed_ = std::make_shared<StreamedContent>();
    slice.streamed_->file = streamed_->file;
    // This content may itself be a slice, so offsets add up: Slice(20, 5) of one that starts at
    // byte 100 starts at byte 120 of the file.
    slice.streamed_->offset = streamed_->offset + offset;
    slice.streamed_->length = length;
    return slice;
}

const QByteArray& ContentString::Bytes() const {
    if (!streamed_) {
        return bytes_;
    }
    // Held during the whole read; the reader underneath does not take it. wholeRead is set last,
    // so a read that throws leaves it false and the next call starts again.
    const std::lock_guard lock(streamed_->mutex);
    if (!streamed_->wholeRead) {
        QByteArray bytes;
        bytes.reserve(static_cast<qsizetype>(streamed_->length));
        ForEachChunk(*this, [&](QByteArrayView chunk) { bytes.append(chunk); });
        streamed_->whole = std::move(bytes);
        streamed_->wholeRead = true;
    }
    return streamed_->whole;
}

qint64 ContentString::Size() const noexcept {
    return streamed_ ? streamed_->length : bytes_.size();
}

QString ContentString::FileName() const {
    if (!streamed_) {
        return {};
    }
    if (streamed_->file) {
        return streamed_->file->FileName();
    }
    for (const ContentString& part : streamed_->parts) {
        if (const QString name = part.FileName(); !name.isEmpty()) {
            return name;
        }
    }
    return {};
}

void ContentString::ReleaseLocks() const {
    if (!streamed_) {
        return;
    }
    if (streamed_->file) {
        streamed_->file->Unlock();
    }
    for (const ContentString& part : streamed_->parts) {
        part.ReleaseLocks();
    }
}

ContentReader::ContentReader(const ContentString& content) : content_(content), size_(content.Size()) {}

ContentReader::~ContentReader() = default;

// Returns the next chunk, or an empty view at the end. A view of file content points into buffer_,
// which the next call overwrites.
QByteArrayView ContentReader::Next() {
    const StreamedContent* streamed = content_.streamed_.get();
    if (!streamed) {
        // 2.5 GiB in memory go out as 1 GiB, 1 GiB, 0.5 GiB and then an empty view. The observer
        // is not called here.
        const qsizetype length = std::min<qint64>(kLargestMemoryChunk, size_ - done_);
        const QByteArrayView chunk(content_.bytes_.constData() + done_, length);
        done_ += length;
        return chunk;
    }
    if (!streamed->file) {
        while (part_ < streamed->parts.size()) {
            if (!partReader_) {
                partReader_ = std::make_unique<ContentReader>(streamed->parts[part_]);
            }
            const QByteArrayView chunk = partReader_->Next();
            if (!chunk.isEmpty()) {
                done_ += chunk.size();
                return chunk;
            }
            // An empty chunk means that the part is finished, and its file checked if it has one.
            // Parts of length 0 are passed over the same way.
            partReader_.reset();
            ++part_;
        }
        return {};
    }
    // Runs when the caller comes back for more, so done_ counts bytes it has already been given
    // and returned from. For joined content the part's reader makes this call, with the part's own
    // counts.
    if (done_ > 0 && chunkObserver) {
        chunkObserver(done_, size_);
    }
    if (done_ < size_) {
        const qsizetype length = std::min<qint64>(kChunkSize, size_ - done_);
        if (buffer_.size() < length) {
            buffer_.resize(length);
        }
        streamed->file->ReadAt(buffer_.data(), length, streamed->offset + done_);
        done_ += length;
        return QByteArrayView(buffer_.constData(), length);
    }
    // A reader gets here only when asked again after its last byte, so a caller that stops early
    // goes without the check. File content of length 0 is checked at the first call.
    if (!checked_) {
        streamed->file->CheckUnchanged();
        checked_ = true;
    }
    return {};
}

void ForEachChunk(const ContentString& content, const std::function<void(QByteArrayView)>& take) {
    ContentReader reader(content);
    for (QByteArrayView chunk = reader.Next(); !chunk.isEmpty(); chunk = reader.Next()) {
        take(chunk);
    }
}

ChunkObserver CurrentChunkObserver() {
    return chunkObserver;
}

// Scopes nest: the earlier observer is kept and put back by the destructor, which must run on the
// same thread because the variable is per thread.
ChunkObserverScope::ChunkObserverScope(ChunkObserver observer) : previous_(std::move(chunkObserver)) {
    chunkObserver = std::move(observer);
}

ChunkObserverScope::~ChunkObserverScope() { chunkObserver = std::move(previous_); }

}  // namespace certservice
