#pragma once

// The "Caminho de certificação" page of the certificate dialog: the chain from
// the root down to the certificate; the selected position's status below it.

#include "ChainSummary.h"

#include <QWidget>

class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace certservice {

class CertificationPathPage : public QWidget {
    Q_OBJECT

public:
    explicit CertificationPathPage(ChainSummary chain, QWidget* parent = nullptr);

signals:
    // The user asked to see a certificate of the path in a dialog of its own.
    void certificateRequested(const std::shared_ptr<const certservice::ICertificate2>& certificate);

private:
    void showPosition(QTreeWidgetItem* item);

    ChainSummary chain_;
    QTreeWidget* path_;
    QPushButton* viewCertificate_;
    QPlainTextEdit* positionStatus_;
};

}  // namespace certservice
