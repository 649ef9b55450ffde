#pragma once

// The certificate dialog of ICertificate2::Display(): a modal viewer with the
// pages "Geral", "Detalhes" and "Caminho de certificação".

#include "CertService.h"

#include <QDialog>

#include <memory>

class QTabWidget;

namespace certservice {

class CertificateDialog : public QDialog {
    Q_OBJECT

public:
    explicit CertificateDialog(std::shared_ptr<const ICertificate2> certificate,
                               QWidget* parent = nullptr);

    QTabWidget* tabs() const noexcept { return tabs_; }

private:
    std::shared_ptr<const ICertificate2> certificate_;
    QTabWidget* tabs_;
};

}  // namespace certservice
