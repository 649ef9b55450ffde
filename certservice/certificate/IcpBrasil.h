#pragma once

// The identity fields that ICP-Brasil certificates (e-CPF, e-CNPJ) carry as
// otherName alternative names under 2.16.76.1.3: fixed-width text, decoded by
// position and labelled in Portuguese.

#include <QList>
#include <QString>

#include <optional>

namespace certservice {

struct LabelledValue {
    QString label;
    QString value;
};

// The Portuguese name of an ICP-Brasil identity field ("CNPJ", "Dados do
// titular"); empty for any other OID.
QString IcpBrasilFieldName(const QString& dottedOid);

// The parts of one field's value, each labelled ("CPF" "123.456.789-09");
// the one part of a single-valued field (CNPJ, CEI, a name) has no label. A
// part made only of zeros is absent and left out, so a field that holds none
// gives an empty list. Nothing when the value does not have the field's layout
// (a wrong length, letters among digits, an impossible date): the caller then
// shows the value as it is.
std::optional<QList<LabelledValue>> DecodeIcpBrasilField(const QString& dottedOid,
                                                          const QString& value);

}  // namespace certservice
