#pragma once

// The window's two file dialogs: they keep their filter, the last name chosen
// and (for saving) a default extension between commands, and show the picker
// through the Dialogs seam.

#include <QObject>
#include <QString>

class Dialogs;

// "desc|pattern|desc|pattern" (patterns of one entry separated by ';') in
// Qt's "desc (pattern);;desc (pattern)". Empty stays empty.
QString QtFileFilter(const QString& filter);

class OpenFileDialog : public QObject {
    Q_OBJECT
public:
    OpenFileDialog(Dialogs& dialogs, QObject* parent);

    QString Filter;
    QString FileName;

    // Shows the picker; true and FileName set when a file was chosen. A
    // cancel keeps the previous FileName.
    bool Execute();

private:
    Dialogs& dialogs_;
};

class SaveFileDialog : public QObject {
    Q_OBJECT
public:
    SaveFileDialog(Dialogs& dialogs, QObject* parent);

    QString Filter;
    QString FileName;
    // Added by the picker to a typed name that has no extension ("cer" or
    // ".cer"); empty for none.
    QString DefaultExt;

    bool Execute();

private:
    Dialogs& dialogs_;
};
