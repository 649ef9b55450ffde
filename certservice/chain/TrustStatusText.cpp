/*
 * Turns trust status flags into Portuguese texts for people and fixed codes for scripts, both from
 * one table. The single-status lookups scan that table for an exact match, and the list versions
 * split a combined value into its bits and pass each one to the matching lookup.
 */
#include "TrustStatusText.h"

#include "CertService.h"

namespace certservice {

namespace {

// Each status with its machine name (for scripts, stable) and its text.
struct StatusText {
    // A single flag, compared whole: a value with two flags set matches no row.
    int status;
    const char* code;
    // UTF-16, so the accented letters reach QString::fromUtf16 unchanged.
    const char16_t* text;
};

// Row order does not affect the lists, which follow bit order. A status without a row gets the
// fallback from both lookups.
constexpr StatusText kStatusTexts[] = {
    {TrustStatus::NoError, "noError", u"OK"},
    {TrustStatus::NotTimeValid, "notTimeValid", u"Período inválido"},
    {TrustStatus::NotTimeNested, "notTimeNested", u"Período não aninhado"},
    {TrustStatus::Revoked, "revoked", u"Revogado"},
    {TrustStatus::NotSignatureValid, "notSignatureValid", u"Assinatura inválida"},
    {TrustStatus::NotValidForUsage, "notValidForUsage", u"Inválido para uso"},
    {TrustStatus::UntrustedRoot, "untrustedRoot", u"Raiz não confiável"},
    {TrustStatus::RevocationStatusUnknown, "revocationStatusUnknown", u"Revogação não determinada"},
    {TrustStatus::Cyclic, "cyclic", u"Ciclico"},
    {TrustStatus::InvalidExtension, "invalidExtension", u"Extensão inválida"},
    {TrustStatus::InvalidPolicyConstraints, "invalidPolicyConstraints", u"inválido - Policy Constraint"},
    {TrustStatus::InvalidBasicConstraints, "invalidBasicConstraints", u"inválido - Basic Constraint"},
    {TrustStatus::InvalidNameConstraints, "invalidNameConstraints", u"inválido - Name Constraint"},
    {TrustStatus::HasNotSupportedNameConstraint, "hasNotSupportedNameConstraint", u"Name Constraint não suportada"},
    {TrustStatus::HasNotDefinedNameConstraint, "hasNotDefinedNameConstraint", u"Name Constraint não definida"},
    {TrustStatus::HasNotPermittedNameConstraint, "hasNotPermittedNameConstraint", u"Name Constraint não permitida"},
    {TrustStatus::HasExcludedNameConstraint, "hasExcludedNameConstraint", u"Name Constraint excluída"},
    {TrustStatus::PartialChain, "partialChain", u"Cadeia parcial"},
    {TrustStatus::CtlNotTimeValid, "ctlNotTimeValid", u"CTL expirada"},
    {TrustStatus::CtlNotSignatureValid, "ctlNotSignatureValid", u"Assinatura da CTL inválida"},
    {TrustStatus::CtlNotValidForUsage, "ctlNotValidForUsage", u"CTL não válida para uso"},
    {TrustStatus::OfflineRevocation, "offlineRevocation", u"Revogado (off-line)"},
    {TrustStatus::NoIssuanceChainPolicy, "noIssuanceChainPolicy", u"TRUST_NO_ISSUANCE_CHAIN_POLICY"},
};

}  // namespace

QString TrustStatusText(int status) {
    for (const StatusText& entry : kStatusTexts) {
        if (entry.status == status) {
            return QString::fromUtf16(entry.text);
        }
    }
    return QStringLiteral("Problema desconhecido");
}

QString TrustStatusCode(int status) {
    for (const StatusText& entry : kStatusTexts) {
        if (entry.status == status) {
            return QString::fromLatin1(entry.code);
        }
    }
    return QStringLiteral("unknown");
}

namespace {

// Gives one entry per set bit, lowest bit first, so 0 gives an empty list rather than "OK".
// InvalidNameConstraints | HasExcludedNameConstraint gives two entries.
QStringList EachFlag(int combined, QString (*describe)(int)) {
    QStringList texts;
    // Unsigned, so that bit 31 can be tested like the others.
    const auto bits = static_cast<unsigned>(combined);
    for (int bit = 0; bit < 32; ++bit) {
        const unsigned flag = 1u << bit;
        if ((bits & flag) != 0) {
            // A bit the table lacks still adds the fallback, which may therefore appear more than
            // once.
            texts.append(describe(static_cast<int>(flag)));
        }
    }
    return texts;
}

}  // namespace

QStringList TrustStatusTexts(int combined) {
    return EachFlag(combined, TrustStatusText);
}

// Lines up with TrustStatusTexts: for the same value, entry i of both lists describes the same
// bit.
QStringList TrustStatusCodes(int combined) {
    return EachFlag(combined, TrustStatusCode);
}

}  // namespace certservice
