// The program: the main window over the current user's stores, and the
// files it was started with opened over it.

#include "Application.h"
#include "OpenedFile.h"
#include "ProgramIcon.h"
#include "QtDialogs.h"
#include "TokenPinPrompt.h"
#include "Translations.h"
#include "Unit1.h"

#include "CertificateDialogHook.h"
#include "FileNames.h"
#include "ServiceEnvironment.h"
#include "ServiceLog.h"

#include <cstdio>
#include <cstdlib>
#include <sys/prctl.h>

namespace {

bool HasDisplay() {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // No core file and no other user's debugger: the process holds passwords
    // and private keys in memory.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);

    // Every Qt message, and every failure shown, to stderr and the log file.
    certservice::InstallLog();

    // Without a display Qt would abort with its own message; say what to do.
    if (!HasDisplay()) {
        std::fputs("Nenhuma tela encontrada: execute o programa numa tela virtual com "
                   "'xvfb-run -a chancela'.\n",
                   stderr);
        return 1;
    }

    Application application(argc, argv);
    Application::setApplicationName(QStringLiteral("chancela"));
    // The desktop entry's name tells the task bar which entry, and icon, the
    // window is (Wayland's application id).
    Application::setDesktopFileName(QStringLiteral("chancela"));
    Application::setWindowIcon(ProgramIcon());
    InstallQtTranslations(application);
    certservice::InitialiseOpenSsl();

    QtDialogs dialogs;
    application.SetDialogs(&dialogs);
    certservice::InstallCertificateDialog();
    certservice::SetConfirmHook([&dialogs](const QString& question) { return dialogs.Confirm(question); });
    InstallTokenPinPrompt(dialogs);

    TForm1 Form1(dialogs);
    Form1.show();
    OpenFilesWhenShown(Form1, dialogs, FilesToOpen(certservice::ProgramArguments(argc, argv)));
    return Application::exec();
}
