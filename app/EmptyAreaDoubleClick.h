#pragma once

// A double click on the part of a list that holds no row. Qt's
// itemDoubleClicked fires only on a row, and a click there clears the
// selection of a single-selection list before the double click arrives; the
// commands that start from the selection should start from there as well.

#include <QObject>

#include <functional>

class QAbstractItemView;
class QWidget;

// Watches the view's viewport. A left-button press or double click where no
// row is goes no further, so the selection stays as it was (as in the list
// boxes of a desktop, where a click below the rows selects nothing and
// deselects nothing); the double click calls onDoubleClick. Owned by the
// view.
class EmptyAreaDoubleClick : public QObject {
    Q_OBJECT
public:
    EmptyAreaDoubleClick(QAbstractItemView* view, std::function<void()> onDoubleClick);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractItemView* view_;
    QWidget* viewport_;
    std::function<void()> onDoubleClick_;
};
