/*
 * Turns the common X.509 extensions into lines of Portuguese text, each with an indent level.
 * KnownExtensionLines picks a reader by the extension's NID; the reader decodes the value into an
 * OpenSSL structure it owns, copies the text out and frees the structure on return. No result
 * means either that the NID has no reader or that the value did not decode, and the caller cannot
 * tell which from the result. The readers share only constant tables and OpenSSL's error queue,
 * which is emptied before returning.
 */
#include "KnownExtensionText.h"

#include "Asn1Text.h"
#include "DistinguishedName.h"
#include "ExtendedKeyUsageNames.h"
#include "GeneralNameText.h"
#include "OpenSslPtr.h"

#include <QStringList>

#include <openssl/err.h>
#include <openssl/x509v3.h>

namespace certservice {

namespace {

// Copies the content bytes alone, without the ASN.1 tag and length, so the result outlives the
// string it came from.
QByteArray BytesOf(const ASN1_STRING* value) {
    return QByteArray(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                      ASN1_STRING_length(value));
}

// The extension's value decoded as its type, owned.
template <class T, auto FreeFunction>
OpenSslPtr<T, FreeFunction> Decoded(X509_EXTENSION* extension) {
    // OpenSSL picks the decoder by the extension's own NID and returns void*, so the cast is right
    // only if T is the type for that NID. The switch in KnownExtensionLines keeps the two in step:
    // a new case must name the matching type and free function. A value that does not decode gives
    // a null pointer.
    return OpenSslPtr<T, FreeFunction>(static_cast<T*>(X509V3_EXT_d2i(extension)));
}

struct NamedOid {
    const char* oid;
    const char* name;  // UTF-8
};

// Searches the half-open range from begin to end; an empty string means that the OID is not in it.
QString NameIn(const NamedOid* begin, const NamedOid* end, const QString& dotted) {
    for (const NamedOid* entry = begin; entry != end; ++entry) {
        if (dotted == QLatin1String(entry->oid)) {
            return QString::fromUtf8(entry->name);
        }
    }
    return {};
}

// --- key usage ---------------------------------------------------------

constexpr const char* kKeyUsageBits[] = {
    "Assinatura digital",         "Não repúdio",           "Cifragem de chaves",
    "Cifragem de dados",          "Acordo de chaves",      "Assinatura de certificados",
    "Assinatura de CRLs",         "Somente cifragem",      "Somente decifragem",
};

std::optional<TextLines> KeyUsageLines(X509_EXTENSION* extension) {
    const auto bits = Decoded<ASN1_BIT_STRING, ASN1_BIT_STRING_free>(extension);
    if (!bits) {
        return std::nullopt;
    }
    TextLines lines;
    // The table index is the ASN.1 bit number, counted from the most significant bit of the first
    // byte. A first byte of 0x06 has bits 5 and 6 set and gives "Assinatura de certificados" and
    // "Assinatura de CRLs". Bits beyond the encoded length read as 0, so a one-byte value is fine
    // although bit 8 would be in a second byte.
    for (int bit = 0; bit < static_cast<int>(std::size(kKeyUsageBits)); ++bit) {
        if (ASN1_BIT_STRING_get_bit(bits.get(), bit) != 0) {
            lines.append({0, QString::fromUtf8(kKeyUsageBits[bit])});
        }
    }
    // A decoded value with no known bit set still gets a line, so it does not show as blank.
    if (lines.isEmpty()) {
        lines.append({0, QStringLiteral("Nenhum uso")});
    }
    return lines;
}

// --- extended key usage -----------------------------------------------

// "Name (OID)": ours, else OpenSSL's long name; the OID alone when nobody
// names it.
QString NamedOidText(const ASN1_OBJECT* object, const QString& ours) {
    const QString dotted = DottedOid(object);
    QString name = ours;
    if (name.isEmpty()) {
        // An OID that OpenSSL does not know has NID_undef, whose long name is a placeholder, so it
        // is not asked for.
        const int nid = OBJ_obj2nid(object);
        const char* longName = nid != NID_undef ? OBJ_nid2ln(nid) : nullptr;
        name = longName != nullptr ? QString::fromUtf8(longName) : QString();
    }
    // The comparison avoids writing an OID twice when its name is just its dotted form. Otherwise
    // server authentication reads "Autenticação de servidor (1.3.6.1.5.5.7.3.1)".
    return name.isEmpty() || name == dotted ? dotted : QStringLiteral("%1 (%2)").arg(name, dotted);
}

std::optional<TextLines> ExtendedKeyUsageLines(X509_EXTENSION* extension) {
    const auto usages = Decoded<EXTENDED_KEY_USAGE, EXTENDED_KEY_USAGE_free>(extension);
    if (!usages) {
        return std::nullopt;
    }
    TextLines lines;
    for (int index = 0; index < sk_ASN1_OBJECT_num(usages.get()); ++index) {
        const ASN1_OBJECT* usage = sk_ASN1_OBJECT_value(usages.get(), index);
        lines.append({0, NamedOidText(usage, ExtendedKeyUsageName(DottedOid(usage)))});
    }
    return lines;
}

// --- basic constraints -----------------------------------------------

std::optional<TextLines> BasicConstraintsLines(X509_EXTENSION* extension) {
    const auto constraints = Decoded<BASIC_CONSTRAINTS, BASIC_CONSTRAINTS_free>(extension);
    if (!constraints) {
        return std::nullopt;
    }
    // A path length matters only for an authority, so it is not looked at for an end entity.
    if (constraints->ca == 0) {
        return TextLines{{0, QStringLiteral("Tipo de titular: entidade final")}};
    }
    TextLines lines{{0, QStringLiteral("Tipo de titular: autoridade certificadora")}};
    // An absent path length means no limit, which is different from an encoded 0: that one is
    // shown as "0" and allows no further authority below this one.
    if (constraints->pathlen == nullptr) {
        lines.append({0, QStringLiteral("Comprimento máximo do caminho: sem limite")});
    } else {
        // Going through a BIGNUM prints a number of any size, where a conversion to long could
        // overflow. If either conversion fails the line says "ilegível" instead of dropping the
        // field.
        const BignumPtr number(ASN1_INTEGER_to_BN(constraints->pathlen, nullptr));
        char* decimal = number ? BN_bn2dec(number.get()) : nullptr;
        lines.append({0, QStringLiteral("Comprimento máximo do caminho: %1")
                             .arg(decimal != nullptr ? QString::fromLatin1(decimal)
                                                     : QStringLiteral("ilegível"))});
        // BN_bn2dec allocates the string, so it is released here once its text has been copied;
        // null is accepted.
        OPENSSL_free(decimal);
    }
    return lines;
}

// --- names -------------------------------------------------------------

std::optional<TextLines> AlternativeNameLines(X509_EXTENSION* extension) {
    const auto names = Decoded<GENERAL_NAMES, GENERAL_NAMES_free>(extension);
    if (!names) {
        return std::nullopt;
    }
    return GeneralNamesLines(names.get());
}

std::optional<TextLines> NameConstraintsLines(X509_EXTENSION* extension) {
    const auto constraints = Decoded<NAME_CONSTRAINTS, NAME_CONSTRAINTS_free>(extension);
    if (!constraints) {
        return std::nullopt;
    }
    TextLines lines;
    // Serves both lists, which are optional: a missing or empty one adds no heading. Lines are
    // captured by reference, so the order of the two calls below is the order shown.
    const auto subtrees = [&lines](const char* heading, STACK_OF(GENERAL_SUBTREE) * trees) {
        if (trees == nullptr || sk_GENERAL_SUBTREE_num(trees) == 0) {
            return;
        }
        lines.append({0, QString::fromUtf8(heading)});
        for (int index = 0; index < sk_GENERAL_SUBTREE_num(trees); ++index) {
            AppendIndented(lines, GeneralNameLines(sk_GENERAL_SUBTREE_value(trees, index)->base));
        }
    };
    subtrees("Permitidos:", constraints->permittedSubtrees);
    subtrees("Excluídos:", constraints->excludedSubtrees);
    return lines;
}

// --- key identifiers -----------------------------------------------------

std::optional<TextLines> SubjectKeyIdLines(X509_EXTENSION* extension) {
    const auto identifier = Decoded<ASN1_OCTET_STRING, ASN1_OCTET_STRING_free>(extension);
    if (!identifier) {
        return std::nullopt;
    }
    return TextLines{{0, ColonHex(BytesOf(identifier.get()))}};
}

std::optional<TextLines> AuthorityKeyIdLines(X509_EXTENSION* extension) {
    // The three fields are optional and are tested one by one; an identifier with none of them
    // gives an empty list, not nullopt.
    const auto identifier = Decoded<AUTHORITY_KEYID, AUTHORITY_KEYID_free>(extension);
    if (!identifier) {
        return std::nullopt;
    }
    TextLines lines;
    if (identifier->keyid != nullptr) {
        lines.append({0, QStringLiteral("Identificador da chave: ") + ColonHex(BytesOf(identifier->keyid))});
    }
    if (identifier->issuer != nullptr) {
        lines.append({0, QStringLiteral("Emissor do certificado:")});
        AppendIndented(lines, GeneralNamesLines(identifier->issuer));
    }
    if (identifier->serial != nullptr) {
        lines.append({0, QStringLiteral("Número de série do certificado: ") +
                             ColonHex(BytesOf(identifier->serial))});
    }
    return lines;
}

// --- CRL distribution points -------------------------------------------------

constexpr const char* kReasons[] = {
    nullptr,  // bit 0 is unused
    "Chave comprometida",   "AC comprometida",       "Afiliação alterada",
    "Substituído",          "Cessação de operação",  "Certificado suspenso",
    "Privilégio retirado",  "AA comprometida",
};

// DistinguishedNameText takes a whole X509_NAME, so the loose entries are copied into a temporary
// one and stay owned by the extension. Set 0 opens a relative name and -1 joins the previous
// entry's, so CN=A and OU=B read "CN=A + OU=B" and not as two names separated by a comma. Gives an
// empty string if the temporary name cannot be allocated.
QString RelativeNameText(const STACK_OF(X509_NAME_ENTRY) * entries) {
    const X509NamePtr name(X509_NAME_new());
    for (int index = 0; name && index < sk_X509_NAME_ENTRY_num(entries); ++index) {
        // Every attribute in one relative name, as it was encoded.
        X509_NAME_add_entry(name.get(), sk_X509_NAME_ENTRY_value(entries, index), -1,
                            index == 0 ? 0 : -1);
    }
    return name ? Printable(DistinguishedNameText(name.get())) : QString();
}

std::optional<TextLines> CrlDistributionPointLines(X509_EXTENSION* extension) {
    const auto points = Decoded<CRL_DIST_POINTS, CRL_DIST_POINTS_free>(extension);
    if (!points) {
        return std::nullopt;
    }
    TextLines lines;
    for (int index = 0; index < sk_DIST_POINT_num(points.get()); ++index) {
        const DIST_POINT* point = sk_DIST_POINT_value(points.get(), index);
        lines.append({0, QStringLiteral("Ponto de distribuição %1:").arg(index + 1)});
        // The type tells which member of the name union is in use: 0 is a list of full names,
        // otherwise it is a name relative to the CRL issuer. It must be tested before either
        // member is read. A point may also have no name at all, and then only its other fields are
        // listed.
        if (point->distpoint != nullptr && point->distpoint->type == 0) {
            AppendIndented(lines, GeneralNamesLines(point->distpoint->name.fullname));
        } else if (point->distpoint != nullptr) {
            lines.append({1, QStringLiteral("Nome relativo ao emissor da CRL: ") +
                                 RelativeNameText(point->distpoint->name.relativename)});
        }
        if (point->reasons != nullptr) {
            QStringList reasons;
            // Starts at 1 because entry 0 of the table is null. With bits 1 and 4 set the line
            // reads "Motivos: Chave comprometida, Substituído".
            for (int bit = 1; bit < static_cast<int>(std::size(kReasons)); ++bit) {
                if (ASN1_BIT_STRING_get_bit(point->reasons, bit) != 0) {
                    reasons.append(QString::fromUtf8(kReasons[bit]));
                }
            }
            lines.append({1, QStringLiteral("Motivos: ") + reasons.join(QLatin1String(", "))});
        }
        if (point->CRLissuer != nullptr) {
            lines.append({1, QStringLiteral("Emissor da CRL:")});
            // Indented by 2 because the heading above is itself at level 1.
            AppendIndented(lines, GeneralNamesLines(point->CRLissuer), 2);
        }
    }
    return lines;
}

// --- information access ------------------------------------------------

constexpr NamedOid kAccessMethods[] = {
    {"1.3.6.1.5.5.7.48.1", "OCSP"},
    {"1.3.6.1.5.5.7.48.2", "Emissor da AC"},
    {"1.3.6.1.5.5.7.48.3", "Carimbo do tempo"},
    {"1.3.6.1.5.5.7.48.5", "Repositório da AC"},
};

std::optional<TextLines> InformationAccessLines(X509_EXTENSION* extension) {
    // Authority and subject information access have the same syntax, a list of method and location
    // pairs, so this one type decodes both.
    const auto access = Decoded<AUTHORITY_INFO_ACCESS, AUTHORITY_INFO_ACCESS_free>(extension);
    if (!access) {
        return std::nullopt;
    }
    TextLines lines;
    for (int index = 0; index < sk_ACCESS_DESCRIPTION_num(access.get()); ++index) {
        const ACCESS_DESCRIPTION* description = sk_ACCESS_DESCRIPTION_value(access.get(), index);
        const QString dotted = DottedOid(description->method);
        QString method = NameIn(std::begin(kAccessMethods), std::end(kAccessMethods), dotted);
        // A known method gives "OCSP (1.3.6.1.5.5.7.48.1)", an unknown one "Método" and its OID.
        // The two-argument arg() fills both places in one pass, so a percent sign in the first
        // text is never taken for a placeholder.
        method = method.isEmpty() ? QStringLiteral("Método %1").arg(dotted)
                                  : QStringLiteral("%1 (%2)").arg(method, dotted);
        lines.append(HeadedNameLines(method, description->location));
    }
    return lines;
}

// --- certificate policies ----------------------------------------------

QString UserNoticeText(const USERNOTICE* notice) {
    // Both halves of a notice are optional. An organization "AC Teste" with numbers 1 and 2 and
    // the text "Uso restrito" gives "AC Teste, aviso 1, 2 – Uso restrito"; with one half missing
    // the dash goes too.
    QStringList parts;
    if (notice->noticeref != nullptr) {
        QStringList numbers;
        for (int index = 0; index < sk_ASN1_INTEGER_num(notice->noticeref->noticenos); ++index) {
            numbers.append(QString::number(
                ASN1_INTEGER_get(sk_ASN1_INTEGER_value(notice->noticeref->noticenos, index))));
        }
        parts.append(QStringLiteral("%1, aviso %2")
                         .arg(Printable(TextOf(notice->noticeref->organization)),
                              numbers.join(QLatin1String(", "))));
    }
    if (notice->exptext != nullptr) {
        parts.append(Printable(TextOf(notice->exptext)));
    }
    return parts.join(QStringLiteral(" – "));
}

TextLines QualifierLines(const POLICYQUALINFO* qualifier) {
    // The qualifier's OID decides which member of the union d is valid, so each case reads only
    // its own.
    switch (OBJ_obj2nid(qualifier->pqualid)) {
    case NID_id_qt_cps:
        return {{0, QStringLiteral("Declaração de práticas (DPC): ") +
                        Printable(TextOf(qualifier->d.cpsuri))}};
    case NID_id_qt_unotice:
        return {{0, QStringLiteral("Aviso ao usuário: ") + UserNoticeText(qualifier->d.usernotice)}};
    default: {
        // A null pointer makes i2d_ASN1_TYPE allocate the buffer, which this function then owns.
        // The hex text is built from a copy before the buffer is freed; a failed encoding leaves
        // the value empty but still shows the OID.
        unsigned char* der = nullptr;
        const int length = i2d_ASN1_TYPE(qualifier->d.other, &der);
        const QString value = length > 0
                                  ? SpacedHex(QByteArray(reinterpret_cast<const char*>(der), length))
                                  : QString();
        OPENSSL_free(der);
        ERR_clear_error();
        return {{0, QStringLiteral("Qualificador %1: %2").arg(DottedOid(qualifier->pqualid), value)}};
    }
    }
}

std::optional<TextLines> CertificatePoliciesLines(X509_EXTENSION* extension) {
    const auto policies = Decoded<CERTIFICATEPOLICIES, CERTIFICATEPOLICIES_free>(extension);
    if (!policies) {
        return std::nullopt;
    }
    TextLines lines;
    for (int index = 0; index < sk_POLICYINFO_num(policies.get()); ++index) {
        const POLICYINFO* policy = sk_POLICYINFO_value(policies.get(), index);
        const QString dotted = DottedOid(policy->policyid);
        QString text = OBJ_obj2nid(policy->policyid) == NID_any_policy
                           ? QStringLiteral("Política: qualquer política (%1)").arg(dotted)
                           : QStringLiteral("Política: %1").arg(dotted);
        // Qualifiers are optional, and a null stack counts as none, which also keeps the loop
        // below from running.
        const int qualifiers = policy->qualifiers != nullptr
                                   ? sk_POLICYQUALINFO_num(policy->qualifiers)
                                   : 0;
        // The colon is added only when qualifier lines follow it.
        lines.append({0, qualifiers > 0 ? text + QLatin1Char(':') : text});
        for (int q = 0; q < qualifiers; ++q) {
            AppendIndented(lines, QualifierLines(sk_POLICYQUALINFO_value(policy->qualifiers, q)));
        }
    }
    return lines;
}

}  // namespace

// An empty list and nullopt differ: the first is a value that decoded but had nothing to show, the
// second a value with no text from here.
std::optional<TextLines> KnownExtensionLines(X509_EXTENSION* extension) {
    std::optional<TextLines> lines;
    switch (OBJ_obj2nid(X509_EXTENSION_get_object(extension))) {
    case NID_key_usage:
        lines = KeyUsageLines(extension);
        break;
    case NID_ext_key_usage:
        lines = ExtendedKeyUsageLines(extension);
        break;
    case NID_basic_constraints:
        lines = BasicConstraintsLines(extension);
        break;
    case NID_subject_alt_name:
    case NID_issuer_alt_name:
        lines = AlternativeNameLines(extension);
        break;
    case NID_name_constraints:
        lines = NameConstraintsLines(extension);
        break;
    case NID_subject_key_identifier:
        lines = SubjectKeyIdLines(extension);
        break;
    case NID_authority_key_identifier:
        lines = AuthorityKeyIdLines(extension);
        break;
    case NID_crl_distribution_points:
        lines = CrlDistributionPointLines(extension);
        break;
    case NID_info_access:
    case NID_sinfo_access:
        lines = InformationAccessLines(extension);
        break;
    case NID_certificate_policies:
        lines = CertificatePoliciesLines(extension);
        break;
    default:
        break;
    }
    // A failed decode leaves entries in the thread's OpenSSL error queue, where a later, unrelated
    // call could be blamed for them. Clearing after the switch covers every reader, and also
    // discards errors queued before this call.
    ERR_clear_error();
    return lines;
}

}  // namespace certservice
