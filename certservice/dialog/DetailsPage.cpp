/*
 * Lists a certificate's fields in a two-column tree and shows the selected one in full below. The
 * certificate is read only while the constructor runs: each row keeps a copy of its full value,
 * and the selection handler takes the text from there. The page therefore doesn't need the
 * certificate to outlive construction.
 */
#include "DetailsPage.h"

#include "CertificateFields.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace certservice {

namespace {

// Keeps the full text on column 0 of a row, apart from the one-line value displayed in column 1.
constexpr int FullValueRole = Qt::UserRole;

}  // namespace

DetailsPage::DetailsPage(const ICertificate2& certificate, QWidget* parent)
    : QWidget(parent), fields_(new QTreeWidget(this)), fullValue_(new QPlainTextEdit(this)) {
    setObjectName(QStringLiteral("detailsPage"));

    fields_->setObjectName(QStringLiteral("fields"));
    fields_->setColumnCount(2);
    fields_->setHeaderLabels({QStringLiteral("Campo"), QStringLiteral("Valor")});
    fields_->setRootIsDecorated(false);
    fields_->setUniformRowHeights(true);
    fields_->setAllColumnsShowFocus(true);
    fields_->header()->setStretchLastSection(true);

    const QIcon criticalIcon = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    // Rows without the mark keep their names aligned with those that have it.
    QPixmap blank(16, 16);
    // A new QPixmap has undefined contents, so it must be filled before it can serve as an
    // invisible icon.
    blank.fill(Qt::transparent);
    const QIcon noMark(blank);
    for (const CertificateField& field : CertificateFields(certificate)) {
        auto* item = new QTreeWidgetItem(fields_, {field.name, field.value});
        item->setData(0, FullValueRole, field.fullValue);
        item->setToolTip(1, field.value);
        if (field.critical) {
            // Marked as a desktop viewer marks a critical extension.
            item->setIcon(0, criticalIcon);
            item->setToolTip(0, QStringLiteral("Extensão crítica"));
        } else {
            item->setIcon(0, noMark);
        }
    }
    fields_->setIconSize(QSize(14, 14));
    // Measured after the rows are in, since the width follows the longest name present; the last
    // column takes the rest.
    fields_->resizeColumnToContents(0);

    fullValue_->setObjectName(QStringLiteral("fieldValue"));
    fullValue_->setReadOnly(true);
    fullValue_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    fullValue_->setLineWrapMode(QPlainTextEdit::WidgetWidth);

    // This must precede the initial selection below, whose signal puts the first field's value in
    // the box. With no current row the box is emptied.
    connect(fields_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
                fullValue_->setPlainText(current != nullptr
                                             ? current->data(0, FullValueRole).toString()
                                             : QString());
            });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fields_, 5);
    layout->addWidget(fullValue_, 3);

    if (fields_->topLevelItemCount() > 0) {
        fields_->setCurrentItem(fields_->topLevelItem(0));
    }
}

}  // namespace certservice
