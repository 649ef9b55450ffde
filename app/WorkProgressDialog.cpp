#include "WorkProgressDialog.h"

#include <QCloseEvent>
#include <QPushButton>

namespace {

constexpr int kSteps = 1000;

const QString kCancelling = QStringLiteral("Cancelando…");

}  // namespace

WorkProgressDialog::WorkProgressDialog(QWidget* parent, const QString& label, std::atomic<bool>& cancelled)
    : QProgressDialog(parent), label_(label), cancelled_(cancelled) {
    setWindowTitle(QStringLiteral("Aguarde"));
    setCancelButtonText(QStringLiteral("Cancelar"));
    setRange(0, 0);
    setWindowModality(Qt::ApplicationModal);
    setAutoClose(false);
    setAutoReset(false);
    setMinimumDuration(0);
    // QProgressDialog hides itself when cancelled; this one stays until the
    // work ends.
    disconnect(this, &QProgressDialog::canceled, this, &QProgressDialog::cancel);
    connect(this, &QProgressDialog::canceled, this, [this] { Cancel(); });
    setLabelText(label_);
    if (cancelled_) {
        Cancel();
    }
}

void WorkProgressDialog::ShowStage(const QString& waitingFor) {
    if (cancelled_) {
        return;
    }
    const QString shown = waitingFor.isEmpty() ? label_ : waitingFor;
    if (labelText() != shown) {
        setLabelText(shown);
    }
}

void WorkProgressDialog::ShowRead(qint64 done, qint64 total) {
    if (total <= 0) {
        return;
    }
    setMaximum(kSteps);
    setValue(static_cast<int>(done * kSteps / total));
}

void WorkProgressDialog::reject() {
    Cancel();
}

void WorkProgressDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
    Cancel();
}

void WorkProgressDialog::Cancel() {
    cancelled_ = true;
    setLabelText(kCancelling);
    if (auto* button = findChild<QPushButton*>()) {
        button->setEnabled(false);
    }
}
