#include "EmptyAreaDoubleClick.h"

#include <QAbstractItemView>
#include <QMouseEvent>

EmptyAreaDoubleClick::EmptyAreaDoubleClick(QAbstractItemView* view, std::function<void()> onDoubleClick)
    : QObject(view), view_(view), viewport_(view->viewport()), onDoubleClick_(std::move(onDoubleClick)) {
    viewport_->installEventFilter(this);
}

bool EmptyAreaDoubleClick::eventFilter(QObject* watched, QEvent* event) {
    const bool press = event->type() == QEvent::MouseButtonPress;
    const bool doubleClick = event->type() == QEvent::MouseButtonDblClick;
    // Only the event type and the pointer kept are looked at first: the
    // viewport also sends events while the view is being destroyed.
    if (!(press || doubleClick) || watched != viewport_) {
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
