/*
 * Reads parts of a file and streams runs that mix file ranges with bytes held in memory.
 * ForEachChunk checks the ranges first, then serves them all from one reader in a single forward
 * pass, and Joined gathers that stream into one buffer.
 */
#include "CodeFileReads.h"

#include "CertServiceError.h"

#include <algorithm>
#include <optional>

namespace certservice::authenticode {

QByteArray ReadAt(const ContentString& file, qint64 offset, qint64 length) {
    const qint64 size = file.Size();
    if (offset < 0 || length <= 0 || offset >= size) {
        return {};
    }
    // A request past the end is shortened, so callers must check the size they got: 20 bytes at 90
    // of a 100-byte file give 10.
    length = std::min(length, size - offset);
    const ChunkObserverScope quiet{ChunkObserver()};
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(length));
    // The qualified name picks the function of the outer namespace, not the one below.
    certservice::ForEachChunk(file.Slice(offset, length), [&](QByteArrayView chunk) { bytes.append(chunk); });
    return bytes;
}

void CheckUnchanged(const ContentString& file) {
    // Every read of the file ends with that check; one byte is enough.
    (void)ReadAt(file, 0, 1);
}

void ForEachChunk(const ContentString& file, const ByteRun& run, const RunChunk& take) {
    qint64 first = -1;
    qint64 last = 0;
    for (const ByteRun::Piece& piece : run.Pieces()) {
        if (piece.fileOffset < 0) {
            continue;
        }
        // Ranges may touch but not overlap or go back, since the reader only moves forward.
        if (piece.fileOffset < last || piece.fileOffset + piece.length > file.Size()) {
            throw CertServiceError(ErrorKind::Internal, QStringLiteral("Trecho fora do arquivo ou fora de ordem."));
        }
        if (first < 0) {
            first = piece.fileOffset;
        }
        last = piece.fileOffset + piece.length;
    }
    std::optional<ContentReader> reader;
    if (first >= 0) {
        // Covers everything from the first range to the last, gaps included; the loop below drops
        // the gaps.
        reader.emplace(file.Slice(first, last - first));
    }
    // What the reader gave and take has not had yet, from position on.
    QByteArrayView pending;
    qint64 position = first;
    for (const ByteRun::Piece& piece : run.Pieces()) {
        if (piece.fileOffset < 0) {
            // -1 tells take that the bytes do not come from the file.
            take(piece.bytes, -1);
            continue;
        }
        const qint64 end = piece.fileOffset + piece.length;
        while (position < end) {
            if (pending.isEmpty()) {
                pending = reader->Next();
                if (pending.isEmpty()) {
                    throw CertServiceError(ErrorKind::Internal, QStringLiteral("O arquivo acabou antes do trecho."));
                }
            }
            // For a range at 100 of 50 bytes, with position 90 and 30 bytes pending, 10 are
            // skipped and 20 are taken, handed over as offset 100; position becomes 120. A chunk
            // that lies wholly in a gap is skipped entirely.
            const qint64 skipped = std::clamp<qint64>(piece.fileOffset - position, 0, pending.size());
            const qint64 taken = std::min<qint64>(end - position - skipped, pending.size() - skipped);
            if (taken > 0) {
                take(pending.sliced(skipped, taken), position + skipped);
            }
            // What is left may belong to the next range, so it stays pending across pieces.
            pending = pending.sliced(skipped + taken);
            position += skipped + taken;
        }
    }
    if (reader) {
        // The reader's last call checks the file is the one it opened.
        while (!reader->Next().isEmpty()) {
        }
    }
}

QByteArray Joined(const ContentString& file, const ByteRun& run) {
    QByteArray all;
    all.reserve(static_cast<qsizetype>(run.Size()));
    ForEachChunk(file, run, [&](QByteArrayView chunk, qint64) { all.append(chunk); });
    return all;
}

}  // namespace certservice::authenticode
