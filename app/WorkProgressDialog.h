#pragma once

// The "Aguarde" dialog of long work: the work's label (or what it waits
// for), a busy bar or the bytes read of the file's size, and "Cancelar".
// Cancelled, it does not go away: it stays up, saying "Cancelando…", and
// keeps the window from input until the work has really ended; Esc and the
// close button cancel the same way.

#include <QDialog>

#include <atomic>

class QLabel;
class QProgressBar;
class QPushButton;

class WorkProgressDialog : public QDialog {
    Q_OBJECT

public:
    // cancelled is set when the user cancels; it outlives the dialog.
    WorkProgressDialog(QWidget* parent, const QString& label, std::atomic<bool>& cancelled);

    // The label shown: what the work waits for when it says, else its own.
    void ShowStage(const QString& waitingFor);
    // The bar: busy while total is 0, else done of total.
    void ShowRead(qint64 done, qint64 total);

    QString LabelText() const;
    QPushButton* CancelButton() const { return cancelButton_; }

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Cancel();

    QString label_;
    std::atomic<bool>& cancelled_;
    QLabel* text_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};
