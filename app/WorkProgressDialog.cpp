/*
 * Shows the progress of work that runs elsewhere and shares one atomic flag with it. The button,
 * Esc and the close button all end in Cancel, which raises the flag and leaves the dialog open;
 * closing it is up to its owner.
 */
#include "WorkProgressDialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The bar counts thousandths, because a byte count may not fit its int: 3 GiB read of 6 GiB gives
// 500.
constexpr int kSteps = 1000;

const QString kCancelling = QStringLiteral("Cancelando…");

}  // namespace

WorkProgressDialog::WorkProgressDialog(QWidget* parent, const QString& label, std::atomic<bool>& cancelled)
    : QDialog(parent), label_(label), cancelled_(cancelled) {
    setWindowTitle(QStringLiteral("Aguarde"));
    setWindowModality(Qt::ApplicationModal);
    text_ = new QLabel(label_, this);
    text_->setWordWrap(true);
    text_->setMinimumWidth(360);
    bar_ = new QProgressBar(this);
    // An empty range makes the bar show a busy state.
    bar_->setRange(0, 0);
    bar_->setTextVisible(false);
    cancelButton_ = new QPushButton(QStringLiteral("Cancelar"), this);
    connect(cancelButton_, &QPushButton::clicked, this, [this] { Cancel(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancelButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(bar_);
    layout->addLayout(buttons);
    // The flag may have been raised before the dialog existed.
    if (cancelled_) {
        Cancel();
    }
}

QString WorkProgressDialog::LabelText() const {
    return text_->text();
}

void WorkProgressDialog::ShowStage(const QString& waitingFor) {
    // A stage reported late must not replace the cancelling text.
    if (cancelled_) {
        return;
    }
    const QString shown = waitingFor.isEmpty() ? label_ : waitingFor;
    if (text_->text() != shown) {
        text_->setText(shown);
    }
}

void WorkProgressDialog::ShowRead(qint64 done, qint64 total) {
    // Without a known total the bar stays as it is.
    if (total <= 0) {
        return;
    }
    bar_->setMaximum(kSteps);
    bar_->setValue(static_cast<int>(done * kSteps / total));
}

// QDialog's own reject is not called, as it would hide the dialog.
void WorkProgressDialog::reject() {
    Cancel();
}

void WorkProgressDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
    Cancel();
}

void WorkProgressDialog::Cancel() {
    cancelled_ = true;
    text_->setText(kCancelling);
    cancelButton_->setEnabled(false);
}
