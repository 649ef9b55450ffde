/*
 * Turns trust status values into Portuguese texts. A combined value is taken apart bit by bit, and
 * each set bit goes through the same table lookup as a single status, so both functions word a
 * status alike.
 */
#include "TrustStatusText.h"

#include "CertService.h"

namespace certservice {

namespace {

struct StatusText {
    int status;
    const char16_t* text;
};

constexpr StatusText kStatusTexts[] = {
    {TrustStatus::NoError, u"OK"},
    {TrustStatus::NotTimeValid, u"Período inválido"},
    {TrustStatus::NotTimeNested, u"Período não aninhado"},
    {TrustStatus::Revoked, u"Revogado"},
    {TrustStatus::NotSignatureValid, u"Assinatura inválida"},
    {TrustStatus::NotValidForUsage, u"Inválido para uso"},
    {TrustStatus::UntrustedRoot, u"Raiz não confiável"},
    {TrustStatus::RevocationStatusUnknown, u"Revogação não determinada"},
    {TrustStatus::Cyclic, u"Ciclico"},
    {TrustStatus::InvalidExtension, u"Extensão inválida"},
    {TrustStatus::InvalidPolicyConstraints, u"inválido - Policy Constraint"},
    {TrustStatus::InvalidBasicConstraints, u"inválido - Basic Constraint"},
    {TrustStatus::InvalidNameConstraints, u"inválido - Name Constraint"},
    {TrustStatus::HasNotSupportedNameConstraint, u"Name Constraint não suportada"},
    {TrustStatus::HasNotDefinedNameConstraint, u"Name Constraint não definida"},
    {TrustStatus::HasNotPermittedNameConstraint, u"Name Constraint não permitida"},
    {TrustStatus::HasExcludedNameConstraint, u"Name Constraint excluída"},
    {TrustStatus::PartialChain, u"Cadeia parcial"},
    {TrustStatus::CtlNotTimeValid, u"CTL expirada"},
    {TrustStatus::CtlNotSignatureValid, u"Assinatura da CTL inválida"},
    {TrustStatus::CtlNotValidForUsage, u"CTL não válida para uso"},
    {TrustStatus::OfflineRevocation, u"Revogado (off-line)"},
    {TrustStatus::NoIssuanceChainPolicy, u"TRUST_NO_ISSUANCE_CHAIN_POLICY"},
};

}  // namespace

// Looks for an entry equal to the whole value, not for bits within it, so flags joined with OR
// must go through TrustStatusTexts. A value without an entry gets the general text at the end,
// never an empty string.
QString TrustStatusText(int status) {
    for (const StatusText& entry : kStatusTexts) {
        if (entry.status == status) {
            return QString::fromUtf16(entry.text);
        }
    }
    return QStringLiteral("Problema desconhecido");
}

// Lists the lowest bit first: 5 gives the text of 1, then that of 4. A bit the table does not know
// still adds its general text, so the list is as long as the number of set bits; 0 gives an empty
// list.
QStringList TrustStatusTexts(int combined) {
    QStringList texts;
    const auto bits = static_cast<unsigned>(combined);
    for (int bit = 0; bit < 32; ++bit) {
        // Unsigned, so that bit 31 can be formed and tested like the others.
        const unsigned flag = 1u << bit;
        if ((bits & flag) != 0) {
            texts.append(TrustStatusText(static_cast<int>(flag)));
        }
    }
    return texts;
}

}  // namespace certservice
