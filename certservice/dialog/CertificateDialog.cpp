/*
 * Builds the modal certificate viewer with its three tabs. The certificate's chain is summarised
 * once, read by the general page and then moved into the path page. When that page asks for
 * another certificate, a nested dialog of the same class opens over this one. The widgets have Qt
 * parents, which delete them.
 */
#include "CertificateDialog.h"

#include "CertificationPathPage.h"
#include "ChainSummary.h"
#include "DetailsPage.h"
#include "GeneralPage.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace certservice {

CertificateDialog::CertificateDialog(std::shared_ptr<const ICertificate2> certificate,
                                     QWidget* parent)
    : QDialog(parent), certificate_(std::move(certificate)), tabs_(new QTabWidget(this)) {
    setObjectName(QStringLiteral("certificateDialog"));
    setWindowTitle(QStringLiteral("Certificado"));
    setModal(true);

    // Uses the member, since the constructor's parameter was moved from in the initialiser list.
    ChainSummary chain = SummariseChain(certificate_);
    tabs_->setObjectName(QStringLiteral("tabs"));
    tabs_->addTab(new GeneralPage(*certificate_, chain, tabs_), QStringLiteral("Geral"));
    tabs_->addTab(new DetailsPage(*certificate_, tabs_), QStringLiteral("Detalhes"));
    // The chain is moved here, so this page must be built after GeneralPage has used it.
    auto* pathPage = new CertificationPathPage(std::move(chain), tabs_);
    tabs_->addTab(pathPage, QStringLiteral("Caminho de certificação"));
    connect(pathPage, &CertificationPathPage::certificateRequested, this,
            [this](const std::shared_ptr<const ICertificate2>& other) {
                // exec() blocks until the nested dialog closes, so a temporary lives long enough.
                CertificateDialog(other, this).exec();
            });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setText(QStringLiteral("OK"));
    ok->setIcon(QIcon());  // some platform themes add one
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addWidget(buttons);
    resize(540, 580);
}

}  // namespace certservice
