/*
 * Fits one plain-text editor edge to edge into a dialog and sets the window state in setVisible,
 * the virtual that showing and hiding go through.
 */
#include "Unit2.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

TfrmInfoCert::TfrmInfoCert(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmInfoCert"));
    setWindowTitle(QStringLiteral("Informações do certificado"));
    setGeometry(152, 120, 544, 375);

    memCertInfo = new QPlainTextEdit(this);
    memCertInfo->setObjectName(QStringLiteral("memCertInfo"));
    memCertInfo->setReadOnly(false);
    memCertInfo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memCertInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    memCertInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(memCertInfo);
}

void TfrmInfoCert::setVisible(bool visible) {
    // A call on a window already visible skips this, so one the user restored keeps its size until
    // hidden.
    if (visible && !isVisible()) {
        setWindowState(windowState() | Qt::WindowMaximized);
    }
    QDialog::setVisible(visible);
}
