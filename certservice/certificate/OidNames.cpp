/*
 * Turns an extension's object identifier into a name to show to a user. The OID is first written
 * in dotted form, which serves both as the search key for the fixed table and as the last
 * fallback, so an unknown extension still gets a label. OpenSSL's object table is asked only when
 * the fixed table has no match.
 */
#include "OidNames.h"

#include "Asn1Text.h"

#include <openssl/objects.h>

namespace certservice {

namespace {

struct ExtensionName {
    const char* oid;
    const char* name;  // UTF-8
};

// Keys are compared as whole strings, so each must be the exact dotted form. The order of rows has
// no effect on the result as long as no OID appears twice; the first match would win.
constexpr ExtensionName kExtensionNames[] = {
    {"2.5.29.9", "Atributos de diretório do assunto"},
    {"2.5.29.14", "Identificador da chave do assunto"},
    {"2.5.29.15", "Uso da chave"},
    {"2.5.29.16", "Período de uso da chave privada"},
    {"2.5.29.17", "Nome alternativo do assunto"},
    {"2.5.29.18", "Nome alternativo do emissor"},
    {"2.5.29.19", "Restrições básicas"},
    {"2.5.29.30", "Restrições de nome"},
    {"2.5.29.31", "Pontos de distribuição de CRL"},
    {"2.5.29.32", "Políticas de certificado"},
    {"2.5.29.33", "Mapeamentos de políticas"},
    {"2.5.29.35", "Identificador da chave da autoridade"},
    {"2.5.29.36", "Restrições de políticas"},
    {"2.5.29.37", "Uso estendido da chave"},
    {"2.5.29.46", "CRL mais recente"},
    {"2.5.29.54", "Inibir qualquer política"},
    {"1.3.6.1.5.5.7.1.1", "Acesso às informações da autoridade"},
    {"1.3.6.1.5.5.7.1.3", "Declarações de certificado qualificado"},
    {"1.3.6.1.5.5.7.1.11", "Acesso às informações do assunto"},
    {"1.3.6.1.5.5.7.48.1.5", "Sem verificação de revogação OCSP"},
    {"1.3.6.1.4.1.11129.2.4.2", "Lista de carimbos de certificado (SCT)"},
    {"1.3.6.1.4.1.311.20.2", "Nome do modelo de certificado"},
    {"1.3.6.1.4.1.311.21.1", "Versão da AC"},
    {"1.3.6.1.4.1.311.21.7", "Informações do modelo de certificado"},
    {"1.3.6.1.4.1.311.21.10", "Políticas de aplicativo"},
    {"2.16.840.1.113730.1.1", "Tipo de certificado Netscape"},
    {"2.16.840.1.113730.1.13", "Comentário Netscape"},
};

}  // namespace

QString ExtensionFriendlyName(const ASN1_OBJECT* object) {
    const QString dotted = DottedOid(object);
    for (const ExtensionName& entry : kExtensionNames) {
        if (dotted == QLatin1String(entry.oid)) {
            return QString::fromUtf8(entry.name);
        }
    }
    // NID_undef has to be ruled out first, because OpenSSL has a long name for it too
    // ("undefined"), which would hide the dotted OID.
    const int nid = OBJ_obj2nid(object);
    const char* longName = nid != NID_undef ? OBJ_nid2ln(nid) : nullptr;
    return longName != nullptr ? QString::fromUtf8(longName) : dotted;
}

}  // namespace certservice
