/*
 * Builds the summary page of a certificate from top to bottom: title, chain problem if there is
 * one, purposes, names, validity and a note on the private key. All the work is done in the
 * constructor, which copies texts into labels and keeps neither the certificate nor the chain
 * summary. The chain's verdict shows twice, as the icon in the header and as the red warning.
 * Values taken from the certificate go through PlainLabel, while BoldLabel is used for the fixed
 * captions.
 */
#include "GeneralPage.h"

#include "Tokens.h"

#include "CertificatePurposes.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

namespace certservice {

namespace {

// Texts from the certificate are never read as markup.
QLabel* PlainLabel(const QString& text, const QString& objectName, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Set before the text, because a label left at its default format guesses whether a string is
    // rich text. This matters for names, which whoever requested the certificate may have chosen.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setObjectName(objectName);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Leaves the text format at its default, so it suits fixed captions and not text from a
// certificate.
QLabel* BoldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// The day is that of the user's time zone: 01:00 UTC on 10 March reads 09/03 at UTC-3.
QString ShortDate(const QDateTime& date) {
    return date.toLocalTime().toString(QStringLiteral("dd/MM/yyyy"));
}

QWidget* Header(const ChainSummary& chain, QWidget* parent) {
    auto* header = new QWidget(parent);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(header);
    const auto kind = chain.valid ? QStyle::SP_MessageBoxInformation : QStyle::SP_MessageBoxWarning;
    icon->setPixmap(header->style()->standardIcon(kind).pixmap(32, 32));
    layout->addWidget(icon);
    auto* title = BoldLabel(QStringLiteral("Informações do certificado"), header);
    QFont font = title->font();
    // Scaled from the label's own size, so the title follows the desktop font: 10 points become
    // 12.5.
    font.setPointSizeF(font.pointSizeF() * 1.25);
    title->setFont(font);
    layout->addWidget(title, 1);
    return header;
}

QFrame* Rule(QWidget* parent) {
    auto* rule = new QFrame(parent);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    return rule;
}

}  // namespace

GeneralPage::GeneralPage(const ICertificate2& certificate, const ChainSummary& chain,
                         QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("generalPage"));
    auto* outer = new QVBoxLayout(this);

    // The white sheet of a certificate viewer.
    auto* sheet = new QFrame(this);
    sheet->setFrameShape(QFrame::StyledPanel);
    sheet->setFrameShadow(QFrame::Sunken);
    sheet->setBackgroundRole(QPalette::Base);
    sheet->setAutoFillBackground(true);
    outer->addWidget(sheet);

    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(16, 12, 16, 16);
    layout->addWidget(Header(chain, sheet));
    layout->addWidget(Rule(sheet));

    // The problem is empty for a valid chain, and then neither the label nor its spacing is added.
    if (const QString problem = chain.problem(); !problem.isEmpty()) {
        auto* warning = PlainLabel(problem, QStringLiteral("chainProblem"), sheet);
        // On the white sheet labels draw with the Text role.
        QPalette palette = warning->palette();
        palette.setColor(QPalette::Text, QColor(0xa0, 0x10, 0x10));
        // Both roles get the same red, so the colour holds whichever of them the label draws with.
        palette.setColor(QPalette::WindowText, QColor(0xa0, 0x10, 0x10));
        warning->setPalette(palette);
        layout->addWidget(warning);
        layout->addSpacing(8);
    }

    layout->addWidget(BoldLabel(QStringLiteral("Este certificado destina-se a:"), sheet));
    QStringList bullets;
    for (const QString& purpose : CertificatePurposes(certificate)) {
        // One label holds the whole list, one purpose per line; plain text keeps the line breaks
        // added by the join.
        bullets.append(QStringLiteral("•  %1").arg(purpose));
    }
    auto* purposes = PlainLabel(bullets.join(QLatin1Char('\n')), QStringLiteral("purposes"), sheet);
    purposes->setContentsMargins(16, 0, 0, 0);
    layout->addWidget(purposes);
    // Takes up the spare height, which keeps the names and the validity at the bottom of the
    // sheet.
    layout->addStretch(1);
    layout->addWidget(Rule(sheet));

    auto* names = new QGridLayout;
    names->setHorizontalSpacing(12);
    names->setVerticalSpacing(10);
    names->addWidget(BoldLabel(QStringLiteral("Emitido para:"), sheet), 0, 0, Qt::AlignTop);
    names->addWidget(PlainLabel(certificate.GetInfo(CertInfo::SubjectSimpleName),
                                QStringLiteral("issuedTo"), sheet),
                     0, 1);
    names->addWidget(BoldLabel(QStringLiteral("Emitido por:"), sheet), 1, 0, Qt::AlignTop);
    names->addWidget(PlainLabel(certificate.GetInfo(CertInfo::IssuerSimpleName),
                                QStringLiteral("issuedBy"), sheet),
                     1, 1);
    // The value column takes the spare width, so long names wrap as late as possible and the
    // captions stay narrow.
    names->setColumnStretch(1, 1);
    layout->addLayout(names);
    layout->addSpacing(6);

    layout->addWidget(PlainLabel(QStringLiteral("Válido de %1 até %2")
                                     .arg(ShortDate(certificate.ValidFromDate()),
                                          ShortDate(certificate.ValidToDate())),
                                 QStringLiteral("validity"), sheet));

    if (certificate.HasPrivateKey()) {
        layout->addSpacing(6);
        QString note = QStringLiteral("Você tem uma chave privada que corresponde a este certificado.");
        // A key can be present without a token being found for it; the note then stops after its
        // first sentence.
        if (const std::optional<KeyOnToken> token = TokenOf(certificate)) {
            // Both values go into a single arg() call, which replaces the markers in one pass, so
            // a label that itself contains "%2" stays intact. With label A and slot B the line
            // ends in "A" (B); with no slot description the brackets are left out too.
            note += QStringLiteral("\nEla está no token \"%1\"%2.")
                        .arg(token->tokenLabel, token->slotDescription.isEmpty()
                                                    ? QString()
                                                    : QStringLiteral(" (%1)").arg(token->slotDescription));
        }
        layout->addWidget(PlainLabel(note, QStringLiteral("privateKeyNote"), sheet));
    }
}

}  // namespace certservice
