// The store commands: list, show, import, export and remove a certificate,
// and export a whole store; the options make the request of the window's
// use cases (commands/ListStore.h, ImportCertificates.h,
// ExportCertificate.h, ExportStore.h), their results become lines and JSON.

#include "CoreOnly.h"

#include "Arguments.h"
#include "Batch.h"
#include "CertificateJson.h"
#include "Confirmation.h"
#include "ExitCode.h"
#include "Handlers.h"
#include "Output.h"
#include "OutputNames.h"
#include "Plural.h"
#include "Selection.h"
#include "StoreNames.h"
#include "ToolInteraction.h"

#include "CertificateReport.h"
#include "ExportCertificate.h"
#include "ExportStore.h"
#include "ImportCertificates.h"
#include "ListStore.h"

#include <QJsonArray>

using namespace certservice;

namespace cli {
namespace {

std::shared_ptr<IStore3> OpenForChanges(const QString& storeName) {
    auto store = CoStore::Create();
    store->Open(StoreLocation::CurrentUser, storeName, kStoreCommandMode);
    return store;
}

}  // namespace

int List(const Arguments& arguments, Output& output) {
    const QString storeName = StoreNameOf(arguments.operands.at(0));
    const commands::ListStoreResult store = commands::ListStore(storeName, kStoreCommandMode);
    QJsonArray listed;
    for (int i = 1; i <= store.certificates->Count(); ++i) {
        const commands::ListedCertificate item = commands::ListedAt(store, i - 1);
        const auto& certificate = item.certificate;
        const std::optional<KeyOnToken>& token = item.token;
        QString line = QStringLiteral("%1\t%2\t%3")
                           .arg(i)
                           .arg(certificate->Thumbprint(), certificate->GetInfo(CertInfo::SubjectSimpleName));
        if (token) {
            line += QStringLiteral("\ttoken \"%1\"").arg(token->tokenLabel);
        }
        output.Result(line);
        QJsonObject json = CertificateJson(*certificate);
        json.insert(QStringLiteral("position"), i);
        if (token) {
            json.insert(QStringLiteral("token"), QJsonObject{{QStringLiteral("label"), token->tokenLabel},
                                                             {QStringLiteral("serial"), token->tokenSerial},
                                                             {QStringLiteral("slot"), token->slotDescription},
                                                             {QStringLiteral("module"), token->modulePath}});
        }
        listed.append(json);
    }
    output.Set(QStringLiteral("store"), storeName);
    output.Set(QStringLiteral("certificates"), listed);
    return kSuccess;
}

int Show(const Arguments& arguments, Output& output) {
    const QString storeName = StoreNameOf(arguments.operands.at(0));
    const commands::SelectedCertificate chosen =
        ChooseCertificate(storeName, kStoreCommandMode, arguments.operands.at(1));
    QString report = commands::CertificateReport(chosen.certificate);
    output.Set(QStringLiteral("store"), storeName);
    output.Set(QStringLiteral("certificate"), CertificateJson(*chosen.certificate));
    output.Set(QStringLiteral("report"), report);
    // The window's CR LF lines, as a terminal shows lines.
    report.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    while (report.endsWith(QLatin1Char('\n'))) {
        report.chop(1);
    }
    output.Result(report);
    return kSuccess;
}

int Import(const Arguments& arguments, Output& output) {
    const QString storeName = StoreNameOf(arguments.operands.at(0));
    const auto store = OpenForChanges(storeName);
    return RunOverFiles(arguments.operands.mid(1), output, [&](const QString& file) {
        ForgetAnswers();
        const int added = commands::ImportCertificates({store, file, commands::ImportPassword::PfxOnly},
                                                       CommandInteraction())->added;
        if (AnsweredNo()) {
            throw InputFailure(QStringLiteral("A confirmação foi recusada: nada foi adicionado ao repositório \"%1\".")
                                   .arg(storeName));
        }
        FileResult result;
        result.lines << commands::Plural(added, QStringLiteral("certificado novo no repositório \"%1\""),
                                         QStringLiteral("certificados novos no repositório \"%1\""))
                             .arg(storeName);
        result.json = {{QStringLiteral("store"), storeName}, {QStringLiteral("added"), added}};
        return result;
    });
}

int Export(const Arguments& arguments, Output& output) {
    const QString storeName = StoreNameOf(arguments.operands.at(0));
    const commands::SelectedCertificate chosen =
        ChooseCertificate(storeName, kStoreCommandMode, arguments.operands.at(1));
    const QString fileName = arguments.operands.at(2);
    // Exactly the name given: an existing file is replaced only when asked.
    RefuseToReplace(fileName, arguments.Has(QStringLiteral("--force")));
    // As the window does: PFX with the key from "My", the certificate alone
    // from the others.
    const bool pfx = storeName == storage::kMyStore && !arguments.Has(QStringLiteral("--certificate-only"));
    // Typed twice, before anything is written.
    const SecretText password =
        pfx ? CommandInteraction().Secrets().Password(QStringLiteral("Senha do arquivo PFX \"%1\": ").arg(fileName), true)
            : SecretText();
    WithPassword interaction(CommandInteraction(), password);
    commands::ExportCertificate({chosen.certificate, fileName, pfx}, interaction);
    output.Result(QStringLiteral("%1: %2 gravado em \"%3\"")
                      .arg(Named(*chosen.certificate), pfx ? QStringLiteral("PFX") : QStringLiteral("certificado"),
                           fileName));
    output.Set(QStringLiteral("certificate"), CertificateJson(*chosen.certificate));
    output.Set(QStringLiteral("output"), fileName);
    output.Set(QStringLiteral("format"), pfx ? QStringLiteral("pfx") : QStringLiteral("der"));
    return kSuccess;
}

int Remove(const Arguments& arguments, Output& output) {
    const QString storeName = StoreNameOf(arguments.operands.at(0));
    const commands::SelectedCertificate chosen =
        ChooseCertificate(storeName, kStoreCommandMode, arguments.operands.at(1));
    ForgetAnswers();
    commands::RemoveCertificate(chosen);
    if (AnsweredNo()) {
        throw InputFailure(QStringLiteral("A confirmação foi recusada: nada foi removido do repositório \"%1\".")
                               .arg(storeName));
    }
    output.Result(QStringLiteral("%1: removido do repositório \"%2\"").arg(Named(*chosen.certificate), storeName));
    output.Set(QStringLiteral("store"), storeName);
    output.Set(QStringLiteral("removed"), CertificateJson(*chosen.certificate));
    return kSuccess;
}

int ExportStore(const Arguments& arguments, Output& output) {
    const QString storeName = StoreNameOf(arguments.operands.at(0));
    const QString fileName = arguments.operands.at(1);
    const QString format = arguments.Value(QStringLiteral("--format"), QStringLiteral("pkcs7")).toLower();
    if (format != QLatin1String("pkcs7") && format != QLatin1String("serialized")) {
        throw UsageError(QStringLiteral("--format espera pkcs7 ou serialized, não \"%1\".").arg(format));
    }
    const bool base64 = arguments.Has(QStringLiteral("--base64"));
    // Exactly the name given: an existing file is replaced only when asked.
    RefuseToReplace(fileName, arguments.Has(QStringLiteral("--force")));
    const auto store = OpenForChanges(storeName);
    const int exportFormat = format == QLatin1String("pkcs7") ? StoreExportFormat::Pkcs7 : StoreExportFormat::SerializedStore;
    const int count = commands::ExportStore({store, fileName, exportFormat, base64}).count;
    output.Result(commands::Plural(count, QStringLiteral("certificado do repositório \"%1\" gravado em \"%2\""),
                                   QStringLiteral("certificados do repositório \"%1\" gravados em \"%2\""))
                      .arg(storeName, fileName));
    output.Set(QStringLiteral("store"), storeName);
    output.Set(QStringLiteral("output"), fileName);
    output.Set(QStringLiteral("format"), format);
    output.Set(QStringLiteral("base64"), base64);
    output.Set(QStringLiteral("count"), count);
    return kSuccess;
}

}  // namespace cli
