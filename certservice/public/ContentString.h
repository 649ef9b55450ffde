#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace certservice {

class LockedFileContent;
struct StreamedContent;

// A file's bytes widened one byte to one character (U+0000..U+00FF). It holds
// the bytes themselves, or the open, locked file they are in: the same
// characters as the widened form, and turning it back into bytes is exact,
// so what the service hashes, signs or encrypts is the file as it is on disk.
//
// A file-backed content is read in chunks as the service consumes it
// (ContentReader), never into one buffer, so a file of any size is worked on
// at constant memory. A file another program truncates, appends to or
// rewrites while it is read fails that read with an error naming it.
class ContentString {
public:
    ContentString() = default;
    static ContentString FromBytes(QByteArray bytes) { return ContentString(std::move(bytes)); }
    // The content of an open, shared-locked regular file: takes over the
    // descriptor (and with it the lock), which is closed when the last copy
    // of the content goes. The file must be size bytes long and stay so.
    static ContentString FromLockedFile(int descriptor, const QString& fileName, qint64 size);
    // The parts one after another, each read in its turn (a message made of
    // its encoded fields around a document in a file).
    static ContentString Joined(std::vector<ContentString> parts);
    // length bytes from offset, without reading them: a file's stay in the
    // file. The range must lie within the content.
    ContentString Slice(qint64 offset, qint64 length) const;

    // The widened text; every character is one byte of the content.
    QString ToQString() const { return QString::fromLatin1(Bytes()); }
    // Narrowing is the exact inverse of widening. A character above U+00FF
    // has no byte and becomes '?', as any single-byte code page would do.
    static ContentString FromQString(const QString& text) { return ContentString(text.toLatin1()); }

    // All the bytes in one buffer. For a file-backed content this reads the
    // whole file once (and keeps it): the callers that can take chunks use
    // ContentReader instead.
    const QByteArray& Bytes() const;
    qint64 Size() const noexcept;
    bool IsEmpty() const noexcept { return Size() == 0; }
    // Read in chunks (a file or parts), not held in memory.
    bool IsStreamed() const noexcept { return streamed_ != nullptr; }
    // The name of the file the content is in (the first one, for parts),
    // empty for bytes in memory.
    QString FileName() const;
    // Lets go of the shared locks on the files it is read from, which stay
    // open and readable: for a writer about to replace one of those very
    // files, whose exclusive lock keeps other writers out from then on and
    // whose rename leaves the open file as it was.
    void ReleaseLocks() const;

    friend bool operator==(const ContentString& a, const ContentString& b) {
        if (!a.streamed_ && !b.streamed_) {
            return a.bytes_ == b.bytes_;
        }
        return a.streamed_ == b.streamed_ || (a.Size() == b.Size() && a.Bytes() == b.Bytes());
    }

private:
    friend class ContentReader;
    explicit ContentString(QByteArray bytes) : bytes_(std::move(bytes)) {}
    QByteArray bytes_;
    std::shared_ptr<StreamedContent> streamed_;
};

// Reads a content from its start in chunks: the bytes of memory where they
// are, a file through one buffer of kChunkSize reused.
class ContentReader {
public:
    static constexpr qsizetype kChunkSize = 256 * 1024;

    explicit ContentReader(const ContentString& content);
    ~ContentReader();
    ContentReader(const ContentReader&) = delete;
    ContentReader& operator=(const ContentReader&) = delete;

    // The next chunk (at most kChunkSize bytes for a file, at most 1 GiB for
    // memory), empty at the end; valid until the next call. After the last
    // chunk of a file, checks it is still the file that was opened: one
    // truncated, appended to or rewritten meanwhile throws CertServiceError
    // naming it. Between chunks the thread's ChunkObserver is called.
    QByteArrayView Next();
    qint64 Done() const noexcept { return done_; }
    qint64 Size() const noexcept { return size_; }

private:
    const ContentString content_;
    qint64 size_ = 0;
    qint64 done_ = 0;
    bool checked_ = false;
    QByteArray buffer_;
    // The reader of the part being read, for joined parts.
    std::size_t part_ = 0;
    std::unique_ptr<ContentReader> partReader_;
};

// Gives every chunk of the content to take, in order.
void ForEachChunk(const ContentString& content, const std::function<void(QByteArrayView)>& take);

// Called on the reading thread after each chunk of a file-backed content is
// read, with the bytes read so far and the content's size: progress, and the
// place a cancelled work stops (it throws, and the read with it). Tests use
// it to change a file between chunks.
using ChunkObserver = std::function<void(qint64 done, qint64 total)>;

// The calling thread's chunk observer, empty when there is none: for a work
// that reads a file more than once and tells its reads as one.
ChunkObserver CurrentChunkObserver();

// Sets the calling thread's chunk observer while it lives, the previous one
// back after.
class ChunkObserverScope {
public:
    explicit ChunkObserverScope(ChunkObserver observer);
    ~ChunkObserverScope();
    ChunkObserverScope(const ChunkObserverScope&) = delete;
    ChunkObserverScope& operator=(const ChunkObserverScope&) = delete;

private:
    ChunkObserver previous_;
};

}  // namespace certservice
