/*
 * Shows how many invitations are left and sent, and offers the referral link for sharing. Each
 * show event rereads the stored link and starts a fetch, whose outcome is written to observables;
 * the bindings made in the constructor carry those values to the labels. Sharing runs from the
 * button to a menu built afresh each time, and both the menu and the mail address depend on the
 * same invitation text, so without a link neither is produced.
 */
#include "app/account/screens/ReferFriendViewController.h"

#include "app/account/screens/ScreenParts.h"
#include "app/connection/CollaboratorFactories.h"
#include "app/core/Localization.h"
#include "app/core/Workspace.h"
#include "app/core/screens/ElidedLabel.h"
#include "app/core/screens/Images.h"
#include "app/core/screens/MoButton.h"
#include "app/core/screens/PlainText.h"
#include "app/core/screens/QtAppearanceProvider.h"
#include "app/core/screens/ThemeColors.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

using screenparts::text;

namespace {

// A menu entry's tooltip (the invitation: long, plain text) beside its entry: from the entry's
// left edge, wrapped to the room the screen leaves right of it. Qt would show it as one line
// from the pointer and, as that does not fit, move it to the screen's left edge.
class EntryToolTips final : public QObject {
public:
    using QObject::QObject;

    // Runs before the menu handles the event itself. Returning false leaves the event to Qt;
    // returning true consumes it, which keeps Qt's own tooltip from appearing as well.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* menu = qobject_cast<QMenu*>(watched);
        if (!menu || event->type() != QEvent::ToolTip)
            return false;
        // Qt delivers ToolTip events as QHelpEvent, so the type check above must stay ahead of
        // this cast.
        const auto& help = *static_cast<QHelpEvent*>(event);
        QAction* entry = menu->actionAt(help.pos());
        // QAction::toolTip() falls back to the entry's text when no tooltip was set, so this
        // mostly guards against the pointer being over no entry.
        if (!entry || entry->toolTip().isEmpty())
            return false;
        const QRect place = menu->actionGeometry(entry);
        // Without a screen the full width is used. Otherwise, on a screen whose right edge is
        // 1919, an entry starting at 1700 leaves 1919 - 1700 - 24 = 195, which is used as it is;
        // one at 1000 leaves 895, cut to 360; one at 1850 leaves 45, raised to 160.
        int room = widest;
        if (const QScreen* screen = menu->screen())
            room = screen->availableGeometry().right() - menu->mapToGlobal(place.topLeft()).x() -
                   frame;
        const QString shown = PlainText::wrapped(entry->toolTip(), QFontMetrics(QToolTip::font()),
                                                 std::clamp(room, narrowest, widest));
        ElidedLabel::showWholeName(help, *menu, place, place, shown);
        return true;
    }

private:
    // The text's width, and what the tooltip adds to it (Qt's offset, the label's margins).
    static constexpr int narrowest = 160;
    // Must not be smaller than narrowest, because std::clamp is undefined when its bounds are
    // reversed.
    static constexpr int widest = 360;
    static constexpr int frame = 24;
};

} // namespace

// The child widgets and the timer get this page as their parent, so Qt deletes them with it and
// the raw pointers need no delete.
ReferFriendViewController::ReferFriendViewController(QWidget* parent)
    : QWidget(parent), model_(std::make_shared<ReferAFriendModel>(
                           accountServer(), User(), EventTracker(), PreservedPreferences())),
      availableValue_(PlainText::label(this)), sentValue_(PlainText::label(this)),
      errorLabel_(PlainText::label(this)), shareButton_(new MoButton(this)),
      linkCopiedLabel_(PlainText::label(text("refer.a.friend.link.copied"), this)),
      linkCopiedTimer_(new QTimer(this)),
      busy_(screenparts::makeBusyBar(this, "loadingProgressBar")) {
    setObjectName(QStringLiteral("referFriendView"));
    auto* title = screenparts::makeTitle(this, text("refer.title"), 1.5);
    auto* message = PlainText::label(text("refer.message"), this);
    message->setWordWrap(true);

    QFont countFont = availableValue_->font();
    // Scales from the label's own font, so the counts follow the user's font size: 10 points
    // become 24.
    countFont.setPointSizeF(countFont.pointSizeF() * 2.4);
    countFont.setWeight(QFont::DemiBold);
    availableValue_->setObjectName(QStringLiteral("invitesAvailableLabel"));
    sentValue_->setObjectName(QStringLiteral("invitesSentLabel"));
    auto* counts = new QGridLayout;
    counts->setHorizontalSpacing(48);
    int column = 0;
    for (auto [value, key] : {std::pair{availableValue_, "refer.invites-available"},
                              std::pair{sentValue_, "refer.invites-sent"}}) {
        value->setFont(countFont);
        value->setAlignment(Qt::AlignHCenter);
        auto* caption = PlainText::label(text(key), this);
        caption->setAlignment(Qt::AlignHCenter);
        counts->addWidget(value, 0, column);
        counts->addWidget(caption, 1, column);
        ++column;
    }
    errorLabel_->setAlignment(Qt::AlignHCenter);
    shareButton_->setObjectName(QStringLiteral("shareButton"));
    shareButton_->setTitle(text("refer.share"));
    shareButton_->setAccessibleName(shareButton_->text());
    shareButton_->setCornerRadius(8);
    shareButton_->setMinimumSize(200, 40);
    shareButton_->setPointingHandCursor(true);
    // The button passes itself as the sender, which later becomes the anchor the menu opens under.
    connect(shareButton_, &QPushButton::clicked, this,
            [this] { shareAppButtonClicked(shareButton_); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 32, 40, 32);
    layout->setSpacing(14);
    layout->addWidget(title);
    layout->addWidget(message);
    layout->addWidget(busy_);
    layout->addSpacing(16);
    layout->addLayout(counts);
    layout->addWidget(errorLabel_);
    layout->addSpacing(16);
    layout->addWidget(shareButton_, 0, Qt::AlignHCenter);
    linkCopiedLabel_->setObjectName(QStringLiteral("linkCopiedLabel"));
    linkCopiedLabel_->setAlignment(Qt::AlignHCenter);
    linkCopiedLabel_->hide();
    linkCopiedTimer_->setSingleShot(true);
    linkCopiedTimer_->setInterval(linkCopiedMs);
    connect(linkCopiedTimer_, &QTimer::timeout, linkCopiedLabel_, &QWidget::hide);
    layout->addWidget(linkCopiedLabel_);
    layout->addStretch(1);

    auto bind = [this](platform::Observable<std::string>& property, QLabel* label) {
        observations_.push_back(property.observe(
            [label](const std::string& value) { label->setText(QString::fromStdString(value)); },
            true));
    };
    bind(invitesAvailable, availableValue_);
    bind(invitesSent, sentValue_);
    observations_.push_back(
        loadingDetails.observe([this](bool busy) { busy_->setVisible(busy); }, true));
    observations_.push_back(screenparts::bindErrorLabel(errorLabel_, errorMessage));
    // Called once directly for the first colours, then handed to the appearance provider to be run
    // again on a change. It looks up the colours on each run, so nothing from the former theme is
    // kept.
    auto applyTheme = [this] {
        const QString accent =
            QStringLiteral("color: %1;").arg(ThemeColors::color(themeColorName::Primary).name());
        availableValue_->setStyleSheet(accent);
        sentValue_->setStyleSheet(accent);
        shareButton_->setFillColor(ThemeColors::primaryButtonFill());
        // The local variable hides the method of the same name, hence the explicit this->.
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, ThemeColors::color(themeColorName::Surface));
        setPalette(palette);
        // A child widget does not paint its palette's Window colour by itself; without this the
        // surface colour would not show.
        setAutoFillBackground(true);
    };
    applyTheme();
    QtAppearanceProvider::onChange(this, applyTheme);
}

// The observations are destroyed with the members, before the QWidget base deletes the child
// labels their callbacks point to.
ReferFriendViewController::~ReferFriendViewController() = default;

void ReferFriendViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    viewWillAppear();
}

void ReferFriendViewController::viewWillAppear() {
    referralLink = model_->preservedPreferences().referralLink();
    // The busy bar appears only while the count still reads its initial "00". With "07" from an
    // earlier visit the old count stays up during the refetch, and after a failure, which leaves
    // "--", the retry shows no bar either.
    loadingDetails = invitesAvailable.get() == "00";
    errorMessage = std::nullopt;
    model_->trackViewed();
    // The reply may come after the page is gone; the QPointer is then null and the reply is
    // dropped.
    QPointer<ReferFriendViewController> self(this);
    model_->fetchReferralDetails([self](auto result) {
        if (!self)
            return;
        self->loadingDetails = false;
        if (result) {
            self->invitesAvailable.set(
                ReferAFriendModel::countText(result.value().invitesAvailable));
            self->invitesSent.set(ReferAFriendModel::countText(result.value().invitesSent));
            return;
        }
        // A failure replaces counts from an earlier fetch too, so stale numbers never stand beside
        // the error. The message is cleared the next time the page appears.
        self->invitesAvailable.set(std::string("--"));
        self->invitesSent.set(std::string("--"));
        self->errorMessage = result.error().message;
    });
}

// The click is tracked before the link is checked, so it counts even when no menu opens.
void ReferFriendViewController::shareAppButtonClicked(QWidget* sender) {
    model_->trackShareClicked();
    showSharePicker(sender);
}

// An empty link is treated like a missing one, so the invitation is never built around a blank.
std::optional<std::string> ReferFriendViewController::sharedItem() const {
    if (!referralLink || referralLink->empty())
        return std::nullopt;
    return Localization::localizedFormat("refer.a.friend.sharing.message %@", {*referralLink});
}

std::vector<QAction*>
ReferFriendViewController::sharingServices(QMenu* picker, const std::vector<QAction*>& proposed) {
    // Without its image the copy entry is left out altogether and the proposed services are
    // returned unchanged.
    const QIcon image = Images::icon("ProfileUsernameCopy");
    if (image.isNull())
        return proposed;
    // Owned by the menu, so it is deleted with it when the next menu is built.
    auto* copy = new QAction(image, text("refer.copy-link"), picker);
    copy->setObjectName(QStringLiteral("copyLinkAction"));
    connect(copy, &QAction::triggered, this, [this] { copyReferralLink(); });
    std::vector<QAction*> services{copy};
    services.insert(services.end(), proposed.begin(), proposed.end());
    return services;
}

void ReferFriendViewController::showSharePicker(QWidget* anchor) {
    const auto item = sharedItem();
    if (!item)
        return;
    // Deletes the previous menu with its entries and event filter; on the first call the pointer
    // is null and delete does nothing. Rebuilding picks up the current link and whether mail can
    // be sent now.
    delete picker_;
    picker_ = new QMenu(this);
    picker_->setObjectName(QStringLiteral("sharePickerMenu"));
    picker_->setToolTipsVisible(true);
    picker_->installEventFilter(new EntryToolTips(picker_));
    // The desktop's one sharing service: the invitation by e-mail, where a mail program is set.
    std::vector<QAction*> proposed;
    if (Workspace::shared()->canSendMail()) {
        auto* email = new QAction(text("refer.a.friend.share.email"), picker_);
        email->setObjectName(QStringLiteral("shareByEmailAction"));
        // The address is built on the click, from the link held at that moment, whereas the
        // tooltips keep the text from when the menu opened.
        connect(email, &QAction::triggered, this, [this] {
            if (const auto address = invitationMailLink())
                Workspace::shared()->openMailLink(*address);
        });
        proposed.push_back(email);
    }
    // What the picker shares shows as each entry's tooltip: its entries cover the whole menu,
    // which so never shows a tooltip of its own.
    for (QAction* service : sharingServices(picker_, proposed)) {
        service->setToolTip(QString::fromStdString(*item));
        picker_->addAction(service);
    }
    // A null anchor falls back to the page itself. The menu opens at the anchor's lower left
    // corner, and popup() returns at once, so the menu has to outlive this call and is kept in a
    // member.
    const QWidget* at = anchor ? anchor : this;
    picker_->popup(at->mapToGlobal(QPoint(0, at->height())));
}

void ReferFriendViewController::copyReferralLink() {
    if (!referralLink)
        return;
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(QString::fromStdString(*referralLink));
    linkCopiedLabel_->show();
    // Starting a running timer restarts it: a second copy 1500 ms after the first keeps the label
    // up until 3500 ms.
    linkCopiedTimer_->start();
}

std::optional<std::string> ReferFriendViewController::invitationMailLink() const {
    const auto item = sharedItem();
    if (!item)
        return std::nullopt;
    // Encoding keeps characters of the text from being read as part of the address: "a&b c"
    // becomes "a%26b%20c", where a bare "&" would end the field early. The address names no
    // recipient, so the user picks one in the mail program.
    const QByteArray subject = QUrl::toPercentEncoding(text("refer.a.friend.email.subject"));
    const QByteArray body = QUrl::toPercentEncoding(QString::fromStdString(*item));
    return "mailto:?subject=" + subject.toStdString() + "&body=" + body.toStdString();
}
