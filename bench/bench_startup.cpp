// Start-up to the main window shown, as the program does it: OpenSSL's
// providers, the main window and the hidden details window, the first show.
// Run by scripts/bench.sh, which also times the whole process.

#include "QtDialogs.h"
#include "Unit1.h"

#include "ServiceEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <cstdio>

int main(int argc, char** argv) {
    QElapsedTimer timer;
    timer.start();
    QApplication app(argc, argv);
    certservice::InitialiseOpenSsl();
    QtDialogs dialogs;
    TForm1 form(dialogs);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        std::fprintf(stderr, "window not exposed\n");
        return 1;
    }
    std::printf("%.4f\n", timer.nsecsElapsed() / 1e9);
    return 0;
}
