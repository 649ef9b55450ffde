#pragma once

// The list of time-stamp servers ("Servidores de carimbo do tempo…"): the
// servers in the order signatures try them, to add, remove, move up or
// down and test one at a time. The caller keeps the list when the window
// closes with OK.

#include <QDialog>
#include <QStringList>

class Dialogs;
class QListWidget;
class QPushButton;

class TimestampServersDialog : public QDialog {
    Q_OBJECT
public:
    TimestampServersDialog(Dialogs& dialogs, const QStringList& servers, QWidget* parent = nullptr);

    QStringList Servers() const;

    QListWidget* serverList;
    QPushButton* addButton;
    QPushButton* removeButton;
    QPushButton* upButton;
    QPushButton* downButton;
    QPushButton* testButton;
    QPushButton* okButton;
    QPushButton* cancelButton;

    void AddServer();
    void RemoveServer();
    void MoveUp();
    void MoveDown();
    void TestServer();

private:
    void Move(int step);

    Dialogs& dialogs_;
};
