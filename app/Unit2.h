#pragma once

// The certificate details window: one editable text filling it, filled and
// shown modally by the details command.

#include <QDialog>

class QPlainTextEdit;

class TfrmInfoCert : public QDialog {
    Q_OBJECT
public:
    explicit TfrmInfoCert(QWidget* parent = nullptr);

    QPlainTextEdit* memCertInfo;

    // Opens maximised every time it is shown, also after the user restored
    // it the last time.
    void setVisible(bool visible) override;
};
