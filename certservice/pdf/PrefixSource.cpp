/*
 * Confines a wrapped source to its first size_ bytes by cutting reads there and counting seeks
 * from the end from there, while the position stays the inner source's own.
 */
#include "PrefixSource.h"

#include <algorithm>
#include <cstdio>

namespace certservice::pdf {

qpdf_offset_t PrefixSource::findAndSkipNextEOL() {
    char c = 0;
    while (read(&c, 1) == 1) {
        if (c == '\r' || c == '\n') {
            const qpdf_offset_t eol = tell() - 1;
            while (read(&c, 1) == 1) {
                if (c != '\r' && c != '\n') {
                    // The first character after the run of line ends belongs to the next line, so
                    // it is put back for the next read.
                    unreadCh(c);
                    break;
                }
            }
            return eol;
        }
    }
    return tell();
}

void PrefixSource::seek(qpdf_offset_t offset, int whence) {
    if (whence == SEEK_END) {
        // The inner source may go on past size_, so its own end is no use here: size_ 500 with
        // offset -20 seeks to 480.
        inner_->seek(size_ + offset, SEEK_SET);
    } else {
        inner_->seek(offset, whence);
    }
}

size_t PrefixSource::read(char* into, size_t length) {
    const qpdf_offset_t at = tell();
    last_offset = at;
    // At or past size_ this reads as end of file; at 490 of 500, a request for 100 bytes asks for
    // 10.
    if (at >= size_) {
        return 0;
    }
    return inner_->read(into, std::min<size_t>(length, static_cast<size_t>(size_ - at)));
}

}  // namespace certservice::pdf
