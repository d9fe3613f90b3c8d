/*
 * Draws one location row and turns pointer input into callbacks or favourite changes. configure
 * stores the server and row type, decides which buttons show, then calls refresh, which derives
 * the texts and images from the server. The cell is meant for reuse, so each configure must undo
 * what the previous row left behind. Display switches are kept in members, and those for latency
 * and favourites should be set before configure. Colours take a separate path: applyColors picks
 * them from the theme and setHighlighted paints the box.
 */
#include "app/locations/screens/RowView.h"

#include "app/core/LocationServer.h"
#include "app/core/screens/ElidedLabel.h"
#include "app/core/screens/Images.h"
#include "app/core/screens/MoButton.h"
#include "app/core/screens/PlainText.h"
#include "app/core/screens/QtAppearanceProvider.h"
#include "app/core/screens/ThemeColors.h"
#include "app/locations/ZephBPC.h"
#include "app/ui/main/ListItem.h"
#include "app/ui/main/MainWindowValueTransformers.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

namespace {

constexpr QSize flagSize(24, 18);
constexpr QSize iconSize(18, 18);

MoButton* iconButton(QWidget* parent, const char* objectName) {
    auto* button = new MoButton(parent);
    button->setObjectName(QLatin1String(objectName));
    button->setFlat(true);
    button->setFixedSize(28, 28);
    button->setIconSize(iconSize);
    // Keeps a click on the button from taking keyboard focus.
    button->setFocusPolicy(Qt::NoFocus);
    button->setPointingHandCursor(true);
    return button;
}

} // namespace

RowView::RowView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("rowView"));
    // Equals LocationTable::rowHeight, by which the table spaces its cells; the two have to change
    // together.
    setFixedHeight(48);
    setAttribute(Qt::WA_Hover);
    backgroundBox_ = new QFrame(this);
    backgroundBox_->setObjectName(QStringLiteral("backgroundBox"));
    backgroundBox_->setAutoFillBackground(true);
    // The box is not in the layout. It sits beneath the other children, and resizeEvent gives it
    // its size.
    backgroundBox_->lower();

    flagLabel_ = PlainText::label(this);
    flagLabel_->setFixedSize(flagSize);
    nameLabel_ = new ElidedLabel(this);
    nameLabel_->setObjectName(QStringLiteral("nameLabel"));
    QFont nameFont = nameLabel_->font();
    nameFont.setPointSizeF(nameFont.pointSizeF() + 1);
    nameLabel_->setFont(nameFont);
    pingLabel_ = PlainText::label(this);
    pingLabel_->setObjectName(QStringLiteral("pingLabel"));
    favoriteButton_ = iconButton(this, "favoriteButton");
    arrowButton_ = iconButton(this, "arrowButton");
    arrowButton_->setIcon(Images::icon("LocationsArrow"));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 0, 8, 0);
    layout->setSpacing(10);
    layout->addWidget(flagLabel_);
    layout->addWidget(nameLabel_, 1);
    layout->addWidget(pingLabel_);
    layout->addWidget(favoriteButton_);
    layout->addWidget(arrowButton_);

    connect(favoriteButton_, &QAbstractButton::clicked, this, [this] { favoriteClicked(); });
    connect(arrowButton_, &QAbstractButton::clicked, this, [this] {
        if (onArrowClicked)
            onArrowClicked();
    });
    // Needs the ping label and the background box, so it comes after both are created.
    applyColors();
    // The images are rebuilt along with the colours when the appearance changes.
    QtAppearanceProvider::onChange(this, [this] {
        applyColors();
        refresh();
    });
}

void RowView::configure(const ListItem& item) {
    server = item.server;
    rowType = item.rowType;
    setHideArrowButton(rowType == RowType::City);
    if (server && server->type == ZephBPC::ServerType::DedicatedIp) {
        favoriteButton_->hide();
    } else {
        // Shown explicitly, because the cell may last have held a dedicated IP, which hid the
        // button.
        favoriteButton_->setVisible(showsFavorite_);
        // Set before refresh, which reads hoverable() to choose the star. refresh does not change
        // it, so a row whose favourite state changed needs configure.
        favoriteButton_->setHoverable(!(server && server->favorite));
    }
    refresh();
}

void RowView::refresh() {
    // With no server this is an any holding a null pointer, not an empty any; the flag lookup
    // below gets an empty one instead.
    const std::any row = server;
    const auto name = MainWindowValueTransformers::serverName(row);
    // The cast throws on any other type, so the transformer has to return either nothing or a
    // std::string.
    nameLabel_->setText(name.has_value() ? QString::fromStdString(std::any_cast<std::string>(name))
                                         : QString());
    setAccessibleName(nameLabel_->text());
    flagLabel_->setPixmap(Images::transformedPixmap(
        MainWindowValueTransformers::flagIdImage(server ? std::any(server->code) : std::any()),
        flagSize, devicePixelRatioF()));
    const auto ping = MainWindowValueTransformers::pingLabel(row);
    pingLabel_->setText(ping.has_value() ? QString::fromStdString(std::any_cast<std::string>(ping))
                                         : QString());
    pingLabel_->setVisible(showsLatency_);
    const bool favorite = server && server->favorite;
    const auto star = [this](bool filled) {
        return QIcon(Images::transformedPixmap(MainWindowValueTransformers::favoriteImage(filled),
                                               iconSize, devicePixelRatioF()));
    };
    // The button swaps these as the pointer enters and leaves it (a non-favourite's hover shows
    // the filled star), also when the pointer was already there as the row was configured.
    favoriteButton_->normalImage = star(favorite);
    favoriteButton_->hoverImage = star(true);
    // Enter and leave events swap the images only when the pointer moves. A non-favourite
    // configured under a resting pointer therefore gets the filled star right here.
    const bool hovered = favoriteButton_->hoverable() && favoriteButton_->underMouse();
    favoriteButton_->setIcon(hovered ? favoriteButton_->hoverImage : favoriteButton_->normalImage);
    favoriteButton_->setToolTip(favorite ? tr("Remove from favourites") : tr("Add to favourites"));
}

// Removal works for every row type, while adding depends on it: a Recent row is reported as
// Recent, Country, City and FastestServer rows as Location, and the remaining types add nothing.
// The star is not redrawn here; it follows at the next refresh or configure. Without a server or a
// bridge the click does nothing.
void RowView::favoriteClicked() {
    if (!server || !zephBPC)
        return;
    if (server->favorite) {
        zephBPC->removeFavorite(server);
    } else {
        switch (rowType) {
        case RowType::Country:
        case RowType::City:
        case RowType::FastestServer:
            zephBPC->addFavorite(server, ZephBPC::FavoriteVia::Location);
            break;
        case RowType::Recent:
            zephBPC->addFavorite(server, ZephBPC::FavoriteVia::Recent);
            break;
        case RowType::Favorite:
        case RowType::NotSet:
        case RowType::DedicatedIp:
            return;
        }
    }
}

void RowView::setHideArrowButton(bool hide) {
    hideArrowButton_ = hide;
    arrowButton_->setVisible(!hide);
}

void RowView::setShowsLatency(bool shows) {
    showsLatency_ = shows;
    pingLabel_->setVisible(shows);
}

// Hiding acts at once, but showing waits for configure, which knows whether the row is a dedicated
// IP that must stay without the button.
void RowView::setShowsFavorite(bool shows) {
    showsFavorite_ = shows;
    if (!shows)
        favoriteButton_->hide();
}

void RowView::setHighlighted(bool highlighted) {
    // Remembered so that applyColors can repaint the box in the same state after a theme change.
    highlighted_ = highlighted;
    ThemeColors::setWidgetColor(*backgroundBox_, QPalette::Window,
                                highlighted ? backgroundHoveredColor : backgroundColor);
}

void RowView::applyColors() {
    backgroundColor = Qt::transparent;
    backgroundHoveredColor = ThemeColors::color(themeColorName::CardTint);
    ThemeColors::setWidgetColor(*pingLabel_, QPalette::WindowText,
                                ThemeColors::color(themeColorName::Gray));
    // Comes last, as it paints with the two background colours assigned above.
    setHighlighted(highlighted_);
}

void RowView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setHighlighted(true);
}

void RowView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHighlighted(false);
}

void RowView::mouseReleaseEvent(QMouseEvent* event) {
    // Qt sends the release to the widget that was pressed, even when the pointer has since moved
    // off it. The position check lets a user cancel by dragging away before letting go.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        onChosen) {
        onChosen();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void RowView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Leaves a margin of 4 pixels at the sides and 1 above and below: a 300 by 48 cell gets a box
    // of 292 by 46.
    backgroundBox_->setGeometry(rect().adjusted(4, 1, -4, -1));
}
