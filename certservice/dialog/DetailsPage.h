#pragma once

// The "Detalhes" page of the certificate dialog: every field and extension in
// a two-column list; the selected row's full value below it.

#include "CertService.h"

#include <QWidget>

class QPlainTextEdit;
class QTreeWidget;

namespace certservice {

class DetailsPage : public QWidget {
    Q_OBJECT

public:
    explicit DetailsPage(const ICertificate2& certificate, QWidget* parent = nullptr);

private:
    QTreeWidget* fields_;
    QPlainTextEdit* fullValue_;
};

}  // namespace certservice
