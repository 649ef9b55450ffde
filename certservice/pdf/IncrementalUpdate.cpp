#include "IncrementalUpdate.h"

namespace certservice::pdf {

namespace {

QByteArray Number(qint64 value) { return QByteArray::number(value); }

// The trailer keys an update carries over: which catalog, which document
// information and which identifier. The stream keys of a cross-reference
// stream (it serves as the trailer there) and /Prev are the update's own.
constexpr const char* kCarriedKeys[] = {"/Root", "/Info", "/ID"};

void BigEndian(QByteArray& out, quint64 value, int width) {
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) {
        out.append(static_cast<char>((value >> shift) & 0xff));
    }
}

// "/Index [first count ...]" runs of consecutive object numbers.
template <typename Each>
void ForEachRun(const std::map<int, std::pair<int, qint64>>& entries, Each each) {
    auto it = entries.begin();
    while (it != entries.end()) {
        auto end = it;
        int count = 0;
        while (end != entries.end() && end->first == it->first + count) {
            ++end;
            ++count;
        }
        each(it, end, count);
        it = end;
    }
}

}  // namespace

QByteArray LiteralString(const QString& text) {
    bool ascii = true;
    for (const QChar c : text) {
        ascii = ascii && c.unicode() >= 0x20 && c.unicode() < 0x7f;
    }
    if (ascii) {
        QByteArray out("(");
        for (const char c : text.toLatin1()) {
            if (c == '(' || c == ')' || c == '\\') {
                out.append('\\');
            }
            out.append(c);
        }
        return out.append(')');
    }
    // A text string outside ASCII: UTF-16BE with its byte-order mark.
    QByteArray utf16("\xfe\xff", 2);
    for (const QChar c : text) {
        utf16.append(static_cast<char>(c.unicode() >> 8)).append(static_cast<char>(c.unicode() & 0xff));
    }
    return "<" + utf16.toHex() + ">";
}

IncrementalUpdate::IncrementalUpdate(const PdfFile& file, char lastByte)
    : baseSize_(file.Size()),
      previous_(file.LastStartXref()),
      kind_(file.CrossReference()),
      trailer_(file.Trailer()),
      nextNumber_(file.NextObjectNumber()) {
    if (lastByte != '\n' && lastByte != '\r') {
        bytes_.append('\n');
    }
}

qsizetype IncrementalUpdate::AddObject(QPDFObjGen object, const QByteArray& value) {
    entries_[object.getObj()] = {object.getGen(), FileOffset(bytes_.size())};
    bytes_ += Number(object.getObj()) + ' ' + Number(object.getGen()) + " obj\n";
    const qsizetype at = bytes_.size();
    bytes_ += value + "\nendobj\n";
    return at;
}

QByteArray IncrementalUpdate::TrailerKeys() const {
    QByteArray keys = "/Size " + Number(nextNumber_);
    for (const char* key : kCarriedKeys) {
        if (trailer_.hasKey(key)) {
            keys += ' ' + QByteArray(key) + ' ' + QByteArray::fromStdString(trailer_.getKey(key).unparse());
        }
    }
    return keys;
}

QByteArray IncrementalUpdate::Table(const std::map<int, std::pair<int, qint64>>& entries) const {
    QByteArray table = "xref\n";
    ForEachRun(entries, [&](auto from, auto to, int count) {
        table += Number(from->first) + ' ' + Number(count) + '\n';
        for (auto it = from; it != to; ++it) {
            // Each entry is exactly 20 bytes, its end of line two.
            table += QByteArray::number(it->second.second).rightJustified(10, '0') + ' ' +
                     QByteArray::number(it->second.first).rightJustified(5, '0') + " n\r\n";
        }
    });
    return table;
}

QByteArray IncrementalUpdate::StreamObject(int number, const std::map<int, std::pair<int, qint64>>& entries,
                                           bool withPrev) const {
    // Fields: type (1: in use, at an offset), offset in 8 bytes (no 4 GiB
    // limit), generation in 2.
    QByteArray data;
    QByteArray index;
    ForEachRun(entries, [&](auto from, auto to, int count) {
        index += (index.isEmpty() ? "" : " ") + Number(from->first) + ' ' + Number(count);
        for (auto it = from; it != to; ++it) {
            data.append('\x01');
            BigEndian(data, static_cast<quint64>(it->second.second), 8);
            BigEndian(data, static_cast<quint64>(it->second.first), 2);
        }
    });
    QByteArray object = Number(number) + " 0 obj\n<< /Type /XRef " + TrailerKeys() + " /W [1 8 2] /Index [" + index +
                        "] /Length " + Number(data.size());
    if (withPrev) {
        object += " /Prev " + Number(previous_);
    }
    return object + " >>\nstream\n" + data + "\nendstream\nendobj\n";
}

void IncrementalUpdate::Finish() {
    qint64 startXref = 0;
    if (kind_ == CrossReferenceKind::Table) {
        startXref = FileOffset(bytes_.size());
        bytes_ += Table(entries_) + "trailer\n<< " + TrailerKeys() + " /Prev " + Number(previous_) + " >>\n";
    } else {
        // The stream lists itself too.
        const int number = NewObjectNumber();
        auto entries = entries_;
        const qint64 streamAt = FileOffset(bytes_.size());
        entries[number] = {0, streamAt};
        if (kind_ == CrossReferenceKind::Stream) {
            startXref = streamAt;
            bytes_ += StreamObject(number, entries, true);
        } else {
            // Hybrid: readers of tables read the table, the others the
            // stream it points at as well, as in the file's own sections.
            bytes_ += StreamObject(number, entries, false);
            startXref = FileOffset(bytes_.size());
            bytes_ += Table(entries) + "trailer\n<< " + TrailerKeys() + " /Prev " + Number(previous_) +
                      " /XRefStm " + Number(streamAt) + " >>\n";
        }
    }
    bytes_ += "startxref\n" + Number(startXref) + "\n%%EOF\n";
}

}  // namespace certservice::pdf
