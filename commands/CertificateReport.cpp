#include "CoreOnly.h"

#include "CertificateReport.h"

#include <QLocale>

using namespace certservice;

namespace commands {
namespace {

const QString kLinha = QStringLiteral("\r\n");

QString SimOuNao(bool value) {
    return value ? QStringLiteral("Sim") : QStringLiteral("Não");
}

// The separator of the system's numeric short date ("/" in most locales,
// "." or "-" in others): the first character of the short format that is not
// a day, month or year letter. A format that spells the month out, or
// separates with spaces, has no such separator; "/" stands in.
QChar SeparadorDeData() {
    const QString format = QLocale::system().dateFormat(QLocale::ShortFormat);
    if (!format.contains(QStringLiteral("MMM"))) {
        for (const QChar character : format) {
            if (!character.isLetter()) {
                return character.isSpace() ? QLatin1Char('/') : character;
            }
        }
    }
    return QLatin1Char('/');
}

// DD/MM/YYYY in local time, without the time of day.
QString DataCurta(const QDateTime& moment) {
    const QString separator = SeparadorDeData();
    return moment.toLocalTime().date().toString(QStringLiteral("dd") + separator +
                                                QStringLiteral("MM") + separator +
                                                QStringLiteral("yyyy"));
}

// The prefix of each extended key usage line, by EKU name; nothing for the
// names the report does not list.
QString RotuloDoEku(int name) {
    switch (name) {
    case EkuName::Other: return QStringLiteral("Outro (");
    case EkuName::ServerAuth: return QStringLiteral("Autent. de servidor (");
    case EkuName::ClientAuth: return QStringLiteral("Autent. de cliente (");
    case EkuName::CodeSigning: return QStringLiteral("Assinatura de código (");
    case EkuName::EmailProtection: return QStringLiteral("Proteção de e-mail (");
    case EkuName::SmartCardLogon: return QStringLiteral("Smart card logon (");
    case EkuName::EncryptingFileSystem: return QStringLiteral("EFS (");
    default: return {};
    }
}

}  // namespace

QString RelatorioDoCertificado(const std::shared_ptr<ICertificate2>& certificado) {
    QString texto;
    texto += QStringLiteral("INFORMAÇÕES BÁSICAS:") + kLinha + kLinha;
    texto += QStringLiteral("Versão: ") + QString::number(certificado->Version()) + kLinha + kLinha;
    texto += QStringLiteral("Número de série: ") + certificado->SerialNumber() + kLinha + kLinha;
    texto += QStringLiteral("Validade: ") + DataCurta(certificado->ValidFromDate()) +
             QStringLiteral(" - ") + DataCurta(certificado->ValidToDate()) + kLinha + kLinha;
    texto += QStringLiteral("Imp. digital: ") + certificado->Thumbprint() + kLinha + kLinha;
    texto += QStringLiteral("Chave privativa: ") + SimOuNao(certificado->HasPrivateKey()) + kLinha +
             kLinha;
    texto += QStringLiteral("Nome Assunto: ") + certificado->SubjectName() + kLinha + kLinha;
    texto += QStringLiteral("Nome Emissor: ") + certificado->IssuerName() + kLinha + kLinha;

    static const struct {
        const char16_t* label;
        int type;
    } kNomes[] = {
        {u"Nome Assunto: ", CertInfo::SubjectSimpleName}, {u"Nome Emissor: ", CertInfo::IssuerSimpleName},
        {u"Email Assunto: ", CertInfo::SubjectEmailName}, {u"Email Emissor: ", CertInfo::IssuerEmailName},
        {u"UPN Assunto: ", CertInfo::SubjectUpn},         {u"UPN Emissor: ", CertInfo::IssuerUpn},
        {u"DNS Assunto: ", CertInfo::SubjectDnsName},     {u"DNS Emissor: ", CertInfo::IssuerDnsName},
    };
    for (const auto& nome : kNomes) {
        texto += QString::fromUtf16(nome.label) + certificado->GetInfo(nome.type) + kLinha + kLinha;
    }

    AcrescentarExtensoes(certificado, texto);
    AcrescentarPropriedadesEstendidas(certificado, texto);
    AcrescentarUsoDaChave(certificado, texto);
    return texto;
}

void AcrescentarExtensoes(const std::shared_ptr<ICertificate2>& certificado, QString& texto) {
    texto += QStringLiteral("EXTENSÕES:") + kLinha + kLinha;
    const auto extensoes = certificado->Extensions();
    const int count = extensoes->Count();
    for (int i = 1; i <= count; ++i) {
        const auto extensao = As<IExtension>(extensoes->Item(i));
        const auto oid = extensao->OID();
        texto += oid->FriendlyName() + QStringLiteral(" (") + oid->Value() + QStringLiteral("):") +
                 kLinha + extensao->EncodedData()->Format(true) + kLinha + kLinha;
    }
}

void AcrescentarPropriedadesEstendidas(const std::shared_ptr<ICertificate2>& certificado,
                                               QString& texto) {
    texto += QStringLiteral("PROPRIEDADES ESTENDIDAS:") + kLinha + kLinha;
    const auto propriedades = certificado->ExtendedProperties();
    const int count = propriedades->Count();
    const auto utilitarios = CoUtilities::Create();
    for (int i = 1; i <= count; ++i) {
        const auto propriedade = As<IExtendedProperty>(propriedades->Item(i));
        // The token a key lives on, for a certificate listed from one.
        if (propriedade->PropID() == PropId::KeyProviderInfo) {
            texto += QStringLiteral("Chave no token: ") + QString::fromUtf8(propriedade->Value(Encoding::Binary)) +
                     kLinha + kLinha;
            continue;
        }
        // Of the others, only the MD5 hash of the subject public key is shown.
        if (propriedade->PropID() != PropId::SubjectPublicKeyMd5Hash) {
            continue;
        }
        texto += QStringLiteral("Chave pública (MD5):") + kLinha +
                 utilitarios->BinaryToHex(propriedade->Value(Encoding::Binary)) + kLinha + kLinha;
    }
}

void AcrescentarUsoDaChave(const std::shared_ptr<ICertificate2>& certificado, QString& texto) {
    texto += QStringLiteral("USO DA CHAVE:") + kLinha + kLinha;
    const auto uso = certificado->KeyUsage();
    if (uso->IsPresent()) {
        const struct {
            const char16_t* label;
            bool value;
        } linhas[] = {
            {u"Marcado como critico: ", uso->IsCritical()},
            {u"Assinatura digital: ", uso->IsDigitalSignatureEnabled()},
            {u"Não-repudio: ", uso->IsNonRepudiationEnabled()},
            {u"Cifragem de chaves: ", uso->IsKeyEnciphermentEnabled()},
            {u"Cifragem de dados: ", uso->IsDataEnciphermentEnabled()},
            {u"Acordo de chaves: ", uso->IsKeyAgreementEnabled()},
            {u"Assinatura de certificados: ", uso->IsKeyCertSignEnabled()},
            {u"Assinatura de CRLs: ", uso->IsCRLSignEnabled()},
            {u"Somente cifragem: ", uso->IsEncipherOnlyEnabled()},
            {u"Somente decifragem: ", uso->IsDecipherOnlyEnabled()},
        };
        for (const auto& linha : linhas) {
            texto += QString::fromUtf16(linha.label) + SimOuNao(linha.value) + kLinha;
        }
        texto += kLinha;
    }

    texto += QStringLiteral("USO EXTENDIDO DA CHAVE:") + kLinha + kLinha;
    const auto usoEstendido = certificado->ExtendedKeyUsage();
    const auto ekus = usoEstendido->EKUs();
    const int count = ekus->Count();
    for (int i = 1; i <= count; ++i) {
        if (!usoEstendido->IsPresent()) {
            continue;
        }
        const auto eku = As<IEKU>(ekus->Item(i));
        const QString rotulo = RotuloDoEku(eku->Name());
        if (!rotulo.isEmpty()) {
            texto += rotulo + eku->OID() + QStringLiteral(")") + kLinha;
        }
    }
}

}  // namespace commands
