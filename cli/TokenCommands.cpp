// chancela-cli tokens: the PKCS #11 modules the program found (commands/ListStore.h), their slots
// and the tokens in them, with their state.

#include "CoreOnly.h"

#include "ExitCode.h"
#include "Handlers.h"
#include "Output.h"

#include "ListStore.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace certservice;

namespace cli {
namespace {

// Words for one token, joined by commas in Tokens(). The count of certificates is always added, so
// the list is never empty: an initialized token with finalTry, loginRequired and two such
// certificates gives "resta uma tentativa de PIN, pede PIN, 2 certificados com chave".
QStringList StateWords(const TokenState& token) {
    QStringList words;
    if (!token.initialized) {
        words << QStringLiteral("não inicializado");
    }
    // Only the gravest PIN state is told: a token with locked, finalTry and countLow all set says
    // just that the PIN is blocked. TokenJson keeps the three flags apart.
    if (token.locked) {
        words << QStringLiteral("PIN bloqueado");
    } else if (token.finalTry) {
        words << QStringLiteral("resta uma tentativa de PIN");
    } else if (token.countLow) {
        words << QStringLiteral("restam poucas tentativas de PIN");
    }
    // A PIN typed on the reader is named in place of the plain PIN request, even when
    // loginRequired is set too.
    if (token.protectedPath) {
        words << QStringLiteral("PIN no teclado do leitor");
    } else if (token.loginRequired) {
        words << QStringLiteral("pede PIN");
    }
    words << (token.certificatesWithKey == 1 ? QStringLiteral("1 certificado com chave")
                                              : QStringLiteral("%1 certificados com chave").arg(token.certificatesWithKey));
    return words;
}

// Texts go in without Visible(), which serves the printed lines; JSON escapes control characters
// itself.
QJsonObject TokenJson(const TokenState& token) {
    return QJsonObject{
        {QStringLiteral("label"), token.label},
        {QStringLiteral("manufacturer"), token.manufacturer},
        {QStringLiteral("model"), token.model},
        {QStringLiteral("serial"), token.serial},
        {QStringLiteral("initialized"), token.initialized},
        {QStringLiteral("loginRequired"), token.loginRequired},
        {QStringLiteral("protectedAuthenticationPath"), token.protectedPath},
        {QStringLiteral("pinCountLow"), token.countLow},
        {QStringLiteral("pinFinalTry"), token.finalTry},
        {QStringLiteral("pinLocked"), token.locked},
        {QStringLiteral("certificatesWithKey"), token.certificatesWithKey},
    };
}

}  // namespace

// Prints a line for each module and one for each of its slots, building the JSON alongside from
// the inside out: token into slot, slot into module. A module that failed to load is reported and
// the command still ends with kSuccess.
int Tokens(const Arguments&, Output& output) {
    QJsonArray modules;
    for (const ModuleState& module : commands::ListTokens()) {
        output.Result(module.failure.isEmpty()
                          ? QStringLiteral("módulo %1\t%2\t%3").arg(Visible(module.name), Visible(module.path), module.origin)
                          : QStringLiteral("módulo %1\t%2\t%3\tnão carregou: %4")
                                .arg(Visible(module.name), Visible(module.path), module.origin, Visible(module.failure)));
        QJsonArray slotsJson;
        for (const SlotState& slot : module.slotList) {
            // QJsonValue holds whole numbers as qint64, so the identifier is converted to that.
            QJsonObject slotJson{{QStringLiteral("id"), static_cast<qint64>(slot.id)},
                                 {QStringLiteral("description"), slot.description},
                                 {QStringLiteral("manufacturer"), slot.manufacturer},
                                 {QStringLiteral("removable"), slot.removable}};
            if (!slot.token) {
                output.Result(QStringLiteral("  leitor %1\t%2\tsem token").arg(slot.id).arg(Visible(slot.description)));
            } else {
                output.Result(QStringLiteral("  leitor %1\t%2\ttoken \"%3\"\t%4")
                                  .arg(slot.id)
                                  .arg(Visible(slot.description), Visible(slot.token->label),
                                       StateWords(*slot.token).join(QStringLiteral(", "))));
                slotJson.insert(QStringLiteral("token"), TokenJson(*slot.token));
            }
            // append() copies the object, so the token has to be in it by now; a slot without one
            // has no "token" key.
            slotsJson.append(slotJson);
        }
        QJsonObject moduleJson{{QStringLiteral("name"), module.name},
                               {QStringLiteral("path"), module.path},
                               {QStringLiteral("origin"), module.origin},
                               {QStringLiteral("loaded"), module.failure.isEmpty()},
                               {QStringLiteral("slots"), slotsJson}};
        // "loaded" is always present, "failure" only when there is a text to give.
        if (!module.failure.isEmpty()) {
            moduleJson.insert(QStringLiteral("failure"), module.failure);
        }
        modules.append(moduleJson);
    }
    output.Set(QStringLiteral("modules"), modules);
    return kSuccess;
}

}  // namespace cli
