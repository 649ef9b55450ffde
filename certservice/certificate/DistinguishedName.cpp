#include "DistinguishedName.h"

#include "Asn1Text.h"

#include <QStringList>

#include <openssl/objects.h>


namespace certservice {

namespace {

// The labels desktop certificate tools use; an attribute outside this table
// is written "OID.<dotted>=value", so every name reads back unambiguously.
struct AttributeLabel {
    int nid;
    const char* label;
};

constexpr AttributeLabel kLabels[] = {
    {NID_commonName, "CN"},
    {NID_organizationName, "O"},
    {NID_organizationalUnitName, "OU"},
    {NID_localityName, "L"},
    {NID_stateOrProvinceName, "S"},
    {NID_countryName, "C"},
    {NID_pkcs9_emailAddress, "E"},
    {NID_serialNumber, "SERIALNUMBER"},
    {NID_streetAddress, "STREET"},
    {NID_title, "T"},
    {NID_givenName, "G"},
    {NID_surname, "SN"},
    {NID_initials, "I"},
    {NID_domainComponent, "DC"},
    {NID_description, "Description"},
    {NID_postalCode, "PostalCode"},
    {NID_postOfficeBox, "POBox"},
    {NID_telephoneNumber, "Phone"},
    {NID_dnQualifier, "dnQualifier"},
    {NID_pkcs9_unstructuredName, "UnstructuredName"},
    {NID_pkcs9_unstructuredAddress, "UnstructuredAddress"},
};

QString LabelOf(const ASN1_OBJECT* object) {
    const int nid = OBJ_obj2nid(object);
    for (const AttributeLabel& entry : kLabels) {
        if (entry.nid == nid) {
            return QString::fromLatin1(entry.label);
        }
    }
    return QStringLiteral("OID.") + DottedOid(object);
}

// A value that holds a separator, a quote or edge spaces is put in double
// quotes, with each inner quote doubled; others are written as they are.
QString QuotedIfNeeded(const QString& value) {
    static const QString kSpecial = QStringLiteral(",+=\"\r\n<>#;");
    bool needsQuotes = !value.isEmpty() && (value.front() == QLatin1Char(' ') ||
                                            value.back() == QLatin1Char(' '));
    for (const QChar character : value) {
        needsQuotes = needsQuotes || kSpecial.contains(character);
    }
    if (!needsQuotes) {
        return value;
    }
    QString doubled = value;
    doubled.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + doubled + QLatin1Char('"');
}

}  // namespace

// Relative names are written most specific first, the reverse of their
// encoding order, joined by ", "; the attributes of one multi-valued relative
// name are joined by " + " in their encoding order.
QString DistinguishedNameText(const X509_NAME* name) {
    QList<QStringList> relativeNames;
    int currentSet = -1;
    for (int index = 0; index < X509_NAME_entry_count(name); ++index) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, index);
        const QString attribute = LabelOf(X509_NAME_ENTRY_get_object(entry)) + QLatin1Char('=') +
                                  QuotedIfNeeded(TextOf(X509_NAME_ENTRY_get_data(entry)));
        const int set = X509_NAME_ENTRY_set(entry);
        if (relativeNames.isEmpty() || set != currentSet) {
            relativeNames.append(QStringList());
            currentSet = set;
        }
        relativeNames.back().append(attribute);
    }
    QStringList parts;
    for (auto relative = relativeNames.crbegin(); relative != relativeNames.crend(); ++relative) {
        parts.append(relative->join(QLatin1String(" + ")));
    }
    return parts.join(QLatin1String(", "));
}

}  // namespace certservice
