/*
 * Gives an item view a delegate that draws focus as a ring, and an event filter that lets Return
 * select the current row. The filter acts only while the selection is empty: the first Return
 * selects and is consumed, and the next one finds a selection and is passed on.
 */
#include "app/core/screens/ChoiceList.h"

#include "app/core/screens/FocusRing.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace ChoiceList {

namespace {

// Draws focus as a ring: the style's own focus frame is filled, like a chosen row.
class RingDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The flag is cleared in a copy, because `option` is still needed below to tell whether
        // the row has focus; the ring comes after the base paint so that it lies on top of the
        // row.
        QStyleOptionViewItem plain = option;
        plain.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(painter, plain, index);
        if (option.state & QStyle::State_HasFocus)
            FocusRing::paint(*painter, option.rect, 4);
    }
};

class ReturnChooses final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto* list = qobject_cast<QAbstractItemView*>(watched);
        if (!list || !list->selectionModel() || list->selectionModel()->hasSelection())
            return false;
        const QModelIndex current = list->currentIndex();
        // A row can be current without being selectable; Return then goes on instead of being
        // swallowed without effect.
        if (!current.isValid() || !(current.flags() & Qt::ItemIsSelectable))
            return false;
        list->selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
        return true;
    }
};

} // namespace

void install(QAbstractItemView& list) {
    // The view does not take ownership of a delegate or an event filter, so both are made its
    // children and are deleted with it.
    list.setItemDelegate(new RingDelegate(&list));
    list.installEventFilter(new ReturnChooses(&list));
}

} // namespace ChoiceList
