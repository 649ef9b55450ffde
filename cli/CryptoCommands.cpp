// Digests, password encryption and envelopes of files, through the work
// steps the window's commands use.

#include "CoreOnly.h"

#include "Arguments.h"
#include "Batch.h"
#include "CertificateJson.h"
#include "CipherChoice.h"
#include "DocumentFiles.h"
#include "ExitCode.h"
#include "Handlers.h"
#include "Output.h"
#include "OutputNames.h"
#include "Selection.h"
#include "ToolInteraction.h"

#include "Envelopes.h"
#include "FileDigest.h"
#include "PasswordEncryption.h"
#include "PasswordText.h"
#include "WholeFileWriter.h"

#include <utility>

using namespace certservice;

namespace cli {
namespace {

const QString kEncryptedSuffix = QStringLiteral(".cripto");
const QString kEnvelopeSuffix = QStringLiteral(".p7m");

int HashAlgorithmOf(const Arguments& arguments, QString& name) {
    static const std::pair<const char*, int> kAlgorithms[] = {
        {"sha1", HashAlgorithm::Sha1},     {"sha256", HashAlgorithm::Sha256}, {"sha384", HashAlgorithm::Sha384},
        {"sha512", HashAlgorithm::Sha512}, {"md5", HashAlgorithm::Md5},       {"md4", HashAlgorithm::Md4},
        {"md2", HashAlgorithm::Md2},
    };
    name = arguments.Value(QStringLiteral("--algorithm"), QStringLiteral("sha256")).toLower();
    QStringList names;
    for (const auto& [known, value] : kAlgorithms) {
        if (name == QLatin1String(known)) {
            return value;
        }
        names << QLatin1String(known);
    }
    throw UsageError(QStringLiteral("--algorithm espera %1, não \"%2\".").arg(names.join(QStringLiteral("|")), name));
}

// A copy of the batch's password for one file, with a buffer of its own:
// the work step wipes it once the service has it.
QString PasswordForOneFile(const SecretText& password) {
    return QString(password.text().constData(), password.text().size());
}

FileResult Written(const QString& target, QJsonObject json = {}) {
    FileResult result;
    result.lines << QStringLiteral("gravado em \"%1\"").arg(target);
    json.insert(QStringLiteral("output"), target);
    result.json = json;
    return result;
}

}  // namespace

int Hash(const Arguments& arguments, Output& output) {
    QString name;
    const int algorithm = HashAlgorithmOf(arguments, name);
    output.Set(QStringLiteral("algorithm"), name);
    const int jobs = JobsOf(arguments);
    return RunOverFiles(arguments.operands, output, [&](const QString& file) {
        const QString value = commands::DigestOf(ReadDocument(file), algorithm);
        // The lines of sha256sum and its kin: a checksum file of theirs.
        FileResult result;
        result.namedFirst = false;
        result.lines << QStringLiteral("%1  %2").arg(value, file);
        result.json = {{QStringLiteral("digest"), value}};
        return result;
    }, jobs);
}

int Encrypt(const Arguments& arguments, Output& output) {
    const CipherChoice cipher = CipherChoiceOf(arguments);
    const OutputNames names(arguments, arguments.operands.size());
    // One password for the whole batch, typed twice at the terminal.
    const SecretText password = CommandInteraction().Secrets().Password(QStringLiteral("Senha: "), true);
    return RunOverFiles(arguments.operands, output, [&](const QString& file) {
        const QString target = names.For(file, kEncryptedSuffix);
        QString secret = PasswordForOneFile(password);
        const commands::WipeOnExit wipe(secret);
        commands::WriteEncryptedWithPassword(target, ReadDocument(file), cipher.algorithm, cipher.keyLength, secret);
        return Written(target);
    });
}

int Decrypt(const Arguments& arguments, Output& output) {
    const OutputNames names(arguments, arguments.operands.size());
    const SecretText password = CommandInteraction().Secrets().Password(QStringLiteral("Senha: "), false);
    return RunOverFiles(arguments.operands, output, [&](const QString& file) {
        const QString target = names.For(file, {}, {kEncryptedSuffix});
        QString secret = PasswordForOneFile(password);
        const commands::WipeOnExit wipe(secret);
        // Recovered plaintext: the user's alone.
        commands::WriteDecryptedWithPassword(target, ReadDocument(file), secret);
        return Written(target);
    });
}

int Envelope(const Arguments& arguments, Output& output) {
    if (!arguments.Has(QStringLiteral("--cert"))) {
        throw UsageError(QStringLiteral("Escolha o destinatário em \"AddressBook\" com --cert N (a posição de "
                                        "`list AddressBook`) ou --cert IMPRESSÃO-DIGITAL."));
    }
    const CipherChoice cipher = CipherChoiceOf(arguments);
    const commands::SelectedCertificate recipient = ChooseCertificate(
        QStringLiteral("AddressBook"), StoreOpenMode::ReadOnly, arguments.Value(QStringLiteral("--cert")));
    const OutputNames names(arguments, arguments.operands.size());
    return RunOverFiles(arguments.operands, output, [&](const QString& file) {
        const QString target = names.For(file, kEnvelopeSuffix);
        commands::WriteEnvelope(target, ReadDocument(file), recipient.certificate, cipher.algorithm, cipher.keyLength);
        return Written(target, {{QStringLiteral("recipient"), CertificateJson(*recipient.certificate)}});
    });
}

int OpenEnvelope(const Arguments& arguments, Output& output) {
    const OutputNames names(arguments, arguments.operands.size());
    return RunOverFiles(arguments.operands, output, [&](const QString& file) {
        const QString target = names.For(file, {}, {kEnvelopeSuffix});
        // Recovered plaintext: the user's alone.
        commands::WriteOpenedEnvelope(target, ReadDocument(file));
        return Written(target);
    });
}

}  // namespace cli
