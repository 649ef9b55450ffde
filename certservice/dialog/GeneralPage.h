#pragma once

// The "Geral" page of the certificate dialog: what the certificate is for,
// whom it was issued to and by, its validity, whether the user holds its key,
// and a warning when its chain is not valid.

#include "ChainSummary.h"

#include <QWidget>

namespace certservice {

class GeneralPage : public QWidget {
    Q_OBJECT

public:
    GeneralPage(const ICertificate2& certificate, const ChainSummary& chain,
                QWidget* parent = nullptr);
};

}  // namespace certservice
