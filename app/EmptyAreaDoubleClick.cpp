#include "EmptyAreaDoubleClick.h"

#include <QAbstractItemView>
#include <QMouseEvent>

EmptyAreaDoubleClick::EmptyAreaDoubleClick(QAbstractItemView* view, std::function<void()> onDoubleClick)
    : QObject(view), view_(view), onDoubleClick_(std::move(onDoubleClick)) {
    view_->viewport()->installEventFilter(this);
}

bool EmptyAreaDoubleClick::eventFilter(QObject* watched, QEvent* event) {
    const bool press = event->type() == QEvent::MouseButtonPress;
    const bool doubleClick = event->type() == QEvent::MouseButtonDblClick;
    if (watched != view_->viewport() || !(press || doubleClick)) {
        return QObject::eventFilter(watched, event);
    }
    const auto* click = static_cast<QMouseEvent*>(event);
    if (click->button() != Qt::LeftButton || view_->indexAt(click->position().toPoint()).isValid()) {
        return false;
    }
    // The view would clear its selection here (a double click reaches it
    // as one more press).
    view_->setFocus(Qt::MouseFocusReason);
    if (doubleClick) {
        onDoubleClick_();
    }
    return true;
}
