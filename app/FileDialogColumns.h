#pragma once

// The size and date columns of the file dialog in the program's locale.
// Qt's file system model formats both with the system's locale, which on a
// fresh machine (C.UTF-8) gives "2.09 KiB" and "26 Dec 2026" beside Qt's
// Portuguese texts; this proxy formats them with the default locale, which
// the program sets to pt_BR as it loads Qt's catalogue, and gives folders
// the MIME database's type, as files have, for a text that Qt's catalogue
// lacks. Other columns and roles, and sorting, stay the model's.

#include <QIdentityProxyModel>

class QFileDialog;

class FileDialogColumns : public QIdentityProxyModel {
    Q_OBJECT

public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override;
};

// Puts the proxy between the dialog and its model, and widens the size,
// type and date columns to their contents once a folder is listed, so none
// is cut.
void UseProgramLocale(QFileDialog& picker);
