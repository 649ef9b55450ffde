#pragma once

// The one way the program writes a file it is asked to save: whole or not at
// all. The bytes go into an unnamed temporary file in the target's folder
// (O_TMPFILE), which gets a name only once it is complete and on disk, and
// is then renamed over the target; a failure, or a kill at any moment,
// leaves the old file as it was and nothing beside it. (Where the file
// system has no unnamed files, a named temporary file stands in for it; one
// that a killed writer leaves there is removed by the next write of the same
// file.)
//
// What is at the name is what is replaced: a symbolic link there is itself
// replaced by the new file, never the file it points to. A folder, a device
// or a pipe of that name is refused. An existing file is locked exclusively
// (flock) while it is replaced: the writer waits a few seconds for readers
// holding their shared locks to finish, and a reader that comes meanwhile is
// refused as by any program writing the file.

#include "ContentString.h"

#include <QByteArrayView>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace certservice {

enum class FileAccess {
    // A new file gets the usual permissions (0666 less the umask); an
    // existing one keeps its own.
    Usual,
    // Holds a private key or content recovered from an encrypted message:
    // 0600 from before the first byte is written, whatever the file had
    // before.
    OwnerOnly,
};

// Throws CertServiceError naming the file and the system's reason.
void WriteWholeFile(const QString& fileName, QByteArrayView bytes, FileAccess access);
// The same for a file made of pieces (a signed image: its original bytes
// around the new signature), written in order without joining them first.
void WriteWholeFile(const QString& fileName, const std::vector<QByteArrayView>& pieces, FileAccess access);
// The same for content produced as it is written: nextPiece gives each
// piece in turn (valid until it is called again) and nullopt at the end.
// A failure it throws leaves the old file as a failed write does.
void WriteWholeFile(const QString& fileName, const std::function<std::optional<QByteArrayView>()>& nextPiece,
                    FileAccess access);
// The same for a content, written chunk by chunk as it is read: a file
// behind it that changes meanwhile fails the write, which leaves the old
// file.
void WriteWholeFile(const QString& fileName, const ContentString& content, FileAccess access);
// The same for content a producer pushes: produce calls write with each
// piece in turn. A failure it throws leaves the old file.
using PieceWriter = std::function<void(QByteArrayView)>;
void WriteProducedFile(const QString& fileName, const std::function<void(const PieceWriter& write)>& produce,
                       FileAccess access);
// The same for a producer that learns some of the bytes it wrote only later
// (a signed image's checksum and certificate table entry, known once its
// signature is made): overwrite puts bytes in place of ones already written,
// offset bytes from the file's start. It never makes the file longer; a
// range past what was written throws.
using WrittenBytesPatcher = std::function<void(qint64 offset, QByteArrayView bytes)>;
void WriteProducedFile(const QString& fileName,
                       const std::function<void(const PieceWriter& write, const WrittenBytesPatcher& overwrite)>& produce,
                       FileAccess access);

// A command that writes many files, most into the same folders (the tool's
// batches): while one lives, a folder is searched for temporary files that
// killed writers left (see above) once, at the first write into it, and
// that search serves every later write there. Without it each write lists
// its folder, which makes 10,000 files written into one folder take time
// that grows with the square of their number. A leftover made meanwhile
// is removed by a later command. Scopes nest; any thread may hold one, and
// it serves the writes of every thread.
class WriteBatch {
public:
    WriteBatch();
    ~WriteBatch();
    WriteBatch(const WriteBatch&) = delete;
    WriteBatch& operator=(const WriteBatch&) = delete;
};

// Many independent files written on one thread, none read back before the
// end (a batch whose inputs and outputs are all different files): while one
// lives, each file this thread writes is left complete but unnamed, and
// NameHeld makes every held file durable with one sync of the file system
// (instead of one per file, which costs most of a small file's write), then
// gives each its name. A file still gets its name only once it is whole on
// disk; a crash or a kill before NameHeld leaves no name of them, and
// destroying the scope drops what it holds unnamed.
class HeldNames {
public:
    HeldNames();
    ~HeldNames();
    HeldNames(const HeldNames&) = delete;
    HeldNames& operator=(const HeldNames&) = delete;

    // The writes that follow belong to the item numbered item (the batch's
    // position of the file it works on), which NameHeld's failures name.
    void SetItem(qsizetype item) noexcept { item_ = item; }
    // How many files are held; Full: enough to name them now.
    std::size_t Held() const noexcept;
    bool Full() const noexcept;

    struct Failure {
        qsizetype item;
        std::exception_ptr error;  // a CertServiceError naming the file
    };
    // Syncs the file system once, then names every held file; a file that
    // cannot be named fails alone, and the others are still named.
    std::vector<Failure> NameHeld();

    struct File;

private:
    friend void HoldWrittenFile(std::unique_ptr<File> file);
    qsizetype item_ = 0;
    std::vector<std::unique_ptr<File>> held_;
    std::size_t limit_;
};

}  // namespace certservice
