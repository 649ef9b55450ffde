/*
 * Encodes and decodes the DER structures that Authenticode signatures carry. Templates describe
 * each structure to OpenSSL, whose macros then define its new, free, d2i and i2d functions; the
 * builders allocate a structure, fill it and pass it to Der, which returns the bytes. Once
 * attached, a nested structure belongs to its parent, so freeing the top one frees the whole tree
 * on return or throw. Reading goes the other way, from DER to a digest, its algorithm and a data
 * type, and reports input that does not parse through its return value.
 */
#include "AuthenticodeAsn1.h"

#include "CertServiceError.h"

#include <openssl/asn1t.h>
#include <openssl/err.h>
#include <openssl/objects.h>

// OpenSSL's template macros are C: they cast in the old style.
#pragma GCC diagnostic ignored "-Wold-style-cast"
// They also define a new and a free for every structure, used or not.
#pragma GCC diagnostic ignored "-Wunused-function"

namespace certservice::authenticode {

namespace {

// SpcString ::= CHOICE { unicode [0] IMPLICIT BMPSTRING, ascii [1] IMPLICIT IA5STRING }
struct SpcString {
    // Index of the alternative in the template's order: 0 is unicode, 1 is ascii. It decides which
    // union member is encoded and freed, so it must be set together with value. A new structure
    // starts at -1, with nothing chosen.
    int type;
    union {
        ASN1_BMPSTRING* unicode;
        ASN1_IA5STRING* ascii;
    } value;
};
DECLARE_ASN1_FUNCTIONS(SpcString)
ASN1_CHOICE(SpcString) = {
    ASN1_IMP(SpcString, value.unicode, ASN1_BMPSTRING, 0),
    ASN1_IMP(SpcString, value.ascii, ASN1_IA5STRING, 1),
} ASN1_CHOICE_END(SpcString)
IMPLEMENT_ASN1_FUNCTIONS(SpcString)

// SpcSerializedObject ::= SEQUENCE { classId OCTET STRING, serializedData OCTET STRING }
struct SpcSerializedObject {
    ASN1_OCTET_STRING* classId;
    ASN1_OCTET_STRING* serializedData;
};
DECLARE_ASN1_FUNCTIONS(SpcSerializedObject)
ASN1_SEQUENCE(SpcSerializedObject) = {
    ASN1_SIMPLE(SpcSerializedObject, classId, ASN1_OCTET_STRING),
    ASN1_SIMPLE(SpcSerializedObject, serializedData, ASN1_OCTET_STRING),
} ASN1_SEQUENCE_END(SpcSerializedObject)
IMPLEMENT_ASN1_FUNCTIONS(SpcSerializedObject)

// SpcLink ::= CHOICE { url [0] IMPLICIT IA5STRING,
//                      moniker [1] IMPLICIT SpcSerializedObject,
//                      file [2] EXPLICIT SpcString }
struct SpcLink {
    // Index into the template's order, as in SpcString: 0 is url, 1 is moniker, 2 is file.
    int type;
    union {
        ASN1_IA5STRING* url;
        SpcSerializedObject* moniker;
        // Tagged explicitly because SpcString is itself a CHOICE: an implicit tag would replace
        // the one that tells unicode from ascii.
        SpcString* file;
    } value;
};
DECLARE_ASN1_FUNCTIONS(SpcLink)
ASN1_CHOICE(SpcLink) = {
    ASN1_IMP(SpcLink, value.url, ASN1_IA5STRING, 0),
    ASN1_IMP(SpcLink, value.moniker, SpcSerializedObject, 1),
    ASN1_EXP(SpcLink, value.file, SpcString, 2),
} ASN1_CHOICE_END(SpcLink)
IMPLEMENT_ASN1_FUNCTIONS(SpcLink)

// SpcPeImageData ::= SEQUENCE { flags BIT STRING, file [0] EXPLICIT SpcLink OPTIONAL }
struct SpcPeImageData {
    // Not optional, so SpcPeImageData_new allocates it; left empty it is encoded as 03 01 00, a
    // bit string without bits.
    ASN1_BIT_STRING* flags;
    // Null after SpcPeImageData_new, and the encoder skips it while it is null.
    SpcLink* file;
};
DECLARE_ASN1_FUNCTIONS(SpcPeImageData)
ASN1_SEQUENCE(SpcPeImageData) = {
    ASN1_SIMPLE(SpcPeImageData, flags, ASN1_BIT_STRING),
    ASN1_EXP_OPT(SpcPeImageData, file, SpcLink, 0),
} ASN1_SEQUENCE_END(SpcPeImageData)
IMPLEMENT_ASN1_FUNCTIONS(SpcPeImageData)

// SpcSipInfo ::= SEQUENCE { version INTEGER, guid OCTET STRING, reserved1..5 INTEGER }
struct SpcSipInfo {
    ASN1_INTEGER* version;
    ASN1_OCTET_STRING* guid;
    ASN1_INTEGER* reserved1;
    ASN1_INTEGER* reserved2;
    ASN1_INTEGER* reserved3;
    ASN1_INTEGER* reserved4;
    ASN1_INTEGER* reserved5;
};
DECLARE_ASN1_FUNCTIONS(SpcSipInfo)
ASN1_SEQUENCE(SpcSipInfo) = {
    ASN1_SIMPLE(SpcSipInfo, version, ASN1_INTEGER),
    ASN1_SIMPLE(SpcSipInfo, guid, ASN1_OCTET_STRING),
    ASN1_SIMPLE(SpcSipInfo, reserved1, ASN1_INTEGER),
    ASN1_SIMPLE(SpcSipInfo, reserved2, ASN1_INTEGER),
    ASN1_SIMPLE(SpcSipInfo, reserved3, ASN1_INTEGER),
    ASN1_SIMPLE(SpcSipInfo, reserved4, ASN1_INTEGER),
    ASN1_SIMPLE(SpcSipInfo, reserved5, ASN1_INTEGER),
} ASN1_SEQUENCE_END(SpcSipInfo)
IMPLEMENT_ASN1_FUNCTIONS(SpcSipInfo)

// SpcAttributeTypeAndOptionalValue ::= SEQUENCE { type OBJECT IDENTIFIER, value ANY OPTIONAL }
struct SpcAttributeTypeAndOptionalValue {
    // After new this points to OpenSSL's static undefined object, not to null.
    ASN1_OBJECT* type;
    // Holds one element of whatever type, along with its tag; null when the element is absent.
    ASN1_TYPE* value;
};
DECLARE_ASN1_FUNCTIONS(SpcAttributeTypeAndOptionalValue)
ASN1_SEQUENCE(SpcAttributeTypeAndOptionalValue) = {
    ASN1_SIMPLE(SpcAttributeTypeAndOptionalValue, type, ASN1_OBJECT),
    ASN1_OPT(SpcAttributeTypeAndOptionalValue, value, ASN1_ANY),
} ASN1_SEQUENCE_END(SpcAttributeTypeAndOptionalValue)
IMPLEMENT_ASN1_FUNCTIONS(SpcAttributeTypeAndOptionalValue)

// DigestInfo ::= SEQUENCE { digestAlgorithm AlgorithmIdentifier, digest OCTET STRING }
struct SpcDigestInfo {
    X509_ALGOR* digestAlgorithm;
    ASN1_OCTET_STRING* digest;
};
DECLARE_ASN1_FUNCTIONS(SpcDigestInfo)
ASN1_SEQUENCE(SpcDigestInfo) = {
    ASN1_SIMPLE(SpcDigestInfo, digestAlgorithm, X509_ALGOR),
    ASN1_SIMPLE(SpcDigestInfo, digest, ASN1_OCTET_STRING),
} ASN1_SEQUENCE_END(SpcDigestInfo)
IMPLEMENT_ASN1_FUNCTIONS(SpcDigestInfo)

// SpcIndirectDataContent ::= SEQUENCE { data SpcAttributeTypeAndOptionalValue,
//                                       messageDigest DigestInfo }
struct SpcIndirectDataContent {
    SpcAttributeTypeAndOptionalValue* data;
    SpcDigestInfo* messageDigest;
};
DECLARE_ASN1_FUNCTIONS(SpcIndirectDataContent)
ASN1_SEQUENCE(SpcIndirectDataContent) = {
    ASN1_SIMPLE(SpcIndirectDataContent, data, SpcAttributeTypeAndOptionalValue),
    ASN1_SIMPLE(SpcIndirectDataContent, messageDigest, SpcDigestInfo),
} ASN1_SEQUENCE_END(SpcIndirectDataContent)
IMPLEMENT_ASN1_FUNCTIONS(SpcIndirectDataContent)

// SpcSpOpusInfo ::= SEQUENCE { programName [0] EXPLICIT SpcString OPTIONAL,
//                              moreInfo [1] EXPLICIT SpcLink OPTIONAL }
struct SpcSpOpusInfo {
    // Both fields start null, and a null field takes no bytes in the encoding.
    SpcString* programName;
    SpcLink* moreInfo;
};
DECLARE_ASN1_FUNCTIONS(SpcSpOpusInfo)
ASN1_SEQUENCE(SpcSpOpusInfo) = {
    ASN1_EXP_OPT(SpcSpOpusInfo, programName, SpcString, 0),
    ASN1_EXP_OPT(SpcSpOpusInfo, moreInfo, SpcLink, 1),
} ASN1_SEQUENCE_END(SpcSpOpusInfo)
IMPLEMENT_ASN1_FUNCTIONS(SpcSpOpusInfo)


// SpcStatementType ::= SEQUENCE OF OBJECT IDENTIFIER
using SpcStatementType = STACK_OF(ASN1_OBJECT);
// The type is a bare stack, not a struct with fields, so it needs an item template instead of
// ASN1_SEQUENCE. The functions defined for it take the stack itself.
DECLARE_ASN1_FUNCTIONS(SpcStatementType)
ASN1_ITEM_TEMPLATE(SpcStatementType) =
    ASN1_EX_TEMPLATE_TYPE(ASN1_TFLG_SEQUENCE_OF, 0, SpcStatementType, ASN1_OBJECT)
ASN1_ITEM_TEMPLATE_END(SpcStatementType)
IMPLEMENT_ASN1_FUNCTIONS(SpcStatementType)

template <class T, void (*Free)(T*)>
using Owned = OpenSslPtr<T, Free>;

// DER of a structure; the encoder fails only when out of memory.
template <class T, int (*Encode)(const T*, unsigned char**)>
QByteArray Der(const T* value) {
    // A null pointer makes the encoder allocate the buffer and leave out at its start. Given a
    // buffer, it would instead move the pointer past the bytes it wrote, and the copy below would
    // start at the wrong place.
    unsigned char* out = nullptr;
    const int length = Encode(value, &out);
    // Takes the buffer before the length is checked, so that it is freed on the throw as well as
    // after the copy.
    const OpenSslBytesPtr owned(out);
    if (length <= 0) {
        ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível codificar a assinatura de código."));
    }
    return QByteArray(reinterpret_cast<const char*>(out), length);
}

[[noreturn]] void OutOfMemory() {
    ThrowOpenSslError(ErrorKind::Internal, QStringLiteral("Não foi possível montar a assinatura de código."));
}

// The 1 makes OBJ_txt2obj take the text as dotted numbers and not look it up as a name. The caller
// owns the result and must release it when a structure takes it over.
Asn1ObjectPtr Object(const char* dotted) {
    Asn1ObjectPtr object(OBJ_txt2obj(dotted, 1));
    if (!object) {
        OutOfMemory();
    }
    return object;
}

// The obsolete file link that PE and cabinet signatures carry: a file name
// of "<<<Obsolete>>>" in UTF-16.
SpcLink* ObsoleteFileLink() {
    static const char16_t kObsolete[] = u"<<<Obsolete>>>";
    QByteArray utf16;
    // The view stops before the terminating NUL, so the 14 characters give 28 bytes, high byte
    // first: '<' becomes 00 3C.
    for (char16_t c : std::u16string_view(kObsolete)) {
        utf16.append(static_cast<char>(c >> 8)).append(static_cast<char>(c & 0xFF));
    }
    SpcLink* link = SpcLink_new();
    SpcString* name = SpcString_new();
    // Both are allocated before they are linked, so either may be null here while the other is
    // not; the free functions accept null.
    if (link == nullptr || name == nullptr) {
        SpcLink_free(link);
        SpcString_free(name);
        OutOfMemory();
    }
    // From here link owns name. With type set to 2, SpcLink_free reaches the file member and frees
    // it too, which is why the failure path below frees link alone.
    link->type = 2;
    link->value.file = name;
    name->type = 0;
    name->value.unicode = ASN1_BMPSTRING_new();
    if (name->value.unicode == nullptr ||
        !ASN1_STRING_set(name->value.unicode, utf16.constData(), static_cast<int>(utf16.size()))) {
        SpcLink_free(link);
        OutOfMemory();
    }
    // The caller takes ownership of a raw pointer and must attach it to a structure or wrap it at
    // once.
    return link;
}

// UTF-16 big endian, as a BMPString holds it.
QByteArray Utf16BigEndian(const QString& text) {
    // Works on UTF-16 code units, so a character outside the basic plane comes out as its two
    // surrogates: U+1F600 gives D8 3D DE 00, and 'A' gives 00 41.
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() >> 8)).append(static_cast<char>(c.unicode() & 0xFF));
    }
    return bytes;
}

}  // namespace

QByteArray PeImageDataDer() {
    Owned<SpcPeImageData, SpcPeImageData_free> image(SpcPeImageData_new());
    if (!image) {
        OutOfMemory();
    }
    // flags is left as allocated. The link takes 32 bytes, its [0] wrapper 2 more and the empty
    // flags 3, so the result is a SEQUENCE of 37 bytes of content, 39 in all.
    image->file = ObsoleteFileLink();
    return Der<SpcPeImageData, i2d_SpcPeImageData>(image.get());
}

QByteArray CabinetDataDer() {
    // Here the link stands alone, with no SEQUENCE around it: the DER is A2 1E (file), 80 1C
    // (unicode) and the 28 bytes of the name.
    Owned<SpcLink, SpcLink_free> link(ObsoleteFileLink());
    return Der<SpcLink, i2d_SpcLink>(link.get());
}

// The GUID's first three groups are stored little endian and the last two as written: 1629F04E
// becomes 4E F0 29 16, while 8FE5 stays 8F E5.
QByteArray ScriptSipInfoDer() {
    // {1629F04E-2799-4DB5-8FE5-ACE10F17EBAB}, in the byte order a GUID is stored.
    static const unsigned char kGuid[16] = {0x4E, 0xF0, 0x29, 0x16, 0x99, 0x27, 0xB5, 0x4D,
                                            0x8F, 0xE5, 0xAC, 0xE1, 0x0F, 0x17, 0xEB, 0xAB};
    Owned<SpcSipInfo, SpcSipInfo_free> info(SpcSipInfo_new());
    // The null test must come first: the calls after it reach into info.
    if (!info || !ASN1_INTEGER_set(info->version, 1) ||
        !ASN1_OCTET_STRING_set(info->guid, kGuid, sizeof kGuid)) {
        OutOfMemory();
    }
    // The template has no optional fields here, so the reserved ones are encoded too, each as the
    // INTEGER 02 01 00.
    for (ASN1_INTEGER* reserved : {info->reserved1, info->reserved2, info->reserved3, info->reserved4,
                                   info->reserved5}) {
        ASN1_INTEGER_set(reserved, 0);
    }
    return Der<SpcSipInfo, i2d_SpcSipInfo>(info.get());
}

// The algorithm identifier is fixed to SHA-256 and the digest's length is written as given, so the
// caller must pass a digest of that algorithm. data.valueDer must hold a DER element, since it is
// decoded before it is encoded again.
QByteArray IndirectDataDer(const DataObject& data, const QByteArray& sha256Digest) {
    Owned<SpcIndirectDataContent, SpcIndirectDataContent_free> content(SpcIndirectDataContent_new());
    if (!content) {
        OutOfMemory();
    }
    // This is OpenSSL's static undefined object, so the free releases nothing and the field still
    // points to something valid if Object throws before the assignment.
    ASN1_OBJECT_free(content->data->type);
    content->data->type = Object(data.type).release();

    // d2i moves the pointer it is given past what it read, hence a separate variable.
    const auto* valueBytes = reinterpret_cast<const unsigned char*>(data.valueDer.constData());
    content->data->value = d2i_ASN1_TYPE(nullptr, &valueBytes, static_cast<long>(data.valueDer.size()));
    // V_ASN1_NULL writes an explicit NULL as the algorithm's parameters instead of leaving them
    // out. The parent already owns each part, so a failure at any step frees them all.
    if (content->data->value == nullptr ||
        !X509_ALGOR_set0(content->messageDigest->digestAlgorithm, OBJ_nid2obj(NID_sha256), V_ASN1_NULL,
                         nullptr) ||
        !ASN1_OCTET_STRING_set(content->messageDigest->digest,
                               reinterpret_cast<const unsigned char*>(sha256Digest.constData()),
                               static_cast<int>(sha256Digest.size()))) {
        OutOfMemory();
    }
    return Der<SpcIndirectDataContent, i2d_SpcIndirectDataContent>(content.get());
}

// Leaves out untouched when it returns false. An algorithm OpenSSL does not know is no failure:
// digestNid is then NID_undef, which the caller has to check.
bool ReadIndirectData(QByteArrayView der, IndirectDigest& out) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
    Owned<SpcIndirectDataContent, SpcIndirectDataContent_free> content(
        d2i_SpcIndirectDataContent(nullptr, &bytes, static_cast<long>(der.size())));
    // d2i stops at the end of the structure and moves bytes there. Comparing it with the end of
    // the input rejects trailing bytes: a 98-byte structure in a 100-byte view returns false.
    if (!content || bytes != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) {
        return false;
    }
    const ASN1_OBJECT* algorithm = nullptr;
    X509_ALGOR_get0(&algorithm, nullptr, nullptr, content->messageDigest->digestAlgorithm);
    out.digestNid = OBJ_obj2nid(algorithm);
    // The digest is copied because content, which owns the original, is freed on return.
    out.digest = QByteArray(reinterpret_cast<const char*>(ASN1_STRING_get0_data(content->messageDigest->digest)),
                            ASN1_STRING_length(content->messageDigest->digest));
    out.dataType = DottedOid(content->data->type);
    return true;
}

// With both arguments empty the result is an empty SEQUENCE, 30 00.
QByteArray OpusInfoDer(const QString& programName, const QString& url) {
    Owned<SpcSpOpusInfo, SpcSpOpusInfo_free> info(SpcSpOpusInfo_new());
    if (!info) {
        OutOfMemory();
    }
    if (!programName.isEmpty()) {
        const QByteArray name = Utf16BigEndian(programName);
        info->programName = SpcString_new();
        if (info->programName == nullptr) {
            OutOfMemory();
        }
        // 0 selects unicode. Each part is attached to info as soon as it exists, so the throws
        // below need no cleanup of their own.
        info->programName->type = 0;
        info->programName->value.unicode = ASN1_BMPSTRING_new();
        if (info->programName->value.unicode == nullptr ||
            !ASN1_STRING_set(info->programName->value.unicode, name.constData(), static_cast<int>(name.size()))) {
            OutOfMemory();
        }
    }
    if (!url.isEmpty()) {
        const QByteArray ascii = url.toLatin1();
        info->moreInfo = SpcLink_new();
        if (info->moreInfo == nullptr) {
            OutOfMemory();
        }
        // 0 means url in SpcLink's order, whereas in SpcString above it means unicode.
        info->moreInfo->type = 0;
        info->moreInfo->value.url = ASN1_IA5STRING_new();
        if (info->moreInfo->value.url == nullptr ||
            !ASN1_STRING_set(info->moreInfo->value.url, ascii.constData(), static_cast<int>(ascii.size()))) {
            OutOfMemory();
        }
    }
    return Der<SpcSpOpusInfo, i2d_SpcSpOpusInfo>(info.get());
}

QByteArray StatementTypeDer() {
    struct StackFree {
        // Frees the object identifiers in the stack as well as the stack itself.
        void operator()(SpcStatementType* stack) const noexcept { sk_ASN1_OBJECT_pop_free(stack, ASN1_OBJECT_free); }
    };
    std::unique_ptr<SpcStatementType, StackFree> statement(sk_ASN1_OBJECT_new_null());
    Asn1ObjectPtr individual = Object(Oid::kIndividualCodeSigning);
    // The push stores the pointer without copying the object, and returns 0 on failure, in which
    // case individual still owns it.
    if (!statement || !sk_ASN1_OBJECT_push(statement.get(), individual.get())) {
        OutOfMemory();
    }
    // The stack owns the object now. This has to precede Der, which can throw: with two owners the
    // object would be freed twice.
    individual.release();
    return Der<SpcStatementType, i2d_SpcStatementType>(statement.get());
}

// Returns an empty array for null and for an identifier that does not fit the buffer, so a
// comparison with a known OID simply fails.
QByteArray DottedOid(const ASN1_OBJECT* object) {
    if (object == nullptr) {
        return {};
    }
    char text[128];
    // OBJ_obj2txt returns the length the full text needs, even when it had to cut it. A result of
    // 127 fits beside the NUL; 128 or more means a truncated text, which could pass for another
    // identifier.
    const int length = OBJ_obj2txt(text, sizeof text, object, 1);
    return length > 0 && length < static_cast<int>(sizeof text) ? QByteArray(text, length) : QByteArray();
}

qsizetype DerElementLength(QByteArrayView bytes) {
    const auto* start = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* p = start;
    long length = 0;
    int tag = 0;
    int objectClass = 0;
    // Moves p to the first byte of the value and sets length to the value's size. For 30 03 02 01
    // 05 p advances by 2 and length is 3, so the element takes 5 bytes; with one byte missing the
    // call reports an error and the result is 0.
    const int result = ASN1_get_object(&p, &length, &tag, &objectClass, static_cast<long>(bytes.size()));
    if ((result & 0x80) != 0 || result == 0x21) {  // an error, or an indefinite length
        // The failed call leaves entries in the thread's error queue, where they would show up in
        // the report of some later failure. This empties the whole queue, so a caller must collect
        // earlier errors first.
        ERR_clear_error();
        return 0;
    }
    const qsizetype whole = (p - start) + length;
    return whole <= bytes.size() ? whole : 0;
}

}  // namespace certservice::authenticode
