/*
 * Shows a chain as a tree with one branch, and below it the status of the selected position and a
 * verdict on the whole chain. The constructor fills the tree from chain_ and gives each item its
 * index there; both the selection handler and the button go back to chain_ through that index. For
 * this reason chain_ must keep its order and size while the page lives. The page opens no dialog
 * itself: it emits certificateRequested and leaves that to whoever is connected.
 */
#include "CertificationPathPage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace certservice {

namespace {

// Holds an item's index in chain_.rootFirst, the link from a tree row back to its certificate and
// status.
constexpr int PositionRole = Qt::UserRole;

QString PositionName(const ICertificate2& certificate) {
    QString name = certificate.GetInfo(CertInfo::SubjectSimpleName);
    // A subject without a simple name is shown by its full subject name, so that its row is not
    // blank.
    return name.isEmpty() ? certificate.SubjectName() : name;
}

QString ChainVerdict(const ChainSummary& chain) {
    const QString problem = chain.problem();
    return problem.isEmpty() ? QStringLiteral("A cadeia de certificação deste certificado é válida.")
                             : problem;
}

}  // namespace

// The chain parameter is moved from in the initialiser list, so the body must read chain_ instead.
CertificationPathPage::CertificationPathPage(ChainSummary chain, QWidget* parent)
    : QWidget(parent),
      chain_(std::move(chain)),
      path_(new QTreeWidget(this)),
      viewCertificate_(new QPushButton(QStringLiteral("&Exibir certificado"), this)),
      positionStatus_(new QPlainTextEdit(this)) {
    setObjectName(QStringLiteral("pathPage"));

    path_->setObjectName(QStringLiteral("path"));
    path_->setHeaderHidden(true);
    path_->setColumnCount(1);
    const QIcon goodIcon = style()->standardIcon(QStyle::SP_FileIcon);
    const QIcon badIcon = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    // Each position hangs below its issuer, the root at the top.
    QTreeWidgetItem* issuer = nullptr;
    // With three positions, 0 becomes the top-level item, 1 its child and 2 the child of 1; the
    // loop ends with issuer at the last item.
    for (int position = 0; position < chain_.rootFirst.size(); ++position) {
        const ChainPosition& entry = chain_.rootFirst.at(position);
        auto* item = issuer == nullptr ? new QTreeWidgetItem(path_) : new QTreeWidgetItem(issuer);
        item->setText(0, PositionName(*entry.certificate));
        item->setIcon(0, entry.status == TrustStatus::NoError ? goodIcon : badIcon);
        item->setData(0, PositionRole, position);
        issuer = item;
    }
    path_->expandAll();

    viewCertificate_->setObjectName(QStringLiteral("viewCertificate"));
    positionStatus_->setObjectName(QStringLiteral("positionStatus"));
    positionStatus_->setReadOnly(true);
    positionStatus_->setMaximumHeight(positionStatus_->fontMetrics().lineSpacing() * 5);

    auto* verdict = new QLabel(this);
    verdict->setObjectName(QStringLiteral("chainStatus"));
    verdict->setTextFormat(Qt::PlainText);
    verdict->setWordWrap(true);
    verdict->setText(ChainVerdict(chain_));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Caminho de certificação"), this));
    layout->addWidget(path_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(viewCertificate_);
    layout->addLayout(buttons);
    layout->addWidget(new QLabel(QStringLiteral("Status do certificado:"), this));
    layout->addWidget(positionStatus_);
    layout->addWidget(verdict);

    // Connected before the first selection at the end of the constructor, which relies on this
    // handler to fill in the status and set the button's state.
    connect(path_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { showPosition(current); });
    connect(viewCertificate_, &QPushButton::clicked, this, [this] {
        if (const QTreeWidgetItem* item = path_->currentItem(); item != nullptr) {
            emit certificateRequested(
                chain_.rootFirst.at(item->data(0, PositionRole).toInt()).certificate);
        }
    });

    path_->setCurrentItem(issuer);  // the certificate itself
}

void CertificationPathPage::showPosition(QTreeWidgetItem* item) {
    if (item == nullptr) {
        positionStatus_->clear();
        viewCertificate_->setEnabled(false);
        return;
    }
    const int position = item->data(0, PositionRole).toInt();
    // When the build failed, the lone position carries NoError and would read as OK, so the build
    // problem is shown in its place.
    positionStatus_->setPlainText(chain_.buildError.isEmpty()
                                      ? PositionStatusText(chain_.rootFirst.at(position).status)
                                      : chain_.problem());
    // The certificate itself is what this dialog already shows.
    viewCertificate_->setEnabled(position != chain_.rootFirst.size() - 1);
}

}  // namespace certservice
