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

#include "CertificateNames.h"
#include "CertificateReport.h"
#include "ExportCertificate.h"
#include "ExportStore.h"
#include "ImportCertificates.h"
#include "ListStore.h"
#include "SignerPreparation.h"
#include "SigningChoice.h"

#include "CertificateKey.h"
#include "ServiceEnvironment.h"

#include <QJsonArray>

using namespace certservice;

namespace cli {
namespace {

// Opens a store of the current user in the mode the store commands share, for the use cases that
// take an open store rather than a name. Import and ExportStore keep the pointer until their work
// is done.
std::shared_ptr<IStore3> OpenForChanges(const QString& storeName) {
    auto store = CoStore::Create();
    store->Open(StoreLocation::CurrentUser, storeName, kStoreCommandMode);
    return store;
}

}  // namespace

// Prints one tab-separated line for each certificate and, with --json, collects a fuller object
// beside it. Like the other handlers it reads its operands with at(), which needs them present, so
// the operand count must be settled before the call.
int List(const Arguments& arguments, Output& output) {
    const QString storeName = StoreNameOf(arguments.operands.at(0));
    const commands::ListStoreResult store = commands::ListStore(storeName, kStoreCommandMode);
    QJsonArray listed;
    for (int i = 1; i <= store.certificates->Count(); ++i) {
        // The certificates count from 1 and ListedAt from 0: with three in the store, i runs 1 to
        // 3 and ListedAt gets 0 to 2. The 1-based number is the position shown to the user.
        const commands::ListedCertificate item = commands::ListedAt(store, i - 1);
        const auto& certificate = item.certificate;
        const std::optional<KeyOnToken>& token = item.token;
        // The position is filled in by its own call, then the three texts together: a
        // multi-argument arg() does not look for placeholders inside the texts it inserts, so a
        // subject holding "%4" stays as it is.
        QString line = QStringLiteral("%1\t%2\t%3\t%4")
                           .arg(i)
                           .arg(certificate->Thumbprint(), Visible(certificate->GetInfo(CertInfo::SubjectSimpleName)),
                                commands::ValidityText(*certificate));
        if (token) {
            line += QStringLiteral("\ttoken \"%1\"").arg(Visible(token->tokenLabel));
        }
        output.Result(line);
        // The JSON object parses the certificate: only for --json.
        if (!output.json()) {
            continue;
        }
        QJsonObject json = CertificateJson(*certificate);
        json.insert(QStringLiteral("position"), i);
        // Times go out in UTC: an end at 21:00 in a UTC-3 zone appears as 00:00 of the next day,
        // with a Z.
        json.insert(QStringLiteral("notBefore"), certificate->ValidFromDate().toUTC().toString(Qt::ISODate));
        json.insert(QStringLiteral("notAfter"), certificate->ValidToDate().toUTC().toString(Qt::ISODate));
        json.insert(QStringLiteral("keyKind"), KeyKindOf(*certificate));
        // The same two tests CanSign makes for a document, so this says nothing of signing code.
        json.insert(QStringLiteral("canSign"),
                    commands::PodeAssinar(*certificate) && commands::WithinValidity(*certificate));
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

// Finds the certificates of "My" that have a private key and end within the period, and answers by
// exit code too: kCheckFailed when there is one, so a scheduled job can act on it without reading
// the output.
int Expiring(const Arguments& arguments, Output& output) {
    int days = commands::kExpiryWarningDays;
    if (arguments.Has(QStringLiteral("--days"))) {
        bool number = false;
        days = arguments.Value(QStringLiteral("--days")).toInt(&number);
        // toInt clears the flag for empty text, "3.5" or a number too large for an int; a negative
        // one parses and needs its own test.
        if (!number || days < 0) {
            throw UsageError(QStringLiteral("--days espera um número inteiro a partir de 0, não \"%1\".")
                                 .arg(arguments.Value(QStringLiteral("--days"))));
        }
    }
    const QDateTime now = Now();
    // Both ends count: with --days 10 at noon on 1 March, an end at noon on 11 March is listed and
    // one a second later is not. With --days 0 only an end at this very instant would match.
    const QDateTime until = now.addDays(days);
    const commands::ListStoreResult store = commands::ListStore(storage::kMyStore.toString(), StoreOpenMode::ReadOnly);
    QJsonArray expiring;
    for (int i = 1; i <= store.certificates->Count(); ++i) {
        const auto certificate = commands::ListedAt(store, i - 1).certificate;
        // One expired already is no news: a cron job would tell it every day.
        const QDateTime to = certificate->ValidToDate();
        if (!certificate->HasPrivateKey() || to < now || to > until) {
            continue;
        }
        output.Result(QStringLiteral("%1\t%2\t%3\texpira em %4")
                          .arg(i)
                          .arg(certificate->Thumbprint(), certificate->GetInfo(CertInfo::SubjectSimpleName),
                               commands::DayText(to)));
        QJsonObject json = CertificateJson(*certificate);
        json.insert(QStringLiteral("position"), i);
        json.insert(QStringLiteral("notAfter"), to.toUTC().toString(Qt::ISODate));
        expiring.append(json);
    }
    output.Set(QStringLiteral("days"), days);
    output.Set(QStringLiteral("certificates"), expiring);
    return expiring.isEmpty() ? kSuccess : kCheckFailed;
}

int Show(const Arguments& arguments, Output& output) {
    const QString storeName = StoreNameOf(arguments.operands.at(0));
    const commands::SelectedCertificate chosen =
        ChooseCertificate(storeName, kStoreCommandMode, arguments.operands.at(1));
    output.Set(QStringLiteral("store"), storeName);
    output.Set(QStringLiteral("certificate"), CertificateJson(*chosen.certificate));
    // JSON carries the report as it was made, so this returns before the line splitting and
    // Visible() below, which serve the terminal.
    if (output.json()) {
        output.Set(QStringLiteral("report"), commands::CertificateReport(chosen.certificate));
        return kSuccess;
    }
    const QString report =
        commands::CertificateReport(chosen.certificate, [](const QString& name) { return Visible(name); });
    // The window's CR LF lines, as a terminal shows lines; a lone CR or LF
    // is a field's own, and shows.
    QStringList lines = report.split(QStringLiteral("\r\n"));
    // Line ends at the report's close leave empty strings after the split, which would print as
    // blank lines; empty lines in the middle stay. The isEmpty() test comes first because last()
    // needs a non-empty list.
    while (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    for (QString& line : lines) {
        line = Visible(line);
    }
    output.Result(lines.join(QLatin1Char('\n')));
    return kSuccess;
}

// Imports each file into one store, opened once for the whole run. The lambda handles a single
// file: its result carries that file's lines and JSON, and a refusal is thrown as an InputFailure.
int Import(const Arguments& arguments, Output& output) {
    const QString storeName = StoreNameOf(arguments.operands.at(0));
    const auto store = OpenForChanges(storeName);
    return RunOverFiles(arguments.operands.mid(1), output, [&](const QString& file) {
        // AnsweredNo() is asked after the import, so a refusal given for an earlier file must not
        // still count for this one.
        ForgetAnswers();
        // A PFX's chain goes to the authorities' stores, not before the
        // user's own certificate in "My".
        // A PFX's root, unconfirmed, stays an untrusted authority in "CA";
        // a file for "Root" itself is the trust decision, asked as always.
        std::optional<UnaskedIsNo> rootMayWait;
        // The guard is built only for a PFX bound for a store other than "Root". Being in an
        // optional declared outside the if, it lasts until the lambda returns and so covers the
        // import below.
        if (storeName != storage::kRootStore && commands::IsPfxFile(file)) {
            rootMayWait.emplace();
        }
        const commands::ImportCertificatesResult imported = *commands::ImportCertificates(
            {store, file, commands::ImportPassword::PfxOnly}, CommandInteraction(), storeName);
        // A no that rootDeclined accounts for does not fail the file; it goes on to report its
        // counts.
        if (AnsweredNo() && !imported.rootDeclined) {
            throw InputFailure(QStringLiteral("A confirmação foi recusada: nada foi adicionado ao repositório \"%1\".")
                                   .arg(storeName));
        }
        const int added = imported.added;
        FileResult result;
        result.lines << commands::Plural(added, QStringLiteral("certificado novo no repositório \"%1\""),
                                         QStringLiteral("certificados novos no repositório \"%1\""))
                             .arg(storeName);
        // Lines for the chain appear only when something went there, while the JSON gives all
        // three counts, zeros included.
        if (imported.toAuthorities > 0) {
            result.lines << QStringLiteral("  ") +
                                commands::Plural(imported.toAuthorities,
                                                 QStringLiteral("autoridade da cadeia no repositório \"CA\""),
                                                 QStringLiteral("autoridades da cadeia no repositório \"CA\""));
        }
        if (imported.toRoot > 0) {
            result.lines << QStringLiteral("  ") +
                                commands::Plural(imported.toRoot, QStringLiteral("raiz da cadeia no repositório \"Root\""),
                                                 QStringLiteral("raízes da cadeia no repositório \"Root\""));
        }
        result.json = {{QStringLiteral("store"), storeName}, {QStringLiteral("added"), added},
                       {QStringLiteral("authoritiesToCa"), imported.toAuthorities},
                       {QStringLiteral("rootsToRoot"), imported.toRoot}};
        return result;
    });
}

// Writes one certificate to a file. The order spares the user needless typing: the certificate
// must be found and the file name accepted before a password is asked for.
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
    // The return of RemoveCertificate alone does not show whether the user agreed, so the answer
    // is checked before "removido" is printed.
    if (AnsweredNo()) {
        throw InputFailure(QStringLiteral("A confirmação foi recusada: nada foi removido do repositório \"%1\".")
                               .arg(storeName));
    }
    // chosen still holds the certificate object, so it can be named and described after it has
    // left the store.
    output.Result(QStringLiteral("%1: removido do repositório \"%2\"").arg(Named(*chosen.certificate), storeName));
    output.Set(QStringLiteral("store"), storeName);
    output.Set(QStringLiteral("removed"), CertificateJson(*chosen.certificate));
    return kSuccess;
}

int ExportStore(const Arguments& arguments, Output& output) {
    const QString storeName = StoreNameOf(arguments.operands.at(0));
    const QString fileName = arguments.operands.at(1);
    // Lower-cased before the test, so "PKCS7" is accepted; the error and the JSON show the
    // lower-case form. Without the option the format is pkcs7.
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
