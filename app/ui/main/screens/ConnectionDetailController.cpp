#include "app/ui/main/screens/ConnectionDetailController.h"

#include "app/core/Localization.h"
#include "app/ui/main/screens/AddonDialog.h"
#include "app/ui/main/screens/MoButton.h"
#include "app/ui/main/screens/PlainText.h"
#include "app/ui/main/screens/QtAppearanceProvider.h"
#include "app/ui/main/screens/ThemeColors.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace {

QString text(const char* key) {
    return QString::fromStdString(Localization::localizedString(key));
}

QLabel* trafficColumn(QBoxLayout* layout, const char* titleKey, const char* name, QWidget* parent) {
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    auto* title = PlainText::label(text(titleKey), parent);
    auto* value = new QLabel(parent);
    value->setObjectName(QString::fromLatin1(name));
    value->setTextFormat(Qt::RichText);
    column->addWidget(title);
    column->addWidget(value);
    layout->addLayout(column);
    return value;
}

} // namespace

ConnectionDetailController::ConnectionDetailController(std::shared_ptr<ZephDashboardControl> zeph,
                                                       QWidget* parent)
    : QFrame(parent),
      model_(std::make_unique<ConnectionDetailModel>(std::move(zeph), EventTracker())),
      arrow_(new MoButton(this)), card_(new QWidget(this)), retry_(new MoButton(card_)),
      dedicatedIp_(new MoButton(this)), portForwarding_(new MoButton(this)),
      cardAnimation_(new QPropertyAnimation(card_, "maximumHeight", this)) {
    setObjectName(QStringLiteral("connectionDetailPanel"));
    auto* traffic = new QHBoxLayout;
    traffic->setSpacing(28);
    dataIn_ = trafficColumn(traffic, "connection.details.download", "dataInLabel", this);
    dataOut_ = trafficColumn(traffic, "connection.details.upload", "dataOutLabel", this);
    traffic->addStretch(1);
    arrow_->setObjectName(QStringLiteral("infoButton"));
    arrow_->setTitle(QStringLiteral("▴"));
    arrow_->setFixedSize(30, 30);
    arrow_->setCornerRadius(15);
    arrow_->setPointingHandCursor(true);
    traffic->addWidget(arrow_);

    auto* grid = new QGridLayout(card_);
    grid->setContentsMargins(0, 6, 0, 6);
    grid->setVerticalSpacing(6);
    const char* rowKeys[] = {"connection.details.protocol", "connection.details.kill.switch",
                             "connection.details.p2p", "connection.details.ip.type",
                             "connection.details.port.forwarding"};
    for (int row = 0; row < 5; ++row) {
        rows_[row] = PlainText::label(text(rowKeys[row]), card_);
        values_[row] = PlainText::label(card_);
        values_[row]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(rows_[row], row, 0);
        grid->addWidget(values_[row], row, 1);
    }
    retry_->setObjectName(QStringLiteral("retryButton"));
    retry_->setTitle(text("connection.details.retry"));
    grid->addWidget(retry_, 4, 2);
    card_->setMaximumHeight(0);

    auto* addons = new QHBoxLayout;
    for (auto [button, key, name] :
         {std::tuple{dedicatedIp_, "connection.details.addon.dedicated.ip", "buyDedicatedIpButton"},
          std::tuple{portForwarding_, "connection.details.addon.port.forwarding",
                     "buyPortForwardingButton"}}) {
        button->setObjectName(QString::fromLatin1(name));
        button->setTitle(text(key));
        button->setCornerRadius(6);
        button->setPointingHandCursor(true);
        button->setMinimumHeight(30);
        addons->addWidget(button);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 12, 20, 14);
    layout->setSpacing(8);
    layout->addLayout(traffic);
    layout->addWidget(card_);
    layout->addLayout(addons);

    model_->showAddonDialog = [this](const std::string& address, std::function<void(int)> done) {
        QWidget* window = this->window();
        if (window != this)
            AddonDialog::present(window, address, std::move(done));
    };
    connect(arrow_, &QPushButton::clicked, this, [this] { model_->infoButtonClicked(); });
    connect(retry_, &QPushButton::clicked, this, [this] { model_->retryButton(); });
    connect(dedicatedIp_, &QPushButton::clicked, this,
            [this] { model_->buyDedicatedIpButtonClicked(); });
    connect(portForwarding_, &QPushButton::clicked, this,
            [this] { model_->buyPortForwardingButtonClicked(); });
    cardAnimation_->setDuration(300);
    cardAnimation_->setEasingCurve(QEasingCurve::OutQuad);
    connect(cardAnimation_, &QPropertyAnimation::finished, this, [this] {
        if (!model_->expanded.get())
            model_->collapseFinished();
    });

    const auto showTraffic = [this] {
        const auto show = [](QLabel* label, const std::string& number, const std::string& unit) {
            label->setText(
                QStringLiteral("<span style=\"font-size:20pt; font-weight:600\">%1</span> %2")
                    .arg(QString::fromStdString(number).toHtmlEscaped(),
                         QString::fromStdString(unit).toHtmlEscaped()));
        };
        show(dataIn_, model_->dataIn.get(), model_->dataInUnit.get());
        show(dataOut_, model_->dataOut.get(), model_->dataOutUnit.get());
    };
    for (auto* value :
         {&model_->dataIn, &model_->dataOut, &model_->dataInUnit, &model_->dataOutUnit})
        observations_.push_back(
            value->observe([showTraffic](const std::string&) { showTraffic(); }));
    showTraffic();
    const auto rows = [this] {
        values_[0]->setText(QString::fromStdString(model_->dialedProtocol.get()));
        values_[1]->setText(QString::fromStdString(model_->iksStatus.get()));
        values_[2]->setText(QString::fromStdString(model_->p2pStatus.get()));
        values_[3]->setText(QString::fromStdString(model_->ipType.get()));
        values_[4]->setText(model_->loadingPortForwardingStatus.get()
                                ? QStringLiteral("…")
                                : QString::fromStdString(model_->portForwardingStatus.get()));
        retry_->setVisible(!model_->loadingPortForwardingStatus.get() &&
                           !model_->portForwardingStatusUpdated.get());
        applyTheme();
    };
    for (auto* value : {&model_->dialedProtocol, &model_->iksStatus, &model_->p2pStatus,
                        &model_->ipType, &model_->portForwardingStatus})
        observations_.push_back(value->observe([rows](const std::string&) { rows(); }));
    for (auto* flag : {&model_->loadingPortForwardingStatus, &model_->portForwardingStatusUpdated})
        observations_.push_back(flag->observe([rows](bool) { rows(); }));
    observations_.push_back(model_->expanded.observe([this](bool expand) { animateCard(expand); }));
    QtAppearanceProvider::onChange(this, [this] {
        applyTheme();
        update();
    });
    model_->viewDidLoad();
    rows();
}

void ConnectionDetailController::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    model_->viewWillAppear();
}

void ConnectionDetailController::animateCard(bool expand) {
    arrow_->setTitle(expand ? QStringLiteral("▾") : QStringLiteral("▴"));
    cardAnimation_->stop();
    cardAnimation_->setStartValue(card_->maximumHeight());
    cardAnimation_->setEndValue(expand ? card_->sizeHint().height() : 0);
    cardAnimation_->start();
}

void ConnectionDetailController::applyTheme() {
    const auto named = [](const std::string& name, themeColorName fallback) {
        return ThemeColors::namedColor(name).value_or(ThemeColors::color(fallback));
    };
    ThemeColors::setWidgetColor(*values_[1], QPalette::WindowText,
                                named(model_->iksStatusTextColor.get(), themeColorName::Error));
    ThemeColors::setWidgetColor(*values_[2], QPalette::WindowText,
                                named(model_->p2pStatusTextColor.get(), themeColorName::Error));
    for (auto* button : {dedicatedIp_, portForwarding_}) {
        button->setBackgroundColor(ThemeColors::color(themeColorName::Card));
        button->setTitleColor(ThemeColors::color(themeColorName::Secondary));
    }
    arrow_->setBackgroundColor(ThemeColors::color(themeColorName::Card));
    retry_->setTitleColor(ThemeColors::color(themeColorName::Link));
}

void ConnectionDetailController::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 12), 14, 14);
    painter.fillPath(panel, ThemeColors::color(themeColorName::ConnectionDetailBackground));
}
