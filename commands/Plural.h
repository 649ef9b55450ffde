#pragma once

// A count with its words in agreement: Plural(1, "assinatura confere",
// "assinaturas conferem") is "1 assinatura confere", Plural(3, ...) "3
// assinaturas conferem"; zero takes the plural, as Portuguese does. The words
// may hold %1, %2... for the caller's arg(): the count is not one of them.

#include <QString>

namespace commands {

inline QString Plural(qint64 count, const QString& singular, const QString& plural) {
    return QString::number(count) + QLatin1Char(' ') + (count == 1 ? singular : plural);
}

}  // namespace commands
