// Shows the real main window on the stores of the environment (the demo's),
// loads one store and saves a picture of the screen where the window and its
// open menus are. For scripts/screenshot.sh, under a display.
//
//   chancela-screenshot OUTPUT.png [--store INDEX]
//                      [--menu | --details | --details-at TEXT | --context-menu | --file-dialog FOLDER |
//                       (--action NAME | --open FILE) [--files FILE[,FILE...]] [--accept N]]
//
// --details shows the details window with the report of the first
// certificate of the store instead of the main window; --details-at the
// same scrolled to the (last) line with TEXT, at the top; --context-menu the
// same with the report's context menu open (a right click in memCertInfo).
// --file-dialog opens the window's open-file dialog on FOLDER/assinante.cer.
// --action triggers the window's action NAME (its object name) as a click
// does; each file dialog it opens gets the next FILE, the first N other
// dialogs are answered Yes (or accepted), and the next is the picture. The
// program then ends at once: the command under the dialog goes no further,
// so nothing is written. --open FILE opens FILE as "chancela FILE" does,
// with its dialogs answered the same way.

#include "Application.h"
#include "CertificateReport.h"
#include "QtDialogs.h"
#include "Translations.h"
#include "Unit1.h"
#include "FileDialogs.h"
#include "OpenedFile.h"
#include "Unit2.h"
#include "StoreCatalogue.h"

#include "ServiceEnvironment.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTextCursor>
#include <QTimer>

#include <unistd.h>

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
        std::fputs("uso: chancela-screenshot SAIDA.png [--store N] "
                   "[--menu | --details | --details-at TEXTO | --context-menu | --file-dialog PASTA]\n",
                   stderr);
        return 2;
    }
    const QString output = arguments.at(1);
    const qsizetype storeArgument = arguments.indexOf(QStringLiteral("--store"));
    const int store = storeArgument > 0 && storeArgument + 1 < arguments.size()
                          ? arguments.at(storeArgument + 1).toInt()
                          : 0;
    const bool openMenu = arguments.contains(QStringLiteral("--menu"));
    const bool openContextMenu = arguments.contains(QStringLiteral("--context-menu"));
    const qsizetype detailsAtArgument = arguments.indexOf(QStringLiteral("--details-at"));
    const QString detailsAt = detailsAtArgument > 0 && detailsAtArgument + 1 < arguments.size()
                                  ? arguments.at(detailsAtArgument + 1)
                                  : QString();
    const bool showDetails =
        openContextMenu || !detailsAt.isEmpty() || arguments.contains(QStringLiteral("--details"));
    const qsizetype folderArgument = arguments.indexOf(QStringLiteral("--file-dialog"));
    const QString fileDialogFolder =
        folderArgument > 0 && folderArgument + 1 < arguments.size() ? arguments.at(folderArgument + 1) : QString();
    const auto valueOf = [&](const char* option) {
        const qsizetype at = arguments.indexOf(QLatin1String(option));
        return at > 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
    };
    const QString actionName = valueOf("--action");
    const QString openedFile = valueOf("--open");
    const QStringList actionFiles = valueOf("--files").split(QLatin1Char(','), Qt::SkipEmptyParts);
    int toAccept = valueOf("--accept").toInt();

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
            form.frmInfoCert->memCertInfo->setPlainText(commands::CertificateReport(entry.certificate));
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "%s\n", failure.what());
            return 1;
        }
        form.hide();
        // Maximised on an 800-pixel screen, as it opens for the user.
        form.frmInfoCert->show();
    }

    int status = 0;
    // Grabs the screen, then closes what is open over the window (a popup's
    // or a dialog's loop would otherwise go on) and leaves.
    const auto takePicture = [&] {
        const QRect area = VisibleArea();
        const QPixmap picture = form.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        if (!picture.save(output)) {
            std::fprintf(stderr, "não foi possível gravar %s\n", qPrintable(output));
            status = 1;
        }
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        }
        if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            modal->reject();
        }
        QApplication::exit(status);
    };
    if (!actionName.isEmpty() || !openedFile.isEmpty()) {
        auto* action = actionName.isEmpty() ? nullptr : form.findChild<QAction*>(actionName);
        if (action == nullptr && openedFile.isEmpty()) {
            std::fprintf(stderr, "a ação %s não existe\n", qPrintable(actionName));
            return 1;
        }
        qsizetype nextFile = 0;
        QPointer<QWidget> answered;  // null once it closes: the next dialog may take its address
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &form, [&] {
            auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (modal == nullptr || !modal->isVisible() || modal == answered) {
                return;
            }
            if (auto* picker = qobject_cast<QFileDialog*>(modal); picker != nullptr && nextFile < actionFiles.size()) {
                // Once it has listed its folder, which it does in the
                // background: a name chosen before is lost.
                answered = modal;
                const QString file = actionFiles.at(nextFile++);
                QTimer::singleShot(800, picker, [picker, file] {
                    // Typed into its name field, as a user does.
                    if (auto* name = picker->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
                        name->setText(file);
                    }
                    static_cast<QDialog*>(picker)->accept();
                });
            } else if (toAccept > 0) {
                --toAccept;
                answered = modal;
                if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                    box->done(QMessageBox::Yes);
                } else {
                    modal->accept();
                }
            } else {
                poll.stop();
                // Painted and settled, then the picture, and the end.
                QTimer::singleShot(500, &form, [&] {
                    const QRect area = VisibleArea();
                    const QPixmap picture = form.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
                    const bool saved = picture.save(output);
                    if (!saved) {
                        std::fprintf(stderr, "não foi possível gravar %s\n", qPrintable(output));
                    }
                    std::fflush(stderr);
                    ::_exit(saved ? 0 : 1);
                });
            }
        });
        poll.start(150);
        if (action != nullptr) {
            QTimer::singleShot(500, &form, [action] { action->trigger(); });
        } else {
            OpenFilesWhenShown(form, dialogs, {openedFile});
        }
        return Application::exec();
    }

    QTimer::singleShot(500, &form, [&] {
        if (openMenu) {
            form.UtilitiesMenu->popup(form.MainMenu->mapToGlobal(
                form.MainMenu->actionGeometry(form.UtilitiesMenu->menuAction()).bottomLeft()));
            form.UtilitiesMenu->setActiveAction(form.CalcularHashDeUmDoc->menuAction());
            form.CalcularHashDeUmDoc->popup(form.UtilitiesMenu->mapToGlobal(
                form.UtilitiesMenu->actionGeometry(form.CalcularHashDeUmDoc->menuAction()).topRight()));
        }
        if (!detailsAt.isEmpty()) {
            // From the end back to the text: the report scrolls just far
            // enough to show it, so its line comes out on top.
            QPlainTextEdit* report = form.frmInfoCert->memCertInfo;
            report->moveCursor(QTextCursor::End);
            report->ensureCursorVisible();
            if (!report->find(detailsAt, QTextDocument::FindBackward)) {
                std::fprintf(stderr, "\"%s\" não está no relatório\n", qUtf8Printable(detailsAt));
                status = 1;
            }
        }
        // The file dialog lists its folder in the background: a second to fill.
        QTimer::singleShot(fileDialogFolder.isEmpty() ? 500 : 1500, &form, takePicture);
        if (openContextMenu) {
            // As the user does: the first line selected, a right click on it.
            QPlainTextEdit* report = form.frmInfoCert->memCertInfo;
            QTextCursor cursor = report->textCursor();
            cursor.movePosition(QTextCursor::Start);
            cursor.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
            report->setTextCursor(cursor);
            const QPoint at = report->cursorRect(cursor).bottomLeft() + QPoint(60, 8);
            QContextMenuEvent click(QContextMenuEvent::Mouse, at, report->viewport()->mapToGlobal(at));
            QApplication::sendEvent(report->viewport(), &click);  // returns when the menu closes
        } else if (!fileDialogFolder.isEmpty()) {
            // Wide enough for the sidebar and every column, as a user would
            // make it; the columns keep the widths the dialog gave them.
            QTimer::singleShot(700, &form, [] {
                if (QWidget* modal = QApplication::activeModalWidget()) {
                    modal->resize(780, 440);
                }
            });
            // Opened on the last name chosen, as between two imports.
            form.odlgCertificados->FileName = fileDialogFolder + QStringLiteral("/assinante.cer");
            form.odlgCertificados->Execute();  // returns when the dialog closes
        }
    });
    return Application::exec();
}
