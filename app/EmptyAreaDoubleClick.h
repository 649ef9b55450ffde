#pragma once

// A double click on the part of a list that holds no row. Qt's
// itemDoubleClicked fires only on a row; the commands that start from the
// selection should start from there as well.

#include <QObject>

#include <functional>

class QAbstractItemView;

// Watches the view's viewport and calls onDoubleClick for a left-button
// double click where no row is; the event then goes on to the view as
// before. Owned by the view.
class EmptyAreaDoubleClick : public QObject {
    Q_OBJECT
public:
    EmptyAreaDoubleClick(QAbstractItemView* view, std::function<void()> onDoubleClick);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractItemView* view_;
    std::function<void()> onDoubleClick_;
};
