// A real double click (QTest::mouseDClick on the viewport) on each of the
// four lists, on a row and on the empty part below the rows, with and
// without a selection: the details command starts from the selection, so
// both places show the selected certificate, and with nothing selected the
// empty part does nothing. A list whose double click was never wired shows
// nothing and fails its rows.

#include "ScriptedDialogs.h"
#include "StoreCatalogue.h"
#include "TestStores.h"
#include "Unit1.h"

#include "ServiceEnvironment.h"
#include "StoreAdmin.h"
#include "TestPki.h"

#include <QComboBox>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>

#include <memory>

using namespace certservice;

namespace {

enum class Where { Row, EmptyPart };

}  // namespace

Q_DECLARE_METATYPE(Where)

class ListDoubleClickTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ScriptedDialogs> dialogs_;
    std::unique_ptr<TForm1> form_;
    QStringList displayed_;

private slots:
    void initTestCase() {
        InitialiseOpenSsl();
        SetConfirmHook([](const QString&) { return true; });
        SetDisplayHook([this](const std::shared_ptr<const ICertificate2>& certificate) {
            displayed_.append(certificate->GetInfo(CertInfo::SubjectSimpleName));
        });
    }

    // Two certificates in every store, each list loaded, the window shown.
    void init() {
        storetest::UseFreshStores();
        for (const StoreCatalogueEntry& entry : StoreCatalogue()) {
            for (const char* which : {"primeiro", "segundo"}) {
                AddToStore(entry.storeName.toString(),
                           testpki::MakeRoot(entry.storeName.toString() + QLatin1Char(' ') +
                                             QLatin1String(which))
                               .certificateDer);
            }
        }
        dialogs_ = std::make_unique<ScriptedDialogs>();
        form_ = std::make_unique<TForm1>(*dialogs_);
        for (int index = 0; index < 4; ++index) {
            form_->cmbStores->setCurrentIndex(index);
            form_->cmbStoresChange();
        }
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        displayed_.clear();
    }

    void cleanup() {
        form_.reset();
        dialogs_.reset();
    }

    void doubleClickShowsTheSelection_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<Where>("where");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QString>("shown");  // empty: nothing asked, nothing shown
        for (int index = 0; index < 4; ++index) {
            const StoreCatalogueEntry& entry = *CatalogueEntryAt(index);
            const QString store = entry.storeName.toString();
            const QByteArray list = entry.caption.toString().toUtf8();
            // The second row is selected where there is a selection; the
            // first row is the one double-clicked.
            QTest::addRow("%s, row, second selected", list.constData())
                << index << Where::Row << true << store + QStringLiteral(" primeiro");
            QTest::addRow("%s, row, no selection", list.constData())
                << index << Where::Row << false << store + QStringLiteral(" primeiro");
            QTest::addRow("%s, empty part, second selected", list.constData())
                << index << Where::EmptyPart << true << store + QStringLiteral(" segundo");
            QTest::addRow("%s, empty part, no selection", list.constData())
                << index << Where::EmptyPart << false << QString();
        }
    }
    void doubleClickShowsTheSelection() {
        QFETCH(int, index);
        QFETCH(Where, where);
        QFETCH(bool, selected);
        QFETCH(QString, shown);
        const StoreCatalogueEntry& entry = *CatalogueEntryAt(index);
        QListWidget* list = (*form_).*(entry.list);
        form_->PageControl->setCurrentWidget((*form_).*(entry.tab));
        QVERIFY(list->isVisible());
        QCOMPARE(list->count(), 2);
        if (selected) {
            list->setCurrentRow(1);
        } else {
            list->clearSelection();
            list->setCurrentRow(-1);
        }

        const QPoint at = where == Where::Row
                              ? list->visualItemRect(list->item(0)).center()
                              : QPoint(10, list->viewport()->height() - 5);
        QCOMPARE(list->indexAt(at).isValid(), where == Where::Row);
        if (!shown.isEmpty()) {
            dialogs_->ExpectConfirm(QStringLiteral("Exibir no formato padrão?"), true);
        }
        // As a user's hand does it: the first click, then the second that
        // makes it a double click (for widgets mouseDClick alone sends only
        // the latter).
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);

        QVERIFY(dialogs_->VerifyAllUsed());
        QCOMPARE(displayed_, shown.isEmpty() ? QStringList{} : QStringList{shown});
    }
};

QTEST_MAIN(ListDoubleClickTest)
#include "tst_list_double_click.moc"
