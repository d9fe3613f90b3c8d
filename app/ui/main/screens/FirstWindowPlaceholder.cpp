/*
 * Fills a fixed-size window with one column of widgets, all set up in the constructor; after that
 * only the colours change, with the theme. The connection state shown is a constant and does not
 * follow a connection. The window reports outward through two signals, one for a click on the
 * settings button and one for its first paint.
 */
#include "app/ui/main/screens/FirstWindowPlaceholder.h"

#include "app/connection/ZephConnectionState.h"
#include "app/core/AppearanceProvider.h"
#include "app/ui/main/MainWindowValueTransformers.h"
#include "app/ui/main/screens/Images.h"
#include "app/ui/main/screens/LottieView.h"
#include "app/ui/main/screens/MoButton.h"
#include "app/ui/main/screens/PlainText.h"
#include "app/ui/main/screens/QtAppearanceProvider.h"
#include "app/ui/main/screens/ThemeColors.h"
#include "platform/bundle/Bundle.h"

#include <QLabel>
#include <QVBoxLayout>

#include <any>
#include <utility>

FirstWindowPlaceholder::FirstWindowPlaceholder(QWidget* parent)
    : QWidget(parent), animation_(new LottieView(this)), stateLabel_(PlainText::label(this)),
      versionLabel_(PlainText::label(this)) {
    const auto bundle = platform::Bundle::main();
    setObjectName(QStringLiteral("firstWindow"));
    setWindowTitle(QString::fromStdString(bundle->applicationName()));
    setWindowIcon(Images::icon("AppIcon"));
    setFixedSize(contentWidth, contentHeight);

    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("logoLabel"));
    logo->setPixmap(Images::pixmap("AppIcon", QSize(72, 72), devicePixelRatioF()));
    logo->setAlignment(Qt::AlignCenter);

    auto* name = PlainText::label(QString::fromStdString(bundle->applicationName()), this);
    name->setObjectName(QStringLiteral("nameLabel"));
    QFont nameFont = name->font();
    // Sizes are scaled from the widget's default font: 10 points become 18 here and 11.5 in the
    // state text below.
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.8);
    nameFont.setWeight(QFont::DemiBold);
    name->setFont(nameFont);
    name->setAlignment(Qt::AlignCenter);

    animation_->setObjectName(QStringLiteral("stateAnimationView"));
    animation_->setFixedSize(180, 180);
    // If the animation cannot be set, nothing is played, but the view still takes its 180 × 180
    // and the other widgets keep their places.
    if (animation_->setAnimation("disconnected")) {
        animation_->setLoops(true);
        animation_->play();
    }

    // The transformer takes and returns std::any. The cast below throws std::bad_any_cast if the
    // result is anything but a std::string.
    const std::any state = ZephConnectionState::Disconnected;
    stateLabel_->setObjectName(QStringLiteral("stateLabel"));
    stateLabel_->setText(QString::fromStdString(
        std::any_cast<std::string>(MainWindowValueTransformers::vpnStateText(state))));
    stateLabel_->setAlignment(Qt::AlignCenter);
    QFont stateFont = stateLabel_->font();
    stateFont.setPointSizeF(stateFont.pointSizeF() * 1.15);
    stateLabel_->setFont(stateFont);

    auto* settings = new MoButton(this);
    settings->setObjectName(QStringLiteral("settingsButton"));
    settings->setTitle(tr("Settings…"));
    // Taken from the button's text, so the title has to be set first.
    settings->setAccessibleName(settings->text());
    settings->setPointingHandCursor(true);
    settings->setMinimumSize(150, 34);
    settings->setCornerRadius(8);
    // Has to be set before applyTheme() is called at the end of the constructor, since that uses
    // the pointer without a check.
    settings_ = settings;
    connect(settings, &QPushButton::clicked, this, &FirstWindowPlaceholder::settingsRequested);

    versionLabel_->setObjectName(QStringLiteral("versionLabel"));
    versionLabel_->setText(QString::fromStdString(bundle->versionString()));
    versionLabel_->setAlignment(Qt::AlignCenter);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 40, 24, 20);
    layout->setSpacing(6);
    layout->addWidget(logo);
    layout->addWidget(name);
    // This stretch and the equal one below share the spare height, which puts the animation and
    // the state text midway between the name and the settings button.
    layout->addStretch(1);
    layout->addWidget(animation_, 0, Qt::AlignHCenter);
    layout->addWidget(stateLabel_);
    layout->addStretch(1);
    layout->addWidget(settings, 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    layout->addWidget(versionLabel_);

    applyTheme();
    QtAppearanceProvider::onChange(this, [this] { applyTheme(); });
}

// Needs all the widgets it colours to exist, so the constructor calls it last. Each call reads the
// colours anew, so a theme change needs nothing more than another call.
void FirstWindowPlaceholder::applyTheme() {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ThemeColors::color(themeColorName::Surface));
    setPalette(palette);
    setAutoFillBackground(true);
    settings_->setBackgroundColor(ThemeColors::color(themeColorName::CardTint));
    settings_->setTitleColor(ThemeColors::color(themeColorName::OnBackground));
    // name() gives the colour as #rrggbb, a form that style sheets read.
    stateLabel_->setStyleSheet(
        QStringLiteral("color: %1;").arg(ThemeColors::color(themeColorName::Gray).name()));
    versionLabel_->setStyleSheet(
        QStringLiteral("color: %1;").arg(ThemeColors::color(themeColorName::Gray).name()));
}

void FirstWindowPlaceholder::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // exchange() returns the former value: false at the first paint, which emits, and true at
    // later ones. The flag is already set while the slots run, so a repaint they cause does not
    // emit again.
    if (!std::exchange(painted_, true))
        emit firstShown();
}
