#pragma once

// The file being signed or verified: open, locked shared as every reader of
// the program locks what it reads (so no writer of the program changes it
// meanwhile), and read in chunks through its content.

#include "ContentString.h"

#include <QString>

namespace certservice::authenticode {

class LockedCodeFile {
public:
    // Throws CertServiceError naming the file when it cannot be opened, is
    // no regular file (a pipe or a device would be read for ever), or is
    // locked by a writer.
    explicit LockedCodeFile(const QString& fileName);
    ~LockedCodeFile();
    LockedCodeFile(const LockedCodeFile&) = delete;
    LockedCodeFile& operator=(const LockedCodeFile&) = delete;

    const ContentString& Content() const noexcept { return content_; }

    // Lets go of the lock, for the writer that replaces the file and locks
    // it exclusively; the file stays open and readable. What changes it
    // after is found by the next read of the content, which compares the
    // file with what it was when opened.
    void Unlock();

private:
    int lock_ = -1;  // a second descriptor of the open file, holding its lock
    ContentString content_;
};

}  // namespace certservice::authenticode
