// Shows the real main window on the stores of the environment (the demo's),
// loads one store and saves a picture of the screen where the window and its
// open menus are. For scripts/screenshot.sh, under a display.
//
//   chancela-screenshot OUTPUT.png [--store INDEX] [--menu | --details]
//
// --details shows the details window with the report of the first
// certificate of the store instead of the main window.

#include "Application.h"
#include "QtDialogs.h"
#include "Translations.h"
#include "Unit1.h"
#include "Unit2.h"
#include "stores/StoreCatalogue.h"

#include "ServiceEnvironment.h"

#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <exception>

namespace {

// The screen area covered by every visible top-level window.
QRect VisibleArea() {
    QRect area;
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) {
            area |= window->frameGeometry();
        }
    }
    return area;
}

}  // namespace

int main(int argc, char** argv) {
    Application application(argc, argv);
    const QStringList arguments = Application::arguments();
    if (arguments.size() < 2) {
        std::fputs("uso: chancela-screenshot SAIDA.png [--store N] [--menu]\n", stderr);
        return 2;
    }
    const QString output = arguments.at(1);
    const qsizetype storeArgument = arguments.indexOf(QStringLiteral("--store"));
    const int store = storeArgument > 0 && storeArgument + 1 < arguments.size()
                          ? arguments.at(storeArgument + 1).toInt()
                          : 0;
    const bool openMenu = arguments.contains(QStringLiteral("--menu"));
    const bool showDetails = arguments.contains(QStringLiteral("--details"));

    InstallQtTranslations(application);
    certservice::InitialiseOpenSsl();
    QtDialogs dialogs;
    application.SetDialogs(&dialogs);
    TForm1 form(dialogs);
    form.show();

    form.cmbStores->setCurrentIndex(store);
    try {
        form.cmbStoresChange();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    QListWidget* list = form.PageControl->currentWidget()->findChild<QListWidget*>();
    if (list != nullptr && list->count() > 0) {
        list->setCurrentRow(0);
    }
    if (showDetails) {
        try {
            const auto entry = form.CertificadoSelecionado(
                CatalogueEntryAt(store)->storeName.toString(),
                certservice::StoreOpenMode::MaximumAllowed | certservice::StoreOpenMode::ExistingOnly, 0);
            form.frmInfoCert->memCertInfo->setPlainText(form.RelatorioDoCertificado(entry.certificate));
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "%s\n", failure.what());
            return 1;
        }
        form.hide();
        // Maximised on an 800-pixel screen, as it opens for the user.
        form.frmInfoCert->show();
    }

    int status = 0;
    QTimer::singleShot(500, &form, [&] {
        if (openMenu) {
            form.Uteis->popup(form.MainMenu->mapToGlobal(
                form.MainMenu->actionGeometry(form.Uteis->menuAction()).bottomLeft()));
            form.Uteis->setActiveAction(form.CalcularHashDeUmDoc->menuAction());
            form.CalcularHashDeUmDoc->popup(form.Uteis->mapToGlobal(
                form.Uteis->actionGeometry(form.CalcularHashDeUmDoc->menuAction()).topRight()));
        }
        QTimer::singleShot(500, &form, [&] {
            const QRect area = VisibleArea();
            const QPixmap picture =
                form.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
            if (!picture.save(output)) {
                std::fprintf(stderr, "não foi possível gravar %s\n", qPrintable(output));
                status = 1;
            }
            QApplication::exit(status);
        });
    });
    return Application::exec();
}
