// The "Carimbo do tempo" submenu: timestamps on or off, and the list of
// servers; both kept in chancela.conf, which the signing commands read.

#include "Dialogs.h"
#include "TimestampServersDialog.h"
#include "TimestampSettings.h"
#include "Unit1.h"

#include <QAction>

void TForm1::LoadTimestampChoice() {
    const commands::TimestampChoice choice = commands::ReadTimestampChoice();
    (choice.enabled ? WithTimestamp : NoTimestamp)->setChecked(true);
}

void TForm1::TimestampChoiceClick() {
    commands::TimestampChoice choice = commands::ReadTimestampChoice();
    choice.enabled = WithTimestamp->isChecked();
    commands::WriteTimestampChoice(choice);
}

void TForm1::EditTimestampServersClick() {
    commands::TimestampChoice choice = commands::ReadTimestampChoice();
    TimestampServersDialog dialog(dialogs_, choice.servers, this);
    dialogs_.ShowModal(dialog);
    if (dialog.result() != QDialog::Accepted) {
        return;
    }
    choice.servers = dialog.Servers();
    commands::WriteTimestampChoice(choice);
}
