/*
 * Picks single names out of a subject or issuer and its alternative names. The public functions
 * mostly try sources in order and move on when one gives empty text; an empty result means nothing
 * was found. SimpleName falls back on EmailName, so a change there affects both. The NameSide
 * pointers are borrowed for the duration of the call.
 */
#include "NameInfo.h"

#include "Asn1Text.h"

#include <openssl/objects.h>

namespace certservice {

namespace {

constexpr char kUpnOid[] = "1.3.6.1.4.1.311.20.2.3";

// Of several attributes of one kind the last encoded is the most specific
// ("CN=Ana, CN=Users, DC=exemplo" names Ana).
QString MostSpecific(const X509_NAME* name, int nid) {
    // Each search resumes after the index it is given, so the loop ends on the last match: with
    // DC, CN=Users, CN=Ana encoded in that order, found goes from 1 to 2.
    int found = -1;
    for (int index = X509_NAME_get_index_by_NID(name, nid, -1); index >= 0;
         index = X509_NAME_get_index_by_NID(name, nid, index)) {
        found = index;
    }
    return found < 0 ? QString() : TextOf(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, found)));
}

// Reads d.ia5, so type must be one whose value is an IA5String, as GEN_EMAIL and GEN_DNS are.
QString FirstAlternative(const GENERAL_NAMES* names, int type) {
    for (int index = 0; names != nullptr && index < sk_GENERAL_NAME_num(names); ++index) {
        const GENERAL_NAME* entry = sk_GENERAL_NAME_value(names, index);
        if (entry->type == type) {
            return TextOf(entry->d.ia5);
        }
    }
    return {};
}

}  // namespace

QString SimpleName(const NameSide& side) {
    for (const int nid : {NID_commonName, NID_organizationalUnitName, NID_organizationName}) {
        const QString value = MostSpecific(side.name, nid);
        if (!value.isEmpty()) {
            return value;
        }
    }
    const QString email = EmailName(side);
    if (!email.isEmpty()) {
        return email;
    }
    // The last entry is the most specific; the zero check keeps count - 1 from becoming -1.
    const int count = X509_NAME_entry_count(side.name);
    return count == 0 ? QString()
                      : TextOf(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(side.name, count - 1)));
}

QString EmailName(const NameSide& side) {
    const QString alternative = FirstAlternative(side.alternativeNames, GEN_EMAIL);
    return !alternative.isEmpty() ? alternative : MostSpecific(side.name, NID_pkcs9_emailAddress);
}

QString UpnName(const NameSide& side) {
    const GENERAL_NAMES* names = side.alternativeNames;
    for (int index = 0; names != nullptr && index < sk_GENERAL_NAME_num(names); ++index) {
        const GENERAL_NAME* entry = sk_GENERAL_NAME_value(names, index);
        if (entry->type != GEN_OTHERNAME) {
            continue;
        }
        const OTHERNAME* other = entry->d.otherName;
        // The value's type is checked before its union is read; an entry that fails is skipped and
        // the search goes on.
        if (DottedOid(other->type_id) == QLatin1String(kUpnOid) && other->value != nullptr &&
            other->value->type == V_ASN1_UTF8STRING) {
            return TextOf(other->value->value.utf8string);
        }
    }
    return {};
}

QString DnsName(const NameSide& side) {
    const QString alternative = FirstAlternative(side.alternativeNames, GEN_DNS);
    return !alternative.isEmpty() ? alternative : MostSpecific(side.name, NID_commonName);
}

}  // namespace certservice
