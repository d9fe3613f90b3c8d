/*
 * Shows the view model's rows as a list and connects to the location that is chosen. Content flows
 * from the view model's observable into RowsModel, and RowDelegate draws straight from those rows,
 * not through item roles. A choice by mouse or keyboard becomes a selection, which
 * selectionDidChange() turns into a connect call and then clears, so selection serves as a trigger
 * and not as a lasting state. Showing the panel refreshes the content, and a change of the ping
 * setting only redraws the rows.
 */
#include "app/ui/main/screens/LeftPanelViewController.h"

#include "app/core/AppPreferences.h"
#include "app/core/LocationServer.h"
#include "app/core/PreservedPreferences.h"
#include "app/core/User.h"
#include "app/core/ValueTransformerRegistry.h"
#include "app/core/screens/ElidedLabel.h"
#include "app/core/screens/Images.h"
#include "app/core/screens/QtAppearanceProvider.h"
#include "app/core/screens/ThemeColors.h"
#include "app/ui/main/MainWindowValueTransformers.h"

#include <QAbstractListModel>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using Row = LeftPanelViewModel::Row;

// Row heights by kind; sizeHint() picks among them.
constexpr int headerHeight = 34;
constexpr int emptyRowHeight = 48;
constexpr int locationHeight = 44;

// Gives an empty string when the transformer's result is not a std::string, so callers can draw or
// measure it without a check.
std::string transformedText(const char* transformer, const std::any& value) {
    const std::any text = ValueTransformerRegistry::shared().transformedValue(transformer, value);
    const auto* string = std::any_cast<std::string>(&text);
    return string ? *string : std::string();
}

// The model's rows as a list model; each row's data is its index into the rows.
class RowsModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // The ping flag changes inside the reset too, so the view never draws new rows with an old
    // flag. A reset also drops the view's selection and current row.
    void setRows(std::vector<Row> rows, bool enablePing) {
        beginResetModel();
        rows_ = std::move(rows);
        enablePing_ = enablePing;
        endResetModel();
    }
    // The rows stay the same, so a repaint is enough, and the selection and the current row
    // survive. With no rows there is no first or last index to name.
    void setEnablePing(bool enablePing) {
        enablePing_ = enablePing;
        if (!rows_.empty())
            emit dataChanged(index(0), index(rowCount() - 1));
    }
    // Null for an invalid index or one past the end. The pointer goes into rows_ and is good only
    // until the next setRows().
    const Row* row(const QModelIndex& index) const {
        return index.isValid() && index.row() < rowCount() ? &rows_[index.row()] : nullptr;
    }
    bool enablePing() const { return enablePing_; }

    int rowCount(const QModelIndex& parent = {}) const override {
        // A flat list: a valid parent is a row, and rows have no children.
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    // Only locations can be chosen or take the keyboard; titles and placeholders are text.
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        const Row* shown = row(index);
        return shown && std::holds_alternative<ListItem>(*shown)
                   ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren
                   : Qt::ItemNeverHasChildren;
    }
    // Decides whether the list may take the keyboard at all: with only titles and placeholders
    // there is nothing to stop at.
    bool hasLocation() const {
        return std::any_of(rows_.begin(), rows_.end(),
                           [](const Row& row) { return std::holds_alternative<ListItem>(row); });
    }
    QVariant data(const QModelIndex& index, int role) const override {
        const Row* shown = row(index);
        // Accessible text is the one role answered, so that screen readers can name a row; the
        // delegate takes what it draws from row().
        if (!shown || role != Qt::AccessibleTextRole)
            return {};
        // Alternatives 0 and 1 of Row are pointers to a header and to a placeholder, and the third
        // is a ListItem. The delegate relies on the same order, so a change of it has to be made
        // in both places.
        if (const auto* header = std::get_if<0>(shown))
            return QString::fromStdString((*header)->name);
        if (const auto* empty = std::get_if<1>(shown))
            return QString::fromStdString((*empty)->message);
        return QString::fromStdString(transformedText(MainWindowValueTransformers::serverNameName,
                                                      std::get<ListItem>(*shown).server));
    }

private:
    std::vector<Row> rows_;
    bool enablePing_ = false;
};

// Draws headers (icon and title), placeholders (a quiet sentence) and locations (flag, name,
// latency when pinging, favourite star) on a card that lights up under the pointer.
class RowDelegate : public QStyledItemDelegate {
public:
    explicit RowDelegate(RowsModel& rows, QObject* parent)
        : QStyledItemDelegate(parent), rows_(rows) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const Row* row = rows_.row(index);
        // A header gives 34, a placeholder 48 and a location 44; an index without a row takes no
        // height.
        const int height = !row                ? 0
                           : row->index() == 0 ? headerHeight
                           : row->index() == 1 ? emptyRowHeight
                                               : locationHeight;
        return {option.rect.width(), height};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const Row* row = rows_.row(index);
        if (!row)
            return;
        // The branches below change the font and the pen, and the view goes on to use the same
        // painter for other rows, so its state is put back at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // locationParts() must get this same inset in helpEvent(), or the tooltip would judge a
        // different width from the one drawn.
        const QRect rect = option.rect.adjusted(8, 0, -8, 0);
        // Pixmaps are asked for at the device's pixel ratio, so that they stay sharp on dense
        // screens.
        const qreal ratio = painter->device()->devicePixelRatioF();
        if (const auto* header = std::get_if<0>(row)) {
            const QColor colour = ThemeColors::color(themeColorName::Gray);
            int x = rect.left() + 4;
            if ((*header)->image) {
                // In a row 34 high with its top at 0, bottom() is 33, so the icon runs from 12 to
                // 25, near the baseline of the bottom-aligned title.
                const QRect icon(x, rect.bottom() - 21, 14, 14);
                painter->drawPixmap(
                    icon, Images::tintedPixmap((*header)->image->name, icon.size(), colour, ratio));
                // The icon's 14 plus a gap of 6; without an image the title starts at the left
                // edge instead.
                x += 20;
            }
            QFont font = option.font;
            font.setBold(true);
            font.setPointSizeF(font.pointSizeF() * 0.92);
            painter->setFont(font);
            painter->setPen(colour);
            painter->drawText(QRect(x, rect.top(), rect.right() - x, rect.height() - 6),
                              Qt::AlignLeft | Qt::AlignBottom,
                              QString::fromStdString((*header)->name).toUpper());
        } else if (const auto* empty = std::get_if<1>(row)) {
            QFont font = option.font;
            font.setItalic(true);
            painter->setFont(font);
            painter->setPen(ThemeColors::color(themeColorName::Gray));
            painter->drawText(rect.adjusted(6, 4, -6, -4),
                              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                              QString::fromStdString((*empty)->message));
        } else {
            paintLocation(*painter, option, rect, std::get<ListItem>(*row), ratio);
        }
        painter->restore();
    }

    // A location's name cut to its row shows whole as the row's tooltip.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        const Row* row = rows_.row(index);
        if (event->type() != QEvent::ToolTip || !row || !std::holds_alternative<ListItem>(*row))
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        // Computed just as in painting, with the same inset and the row's font, so the tooltip
        // knows whether the name was drawn cut.
        const LocationParts parts =
            locationParts(option.rect.adjusted(8, 0, -8, 0),
                          QFontMetrics(option.font, view->viewport()), std::get<ListItem>(*row));
        // Only a name that was cut needs the tooltip; otherwise one left over from another row is
        // hidden.
        if (parts.shownName != parts.name)
            ElidedLabel::showWholeName(*event, *view->viewport(), parts.nameBox, option.rect,
                                       parts.name);
        else
            QToolTip::hideText();
        return true;
    }

private:
    // Where a location row's parts go in `rect`: the flag, the favourite's star (empty when it is
    // none), the latency (empty when not pinging) and the name, cut with "…" to the room left.
    struct LocationParts {
        QRect flag, star, ping, nameBox;
        QString pingText, name, shownName;
    };
    // Works inward from both edges and gives the name what is left. For rect from 8 to 291 the
    // flag starts at 18 and the name at 51; the right limit is 281, a star takes it to 257, and a
    // latency 40 wide to 209. The name then gets 209 - 51 = 158.
    LocationParts locationParts(QRect rect, const QFontMetrics& metrics,
                                const ListItem& item) const {
        LocationParts parts;
        int x = rect.left() + 10;
        parts.flag = QRect(x, rect.center().y() - 9, 24, 18);
        x = parts.flag.right() + 10;
        int right = rect.right() - 10;
        if (item.server->favorite) {
            parts.star = QRect(right - 16, rect.center().y() - 8, 16, 16);
            right = parts.star.left() - 8;
        }
        // A dedicated IP row shows no latency, even when pinging is on.
        if (rows_.enablePing() && item.rowType != ListItem::RowType::DedicatedIp) {
            parts.pingText = QString::fromStdString(
                transformedText(MainWindowValueTransformers::pingLabelName, item.server));
            const int width = metrics.horizontalAdvance(parts.pingText);
            parts.ping = QRect(right - width, rect.top(), width, rect.height());
            // An empty latency text has width 0, so its box counts as empty and is not drawn,
            // though the gap of 8 is still kept.
            right -= width + 8;
        }
        parts.name = QString::fromStdString(
            transformedText(MainWindowValueTransformers::serverNameName, item.server));
        parts.nameBox = QRect(x, rect.top(), right - x, rect.height());
        parts.shownName = metrics.elidedText(parts.name, Qt::ElideRight, right - x);
        return parts;
    }

    void paintLocation(QPainter& painter, const QStyleOptionViewItem& option, QRect rect,
                       const ListItem& item, qreal ratio) const {
        const bool hovered = option.state & QStyle::State_MouseOver;
        const bool selected = option.state & QStyle::State_Selected;
        QPainterPath card;
        card.addRoundedRect(QRectF(rect.adjusted(0, 3, 0, -3)), 8, 8);
        // The card is 3 pixels shorter than the row at top and bottom, which leaves a gap of 6
        // between neighbouring cards.
        painter.fillPath(card, ThemeColors::color(hovered || selected ? themeColorName::CardTint
                                                                      : themeColorName::Card));
        // Marks the row the keyboard is on, which need not be selected. The pen set here is
        // replaced before any text is drawn.
        if (option.state & QStyle::State_HasFocus) {
            painter.setPen(QPen(ThemeColors::color(themeColorName::Secondary), 2));
            painter.drawPath(card);
        }
        painter.setFont(option.font);
        // The painter's metrics follow the font set just above, so the font has to come first for
        // the name to be cut at the right width.
        const LocationParts parts = locationParts(rect, painter.fontMetrics(), item);
        const std::any flagImage = ValueTransformerRegistry::shared().transformedValue(
            MainWindowValueTransformers::flagIdImageName, item.server->code);
        painter.drawPixmap(parts.flag,
                           Images::transformedPixmap(flagImage, parts.flag.size(), ratio));
        if (!parts.star.isEmpty())
            painter.drawPixmap(parts.star,
                               Images::pixmap("LocationsFavoriteFilled", parts.star.size(), ratio));
        if (!parts.ping.isEmpty()) {
            painter.setPen(ThemeColors::color(themeColorName::Gray));
            painter.drawText(parts.ping, Qt::AlignRight | Qt::AlignVCenter, parts.pingText);
        }
        painter.setPen(ThemeColors::color(themeColorName::OnBackground));
        painter.drawText(parts.nameBox, Qt::AlignLeft | Qt::AlignVCenter, parts.shownName);
    }

    RowsModel& rows_;
};

// The keyboard moves the current row without choosing it (a chosen location connects at once);
// Return, Enter and Space choose it, as a click does.
class RowsView : public QListView {
public:
    using QListView::QListView;

protected:
    // QListView asks this what a key or a click does to the selection. For arrow keys NoUpdate
    // lets the current row move without selecting it, since a selection would connect.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override {
        if (event && event->type() == QEvent::KeyPress) {
            const int key = static_cast<const QKeyEvent*>(event)->key();
            return key == Qt::Key_Space || key == Qt::Key_Select
                       ? QItemSelectionModel::ClearAndSelect
                       : QItemSelectionModel::NoUpdate;
        }
        return QListView::selectionCommand(index, event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            currentIndex().isValid()) {
            // Selecting sets off selectionChanged and so the connection. The event ends here;
            // without a current row the key goes on to the base class.
            selectionModel()->select(currentIndex(), QItemSelectionModel::ClearAndSelect);
            return;
        }
        QListView::keyPressEvent(event);
    }
};

} // namespace

LeftPanelViewController::LeftPanelViewController(std::shared_ptr<ZephControl> zeph, QWidget* parent)
    : QWidget(parent), model_(std::make_unique<LeftPanelViewModel>(
                           std::move(zeph), PreservedPreferences(), AppPreferences(), User())),
      tableView_(new RowsView(this)) {
    setObjectName(QStringLiteral("leftPanelViewController"));
    auto* rows = new RowsModel(this);
    // selectionDidChange() casts this back to RowsModel, so it must not point to any other kind of
    // model.
    rows_ = rows;
    tableView_->setObjectName(QStringLiteral("leftPanelTableView"));
    tableView_->setAccessibleName(tr("Locations"));
    tableView_->setFocusPolicy(Qt::NoFocus); // until it lists a location
    tableView_->setModel(rows);
    // The view does not own its delegate, so the delegate is given the view as its parent. It
    // keeps a reference to the rows, which this widget owns.
    tableView_->setItemDelegate(new RowDelegate(*rows, tableView_));
    tableView_->setFrameShape(QFrame::NoFrame);
    tableView_->setMouseTracking(true);
    tableView_->setSelectionMode(QAbstractItemView::SingleSelection);
    tableView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tableView_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Neither the viewport nor the view fills its background, so the panel's own colour shows
    // between the cards.
    tableView_->viewport()->setAutoFillBackground(false);
    tableView_->setAutoFillBackground(false);
    tableView_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->addWidget(tableView_);

    // setModel() above gave the view a new selection model, so this connection has to come after
    // it.
    connect(tableView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { selectionDidChange(); });
    contentObservation_ = model_->content.observe([this, rows](const std::vector<Row>& content) {
        // The current ping setting goes along with the rows, so the first drawing of them already
        // has the latencies right. The reset leaves no current row, so a focused list is put back
        // on its first location below.
        rows->setRows(content, model_->enablePing.get());
        // A Tab stop only with a location to stop at.
        tableView_->setFocusPolicy(rows->hasLocation() ? Qt::StrongFocus : Qt::NoFocus);
        // Given the keyboard before its rows came, the list starts on its first location.
        if (tableView_->hasFocus() && !tableView_->currentIndex().isValid())
            for (int row = 0; row < rows->rowCount(); ++row)
                if (const QModelIndex index = rows->index(row);
                    index.flags().testFlag(Qt::ItemIsSelectable)) {
                    // NoUpdate makes the row current without selecting it; a selection here would
                    // connect without the user having chosen.
                    tableView_->selectionModel()->setCurrentIndex(index,
                                                                  QItemSelectionModel::NoUpdate);
                    break;
                }
    });
    pingObservation_ = model_->enablePing.observe([rows](bool ping) { rows->setEnablePing(ping); });
    setAutoFillBackground(true);
    auto applyTheme = [this] {
        ThemeColors::setWidgetColor(*this, QPalette::Window,
                                    ThemeColors::color(themeColorName::Surface));
        // The delegate reads the theme's colours each time it paints, so a repaint of the rows is
        // all the list needs.
        tableView_->viewport()->update();
    };
    applyTheme();
    QtAppearanceProvider::onChange(this, applyTheme);
}

LeftPanelViewController::~LeftPanelViewController() = default;

void LeftPanelViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Rows may have gone stale while the panel was hidden, so each showing asks for them again;
    // they arrive through the content observation.
    model_->refreshContent();
}

void LeftPanelViewController::selectionDidChange() {
    const QModelIndexList selected = tableView_->selectionModel()->selectedIndexes();
    // The clearSelection() below sets off this same slot again, now with nothing selected, and
    // that call ends here.
    if (selected.isEmpty())
        return;
    const Row* row = static_cast<RowsModel*>(rows_)->row(selected.first());
    const auto* item = row ? std::get_if<ListItem>(row) : nullptr;
    if (!item)
        return;
    // A copy, because `item` points into the model's rows and would dangle if connecting led to
    // new content.
    const ListItem chosen = *item;
    // Cleared before connecting, so the same location can be chosen again: selecting a row that is
    // still selected would not emit selectionChanged.
    tableView_->clearSelection();
    model_->connect(chosen);
    // Emitted after the connect call, so a listener that reacts to the choice finds the request
    // already made.
    emit locationChosen();
}
