#include "boardview/FindDragTarget.h"
#include "boardview/PanelSurface.h"
#include "boardview/TImage.h"
#include "boardview/TPanel.h"
#include <QApplication>
#include <QWidget>

namespace {

// Picture controls are drawn by their parent and have no window of their own.
bool IsWindowless(const QWidget* widget) {
    return qobject_cast<const TImage*>(widget) != nullptr;
}

bool Shown(const QWidget* widget) {
    const auto* item = qobject_cast<const TImage*>(widget);
    return item != nullptr ? item->Showing() : widget->isVisible();
}

bool Holds(const QWidget* child, const QPoint& screenPoint) {
    return Shown(child) && !child->isWindow() &&
           child->rect().contains(child->mapFromGlobal(screenPoint));
}

// The front-most child of parent that passes accept and holds the point. A board's only
// children are often its many picture items: when they are, it has no other to look at.
template <typename Accept>
QWidget* ChildAt(const QWidget* parent, const QPoint& screenPoint, Accept accept) {
    const auto* board = qobject_cast<const TPanel*>(parent);
    if (board != nullptr && !board->HasOtherChildren()) {
        return nullptr;
    }
    const QObjectList& children = parent->children();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        if (!(*it)->isWidgetType()) {
            continue;
        }
        auto* child = static_cast<QWidget*>(*it);
        if (accept(child) && Holds(child, screenPoint)) {
            return child;
        }
    }
    return nullptr;
}

} // namespace

QWidget* FindDragTarget(const QPoint& screenPoint, bool allowDisabled) {
    QWidget* window = QApplication::topLevelAt(screenPoint);
    if (window == nullptr) {
        return nullptr;
    }
    // Windows that are hidden or disabled let the point through to their parent; a board's
    // surface stands for the board beneath it.
    while (QWidget* inner = ChildAt(window, screenPoint, [](const QWidget* w) {
               return !IsWindowless(w) && w->isEnabled() &&
                      qobject_cast<const PanelSurface*>(w) == nullptr &&
                      !w->testAttribute(Qt::WA_TransparentForMouseEvents);
           })) {
        window = inner;
    }
    // A board's picture items are found in its own stacking order.
    QWidget* control = nullptr;
    if (const auto* board = qobject_cast<const TPanel*>(window)) {
        if (board->isVisible()) {
            control = board->ItemAt(board->mapFromGlobal(screenPoint), allowDisabled);
        }
    } else {
        control = ChildAt(window, screenPoint, [allowDisabled](const QWidget* w) {
            return IsWindowless(w) && (allowDisabled || w->isEnabled());
        });
    }
    return control != nullptr ? control : window;
}
