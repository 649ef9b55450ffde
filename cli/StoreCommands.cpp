// The store commands: list, show, import, export and remove a certificate,
// and export a whole store.

#include "CoreOnly.h"

#include "Arguments.h"
#include "Batch.h"
#include "CertificateJson.h"
#include "Confirmation.h"
#include "ExitCode.h"
#include "Handlers.h"
#include "Output.h"
#include "OutputNames.h"
#include "Selection.h"
#include "ToolInteraction.h"

#include "CertificateFile.h"
#include "CertificateReport.h"
#include "ExclusiveRead.h"
#include "WholeFileWriter.h"
#include "Tokens.h"

#include <QJsonArray>
#include <QRegularExpression>

using namespace certservice;

namespace cli {
namespace {

std::shared_ptr<IStore3> OpenForChanges(const QString& storeName) {
    auto store = CoStore::Create();
    store->Open(StoreLocation::CurrentUser, storeName, kStoreCommandMode);
    return store;
}

// Base64 text as the window writes it: every line, the last one too,
// ended by CR LF.
QByteArray CrLfLines(const QByteArray& text) {
    QStringList lines = QString::fromLatin1(text).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    QByteArray written;
    written.reserve(text.size() + lines.size() * 2);
    for (const QString& line : lines) {
        written += line.toLatin1() + "\r\n";
    }
    return written;
}

}  // namespace

int List(const Arguments& arguments, Output& output) {
    const QString storeName = StoreNameOf(arguments.operands.at(0));
    const auto store = OpenForChanges(storeName);
    const auto certificates = store->Certificates();
    QJsonArray listed;
    for (int i = 1; i <= certificates->Count(); ++i) {
        const auto certificate = As<ICertificate2>(certificates->Item(i));
        const std::optional<KeyOnToken> token = TokenOf(*certificate);
        QString line = QStringLiteral("%1\t%2\t%3")
                           .arg(i)
                           .arg(certificate->Thumbprint(), certificate->GetInfo(CertInfo::SubjectSimpleName));
        if (token) {
            line += QStringLiteral("\ttoken \"%1\"").arg(token->tokenLabel);
        }
        output.Result(line);
        QJsonObject item = CertificateJson(*certificate);
        item.insert(QStringLiteral("position"), i);
        if (token) {
            item.insert(QStringLiteral("token"), QJsonObject{{QStringLiteral("label"), token->tokenLabel},
                                                             {QStringLiteral("serial"), token->tokenSerial},
                                                             {QStringLiteral("slot"), token->slotDescription},
                                                             {QStringLiteral("module"), token->modulePath}});
        }
        listed.append(item);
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
    SecretSource& passwords = CommandInteraction().Secrets();
    return RunOverFiles(arguments.operands.mid(1), output, [&](const QString& file) {
        // Only a PFX file has a password; a certificate or a bundle is not
        // worth a question.
        SecretText password;
        if (KindOfFileContent(commands::ReadWholeFileExclusively(file)) == FileContentKind::Pfx) {
            password = passwords.Password(QStringLiteral("Senha do arquivo \"%1\": ").arg(file), false);
        }
        const int before = store->Certificates()->Count();
        ForgetAnswers();
        store->Load(file, password.text(), KeyStorage::Exportable);
        if (AnsweredNo()) {
            throw InputFailure(QStringLiteral("a confirmação foi recusada: nada foi adicionado ao repositório \"%1\".")
                                   .arg(storeName));
        }
        const int added = store->Certificates()->Count() - before;
        FileResult result;
        result.lines << QStringLiteral("%1 certificado(s) novo(s) no repositório \"%2\"").arg(added).arg(storeName);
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
    const bool pfx = storeName == QLatin1String("My") && !arguments.Has(QStringLiteral("--certificate-only"));
    if (pfx) {
        const SecretText password = CommandInteraction().Secrets().Password(
            QStringLiteral("Senha do arquivo PFX \"%1\": ").arg(fileName), true);
        chosen.certificate->Save(fileName, password.text(), SaveAs::Pfx, IncludeOption::WholeChain);
    } else {
        chosen.certificate->Save(fileName, QString(), SaveAs::Certificate, IncludeOption::WholeChain);
    }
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
    chosen.store->Remove(chosen.certificate);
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
    const QByteArray exported = store->Export(exportFormat, base64 ? Encoding::Base64 : Encoding::Binary);
    WriteWholeFile(fileName, base64 ? CrLfLines(exported) : exported, FileAccess::Usual);
    const int count = store->Certificates()->Count();
    output.Result(QStringLiteral("%1 certificado(s) do repositório \"%2\" gravados em \"%3\"").arg(count).arg(storeName, fileName));
    output.Set(QStringLiteral("store"), storeName);
    output.Set(QStringLiteral("output"), fileName);
    output.Set(QStringLiteral("format"), format);
    output.Set(QStringLiteral("base64"), base64);
    output.Set(QStringLiteral("count"), count);
    return kSuccess;
}

}  // namespace cli
