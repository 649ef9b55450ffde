/*
 * Builds the progress labels by putting a bare file name into a fixed Portuguese pattern; the
 * public functions differ only in the pattern they hand to Named.
 */
#include "WorkLabels.h"

#include <QFileInfo>

namespace worklabels {
namespace {

QString Named(const QString& pattern, const QString& fileName) {
    // Only the part after the last slash is kept: "/tmp/notas/carta.txt" is shown as "carta.txt".
    return pattern.arg(QFileInfo(fileName).fileName());
}

}  // namespace

QString Hashing(const QString& fileName) {
    return Named(QStringLiteral("Calculando o hash de \"%1\"…"), fileName);
}

QString Encrypting(const QString& fileName) {
    return Named(QStringLiteral("Criptografando \"%1\"…"), fileName);
}

QString Decrypting(const QString& fileName) {
    return Named(QStringLiteral("Descriptografando \"%1\"…"), fileName);
}

QString MakingEnvelope(const QString& fileName) {
    return Named(QStringLiteral("Criando o envelope de \"%1\"…"), fileName);
}

QString OpeningEnvelope(const QString& fileName) {
    return Named(QStringLiteral("Abrindo o envelope \"%1\"…"), fileName);
}

}  // namespace worklabels
