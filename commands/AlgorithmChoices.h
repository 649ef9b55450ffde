#pragma once

// The three radio groups of the "Úteis" menu as data: for each, its items
// in the order they are tested, with the service value each stands for.
// The first checked item wins; when none of the tested items is checked,
// the last row's value is the answer (its item is never looked at). The
// test order is not the menu's order.

#include <QStringView>

#include <functional>
#include <span>

namespace commands {

struct AlgorithmChoice {
    QStringView item;  // the menu item's object name
    int value;         // the service's enumeration value
};

// SHA1, MD2, MD4, MD5, SHA256, SHA384, then SHA512.
std::span<const AlgorithmChoice> HashChoices();
// RC2, RC4, DES, TripleDES, then AES.
std::span<const AlgorithmChoice> CipherChoices();
// Maximo, Tam40, Tam56, Tam128, Tam192, then Tam256.
std::span<const AlgorithmChoice> KeyLengthChoices();

// The value of the first row whose item isChecked says is checked, in the
// table's order; the last row's value when none of the others is.
int ChosenValue(std::span<const AlgorithmChoice> testOrder, const std::function<bool(QStringView item)>& isChecked);

}  // namespace commands
