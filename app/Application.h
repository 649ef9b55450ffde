#pragma once

// The program's QApplication. Command handlers are connected through
// RunCommand; notify() is the last net for a failure that escapes any other
// event handler, reported the same way.

#include <QApplication>

class Dialogs;

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    // Where escaped failures are shown; until set they only go to the log,
    // where they always go.
    void SetDialogs(Dialogs* dialogs) { dialogs_ = dialogs; }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    Dialogs* dialogs_ = nullptr;
};
