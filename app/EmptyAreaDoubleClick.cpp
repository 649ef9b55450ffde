#include "EmptyAreaDoubleClick.h"

#include <QAbstractItemView>
#include <QMouseEvent>

EmptyAreaDoubleClick::EmptyAreaDoubleClick(QAbstractItemView* view, std::function<void()> onDoubleClick)
    : QObject(view), view_(view), onDoubleClick_(std::move(onDoubleClick)) {
    view_->viewport()->installEventFilter(this);
}

bool EmptyAreaDoubleClick::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const auto* click = static_cast<QMouseEvent*>(event);
        if (click->button() == Qt::LeftButton && !view_->indexAt(click->position().toPoint()).isValid()) {
            onDoubleClick_();
        }
    }
    return QObject::eventFilter(watched, event);
}
