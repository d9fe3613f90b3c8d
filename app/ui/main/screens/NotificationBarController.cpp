/*
 * Keeps the bar's widgets in step with its model and passes clicks back to it. Each observed
 * change and each appearance change runs the same apply(), which sets the whole bar from the
 * model's current values, so no handler depends on which value changed or in what order. A click
 * changes nothing here directly: it hands the model an action, and the bar follows when the
 * model's values change.
 */
#include "app/ui/main/screens/NotificationBarController.h"

#include "app/core/screens/MoButton.h"
#include "app/core/screens/QtAppearanceProvider.h"
#include "app/core/screens/ThemeColors.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

MoButton* barButton(QWidget* parent, const char* name) {
    auto* button = new MoButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setCornerRadius(4);
    button->setPointingHandCursor(true);
    return button;
}

} // namespace

NotificationBarController::NotificationBarController(QWidget* parent)
    : QFrame(parent), text_(new QLabel(this)), primary_(barButton(this, "primaryButton")),
      secondary_(barButton(this, "secondaryButton")), close_(barButton(this, "closeButton")) {
    setObjectName(QStringLiteral("notificationBar"));
    setAutoFillBackground(true);
    text_->setObjectName(QStringLiteral("notificationBarTextLabel"));
    text_->setWordWrap(true);
    text_->setTextFormat(Qt::RichText);
    close_->setTitle(QStringLiteral("✕"));
    close_->setFixedSize(24, 24);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 8, 10, 8);
    layout->setSpacing(8);
    layout->addWidget(text_, 1);
    layout->addWidget(secondary_);
    layout->addWidget(primary_);
    layout->addWidget(close_);
    connect(primary_, &QPushButton::clicked, this,
            [this] { model_.buttonClicked(NotificationBarModel::Action::primary); });
    connect(secondary_, &QPushButton::clicked, this,
            [this] { model_.buttonClicked(NotificationBarModel::Action::secondary); });
    connect(close_, &QPushButton::clicked, this,
            [this] { model_.buttonClicked(NotificationBarModel::Action::close); });
    // observations_ is declared after model_, so it is destroyed before the model it observes.
    observations_.push_back(model_.hidden.observe([this](bool) { apply(); }));
    observations_.push_back(model_.message.observe([this](const auto&) { apply(); }));
    for (auto* title : {&model_.primaryButtonTitle, &model_.secondaryButtonTitle})
        observations_.push_back(title->observe([this](const auto&) { apply(); }));
    observations_.push_back(model_.closeable.observe([this](bool) { apply(); }));
    observations_.push_back(model_.color.observe([this](auto) { apply(); }));
    QtAppearanceProvider::onChange(this, [this] { apply(); });
    // Shows the model's starting values without relying on observe() to call back at once.
    apply();
}

void NotificationBarController::apply() {
    setVisible(!model_.hidden.get());
    const QColor fill = ThemeColors::namedColor(NotificationBarModel::colorName(model_.color.get()))
                            .value_or(QColor(250, 105, 97));
    const QColor onBar =
        ThemeColors::namedColor(NotificationBarModel::titleColorName).value_or(Qt::white);
    ThemeColors::setWidgetColor(*this, QPalette::Window, fill);
    // The label parses rich text, so both strings are escaped: a title such as "a < b" shows as
    // typed and is not read as a tag. One arg() call with three values fills the places in a
    // single pass, so a "%2" inside the message stays plain text.
    if (const auto& text = model_.message.get())
        text_->setText(QStringLiteral("<span style=\"color:%1\"><b>%2</b> %3</span>")
                           .arg(onBar.name(), QString::fromStdString(text->title).toHtmlEscaped(),
                                QString::fromStdString(text->message).toHtmlEscaped()));
    else
        text_->clear();
    const auto button = [&](MoButton* control, const std::optional<std::string>& title) {
        control->setVisible(title.has_value());
        // An absent title hides the button and leaves its old text in place; a title that is
        // present but empty still shows the button.
        if (title)
            control->setTitle(QString::fromStdString(*title));
        // darker(160) divides the colour's brightness by 1.6: with the fallback fill, 250 becomes
        // about 156.
        control->setTitleColor(fill.darker(160));
        control->setBackgroundColor(onBar);
    };
    button(primary_, model_.primaryButtonTitle.get());
    button(secondary_, model_.secondaryButtonTitle.get());
    close_->setVisible(model_.closeable.get());
    close_->setTitleColor(onBar);
    close_->setBackgroundColor(std::nullopt);
}
