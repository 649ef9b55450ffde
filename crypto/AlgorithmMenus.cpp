// The radio groups of the "Úteis" menu turned into service values, from
// the command layer's tables of test orders.

#include "Unit1.h"

#include "AlgorithmChoices.h"

#include <QAction>

namespace {

// Whether the window's menu item of that object name carries the check
// mark; an item the window lacks counts as not checked.
auto CheckMarkOf(const TForm1& window) {
    return [&window](QStringView item) {
        const auto* action = window.findChild<QAction*>(item.toString());
        return action != nullptr && action->isChecked();
    };
}

}  // namespace

int TForm1::AlgoritmoDeHash() {
    return commands::ChosenValue(commands::HashChoices(), CheckMarkOf(*this));
}

int TForm1::AlgoritmoDeCifra() {
    return commands::ChosenValue(commands::CipherChoices(), CheckMarkOf(*this));
}

int TForm1::TamanhoDaChave() {
    return commands::ChosenValue(commands::KeyLengthChoices(), CheckMarkOf(*this));
}
