// Digests, password encryption and envelopes of files: the options make
// the request of the window's use cases (commands/HashFile.h,
// commands/EncryptFile.h, commands/MakeEnvelope.h), their results become
// lines and JSON.

#include "CoreOnly.h"

#include "Arguments.h"
#include "Batch.h"
#include "CertificateJson.h"
#include "CipherChoice.h"
#include "ExitCode.h"
#include "Handlers.h"
#include "HashNames.h"
#include "Output.h"
#include "OutputNames.h"
#include "Selection.h"
#include "StoreNames.h"
#include "ToolInteraction.h"

#include "EncryptFile.h"
#include "HashFile.h"
#include "MakeEnvelope.h"

#include <utility>

using namespace certservice;

namespace cli {
namespace {

// Looks the name up in kHashNames, the table HashNames() lists in the error text, so the two
// cannot disagree. Lower-casing comes first: "SHA512" matches "sha512", and name then holds the
// lower-case form that Hash puts in the JSON. Without --algorithm the result is sha256.
int HashAlgorithmOf(const Arguments& arguments, QString& name) {
    name = arguments.Value(QStringLiteral("--algorithm"), QStringLiteral("sha256")).toLower();
    for (const auto& [known, value] : kHashNames) {
        if (name == QLatin1String(known)) {
            return value;
        }
    }
    throw UsageError(QStringLiteral("--algorithm espera %1, não \"%2\".").arg(HashNames().join(QStringLiteral("|")), name));
}

// json comes in by value, so a caller's extra members stay and "output" is added to this copy; a
// member already called "output" would be replaced.
FileResult Written(const QString& target, QJsonObject json = {}) {
    FileResult result;
    result.lines << QStringLiteral("gravado em \"%1\"").arg(target);
    json.insert(QStringLiteral("output"), target);
    result.json = json;
    return result;
}

// Read once per command, before the batch, so a wrong --format throws UsageError before a file is
// touched. Case does not matter: "PEM" and "pem" both give Pem.
commands::MessageForm MessageFormOf(const Arguments& arguments) {
    const QString form = arguments.Value(QStringLiteral("--format"), QStringLiteral("base64")).toLower();
    if (form == QLatin1String("base64")) {
        return commands::MessageForm::Base64;
    }
    if (form == QLatin1String("pem")) {
        return commands::MessageForm::Pem;
    }
    if (form == QLatin1String("der")) {
        return commands::MessageForm::Der;
    }
    throw UsageError(QStringLiteral("--format espera base64, pem ou der, não \"%1\".").arg(form));
}

}  // namespace

int Hash(const Arguments& arguments, Output& output) {
    QString name;
    const int algorithm = HashAlgorithmOf(arguments, name);
    output.Set(QStringLiteral("algorithm"), name);
    // Like the algorithm above, the job count is settled before RunOverFiles starts. The function
    // passed to it only reads algorithm and builds its own FileResult, so calls for different
    // files share nothing that they write here.
    const int jobs = JobsOf(arguments);
    return RunOverFiles(arguments.operands, output, [&](const QString& file) {
        const QString value = commands::HashFile({file, algorithm}, CommandInteraction()).digest;
        // The lines of sha256sum and its kin: a checksum file of theirs.
        FileResult result;
        result.namedFirst = false;
        // Digest, two spaces, file name. namedFirst is off because the line carries the name
        // itself, at its end.
        result.lines << QStringLiteral("%1  %2").arg(value, file);
        result.json = {{QStringLiteral("digest"), value}};
        return result;
    }, jobs);
}

// Options are parsed and --out is checked against the number of inputs before the password is
// asked for, so a usage error costs the user no typing.
int Encrypt(const Arguments& arguments, Output& output) {
    const CipherChoice cipher = CipherChoiceOf(arguments);
    const commands::MessageForm form = MessageFormOf(arguments);
    const OutputNames names(arguments, arguments.operands.size());
    // One password for the whole batch, typed twice at the terminal.
    const SecretText password =
        CommandInteraction().Secrets().Password(QStringLiteral("Senha: "), true);
    // Declared after password, so it is destroyed first and the password outlives the interaction
    // that hands it to each file.
    WithPassword interaction(CommandInteraction(), password);
    return RunOverFiles(arguments.operands, output, [&](const QString& file) {
        // A name that would replace the input, or an existing file without --force, makes this
        // throw before EncryptFile is called for that file.
        const QString target = names.For(file, commands::kEncryptedSuffix);
        return Written(commands::EncryptFile({file, target, cipher.algorithm, cipher.keyLength, form}, interaction)->output);
    });
}

int Decrypt(const Arguments& arguments, Output& output) {
    const OutputNames names(arguments, arguments.operands.size());
    // false asks for the password once: it opens files that already exist, so there is no new
    // password to confirm.
    const SecretText password = CommandInteraction().Secrets().Password(QStringLiteral("Senha: "), false);
    WithPassword interaction(CommandInteraction(), password);
    return RunOverFiles(arguments.operands, output, [&](const QString& file) {
        // The empty second argument adds no suffix; the list holds the one to take off. An input
        // that lacks it needs --out or --out-dir.
        const QString target = names.For(file, {}, {commands::kEncryptedSuffix});
        return Written(commands::DecryptFile({file, target}, interaction).output);
    });
}

int Envelope(const Arguments& arguments, Output& output) {
    // Checked first, so the error can explain how to pick a recipient before a store is opened.
    if (!arguments.Has(QStringLiteral("--cert"))) {
        throw UsageError(QStringLiteral("Escolha o destinatário em \"AddressBook\" com --cert N (a posição de "
                                        "`list AddressBook`) ou --cert IMPRESSÃO-DIGITAL."));
    }
    const CipherChoice cipher = CipherChoiceOf(arguments);
    const commands::MessageForm form = MessageFormOf(arguments);
    // The recipient is chosen once and serves the whole batch. The store is opened read-only, as
    // the command only takes a certificate from it.
    const commands::SelectedCertificate recipient = ChooseCertificate(
        storage::kAddressBookStore.toString(), StoreOpenMode::ReadOnly, arguments.Value(QStringLiteral("--cert")));
    const OutputNames names(arguments, arguments.operands.size());
    return RunOverFiles(arguments.operands, output, [&](const QString& file) {
        const QString target = names.For(file, commands::kEnvelopeSuffix);
        const commands::CryptoFileResult made = commands::MakeEnvelope(
            {file, target, recipient.certificate, cipher.algorithm, cipher.keyLength, form}, CommandInteraction());
        // The recipient goes into each file's JSON entry only; the text line names just the
        // output.
        return Written(made.output, {{QStringLiteral("recipient"), CertificateJson(*recipient.certificate)}});
    });
}

// Takes no recipient, cipher or format: the request is only the input and its target. Names follow
// the same rule as in Decrypt, with the envelope suffix taken off.
int OpenEnvelope(const Arguments& arguments, Output& output) {
    const OutputNames names(arguments, arguments.operands.size());
    return RunOverFiles(arguments.operands, output, [&](const QString& file) {
        const QString target = names.For(file, {}, {commands::kEnvelopeSuffix});
        return Written(commands::OpenEnvelope({file, target}, CommandInteraction()).output);
    });
}

}  // namespace cli
