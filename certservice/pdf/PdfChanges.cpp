/*
 * Decides whether the objects rewritten since an earlier revision differ only in ways that later
 * signing explains. ChangesSince opens the earlier bytes as a second document and walks the newer
 * cross-reference table; SameEntry skips objects that were not rewritten and ChangeAllowed judges
 * the rest by their role. References are compared as text, not followed, because a rewritten
 * target has an entry of its own to be judged by. Whatever no rule recognises counts as another
 * change.
 */
#include "PdfChanges.h"

#include <algorithm>
#include <initializer_list>

namespace certservice::pdf {

namespace {

std::string Text(QPDFObjectHandle object) { return object.unparse(); }

// Keys are removed from shallow copies because a handle shares its object with the open document,
// which later comparisons still read.
bool EqualWithout(QPDFObjectHandle before, QPDFObjectHandle after, std::initializer_list<const char*> keys) {
    if (!before.isDictionary() || !after.isDictionary()) {
        return false;
    }
    QPDFObjectHandle a = before.shallowCopy();
    QPDFObjectHandle b = after.shallowCopy();
    for (const char* key : keys) {
        a.removeKey(key);
        b.removeKey(key);
    }
    return Text(a) == Text(b);
}

// /FT may be inherited, so the nearest one up the /Parent chain decides. The limit of 32 levels
// ends the walk when parents form a loop.
bool IsSignatureField(QPDFObjectHandle object) {
    for (int depth = 0; depth < 32 && object.isDictionary(); ++depth) {
        QPDFObjectHandle type = object.getKey("/FT");
        if (!type.isNull()) {
            return type.isNameAndEquals("/Sig");
        }
        object = object.getKey("/Parent");
    }
    return false;
}

// after holds every item of before, in order, and adds signature fields only.
bool GrowsBySignatures(QPDFObjectHandle before, QPDFObjectHandle after) {
    if (!after.isArray() || !(before.isArray() || before.isNull())) {
        return false;
    }
    const std::vector<QPDFObjectHandle> old = before.isArray() ? before.getArrayAsVector()
                                                                : std::vector<QPDFObjectHandle>{};
    const std::vector<QPDFObjectHandle> now = after.getArrayAsVector();
    // next counts the old items matched so far. With old [5 0 R 6 0 R] and now [5 0 R 9 0 R 6 0
    // R], 9 must be a signature field and next ends at 2; were 6 gone, next would stay at 1 and
    // the change be refused.
    std::size_t next = 0;
    for (QPDFObjectHandle item : now) {
        if (next < old.size() && Text(item) == Text(old[next])) {
            ++next;
        } else if (!item.isIndirect() || !IsSignatureField(item)) {
            return false;
        }
    }
    return next == old.size();
}

bool FormChangeAllowed(QPDFObjectHandle before, QPDFObjectHandle after) {
    // A first signature may create the form. Compared with an empty dictionary, a new form with
    // only /Fields and /SigFlags passes, while one that also brings /DA does not.
    if (before.isNull()) {
        before = QPDFObjectHandle::newDictionary();
    }
    return EqualWithout(before, after, {"/Fields", "/SigFlags"}) &&
           GrowsBySignatures(KeyOf(before, "/Fields"), KeyOf(after, "/Fields"));
}

// A stream written again unchanged; read whole, but only for a stream
// whose entry changed.
bool SameStream(QPDFObjectHandle before, QPDFObjectHandle after) {
    if (Text(before.getDict()) != Text(after.getDict())) {
        return false;
    }
    // The raw data is still encoded, so the same content compressed differently counts as changed.
    const std::shared_ptr<Buffer> a = before.getRawStreamData();
    const std::shared_ptr<Buffer> b = after.getRawStreamData();
    return a->getSize() == b->getSize() && std::equal(a->getBuffer(), a->getBuffer() + a->getSize(), b->getBuffer());
}

bool ChangeAllowed(PdfFile& earlier, PdfFile& now, QPDFObjGen object) {
    QPDFObjectHandle before = earlier.Document().getObject(object);
    QPDFObjectHandle after = now.Document().getObject(object);
    if (before.isStream() || after.isStream()) {
        return before.isStream() && after.isStream() && SameStream(before, after);
    }
    // Resolved text is needed here: plain unparse() would give the same "n g R" for both.
    if (before.unparseResolved() == after.unparseResolved()) {
        return true;  // the same object written again
    }
    if (before.isArray()) {
        return GrowsBySignatures(before, after);
    }
    // The form is compared by content, whether it is direct or was moved to another object. A
    // direct form has no entry of its own, so this is its only check.
    if (object == earlier.Catalog().getObjGen()) {
        return EqualWithout(before, after, {"/AcroForm"}) &&
               FormChangeAllowed(KeyOf(before, "/AcroForm"), KeyOf(after, "/AcroForm"));
    }
    if (earlier.AcroForm().isIndirect() && object == earlier.AcroForm().getObjGen()) {
        return FormChangeAllowed(before, after);
    }
    if (KeyOf(before, "/Type").isNameAndEquals("/Page")) {
        return EqualWithout(before, after, {"/Annots"}) &&
               GrowsBySignatures(KeyOf(before, "/Annots"), KeyOf(after, "/Annots"));
    }
    // An empty signature field filled, with its appearance.
    if (IsSignatureField(before) && KeyOf(before, "/V").isNull()) {
        return EqualWithout(before, after, {"/V", "/AP"});
    }
    return false;
}

// Type 1 entries are compared by offset, type 2 by object stream and index. An object at 900 in
// both tables was not rewritten; one now at 5400 was.
bool SameEntry(const QPDFXRefEntry& a, const QPDFXRefEntry& b) {
    if (a.getType() != b.getType()) {
        return false;
    }
    if (a.getType() == 1) {
        return a.getOffset() == b.getOffset();
    }
    return a.getType() != 2 ||
           (a.getObjStreamNumber() == b.getObjStreamNumber() && a.getObjStreamIndex() == b.getObjStreamIndex());
}

}  // namespace

PdfChangesAfter ChangesSince(PdfFile& now, qint64 revisionEnd) {
    PdfFile earlier(now.Content(), revisionEnd);
    const std::map<QPDFObjGen, QPDFXRefEntry> before = earlier.Document().getXRefTable();
    for (const auto& [object, entry] : now.Document().getXRefTable()) {
        const auto old = before.find(object);
        // A new object matters only where an earlier one now refers to it.
        if (old == before.end() || SameEntry(old->second, entry)) {
            continue;
        }
        if (!ChangeAllowed(earlier, now, object)) {
            return PdfChangesAfter::Other;
        }
    }
    return PdfChangesAfter::OnlyLaterSignatures;
}

}  // namespace certservice::pdf
