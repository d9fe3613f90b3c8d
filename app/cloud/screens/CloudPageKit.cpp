/*
 * Builds the labels, buttons and background of the cloud pages on one pattern: a closure that
 * reads the current theme runs once at creation and is then registered to run again when the
 * appearance changes. The label and button functions choose text, colour and size, and leave the
 * styling to the private helpers styleText and button.
 */
#include "app/cloud/screens/CloudPageKit.h"

#include "app/core/Localization.h"
#include "app/core/screens/MoButton.h"
#include "app/core/screens/PlainText.h"
#include "app/core/screens/QtAppearanceProvider.h"
#include "app/core/screens/ThemeColors.h"

#include <QLabel>

namespace CloudPageKit {

namespace {

void styleText(QLabel* label, themeColorName color, double scale, bool bold) {
    auto apply = [label, color, scale, bold] {
        QFont font = label->font();
        // Scales the application's default font and not the label's current one, so repeated runs
        // do not add up. With a default of 10 points, a title at 1.6 is 16 points each time.
        font.setPointSizeF(QFont().pointSizeF() * scale);
        font.setBold(bold);
        label->setFont(font);
        // HexArgb writes the alpha value too, so a translucent theme colour stays translucent.
        label->setStyleSheet(
            QStringLiteral("color: %1;").arg(ThemeColors::color(color).name(QColor::HexArgb)));
    };
    apply();
    QtAppearanceProvider::onChange(label, apply);
}

// The fill is passed as a function and not as a colour, so that each run of apply asks for the
// colour of the theme then in force.
MoButton* button(const QString& title, const QString& objectName, QWidget* parent,
                 QColor (*fill)()) {
    auto* button = new MoButton(parent);
    button->setObjectName(objectName);
    button->setTitle(title);
    button->setAccessibleName(title);
    button->setPointingHandCursor(true);
    button->setMinimumSize(140, 34);
    button->setCornerRadius(8);
    auto apply = [button, fill] { button->setFillColor(fill()); };
    apply();
    QtAppearanceProvider::onChange(button, apply);
    return button;
}

} // namespace

QString text(std::string_view key) {
    return QString::fromStdString(Localization::localizedString(key));
}

QString text(std::string_view key, const QString& argument) {
    QString value = text(key);
    // Only the first placeholder is replaced, and a text without one comes back unchanged.
    const auto at = value.indexOf(QStringLiteral("%@"));
    if (at >= 0)
        value.replace(at, 2, argument);
    return value;
}

void paintBackground(QWidget& page) {
    // Without this, Qt does not fill a child widget with its palette's Window colour.
    page.setAutoFillBackground(true);
    auto apply = [&page] {
        ThemeColors::setWidgetColor(page, QPalette::Window,
                                    ThemeColors::color(themeColorName::Surface));
    };
    apply();
    QtAppearanceProvider::onChange(&page, apply);
}

QLabel* title(const QString& text, QWidget* parent) {
    auto* label = PlainText::label(text, parent);
    label->setObjectName(QStringLiteral("titleLabel"));
    label->setWordWrap(true);
    styleText(label, themeColorName::OnBackground, 1.6, true);
    return label;
}

QLabel* body(const QString& text, QWidget* parent) {
    auto* label = PlainText::label(text, parent);
    label->setWordWrap(true);
    styleText(label, themeColorName::Gray, 1.0, false);
    return label;
}

void emphasize(QLabel& label) {
    styleText(&label, themeColorName::OnBackground, 1.0, true);
}

QLabel* errorLine(QWidget* parent) {
    auto* label = PlainText::label(parent);
    label->setObjectName(QStringLiteral("errorLabel"));
    label->setWordWrap(true);
    label->setVisible(false);
    styleText(label, themeColorName::Error, 1.0, false);
    return label;
}

// Visibility depends on whether there is a message, not on its length: an empty string still shows
// the line, as a blank one.
void setError(QLabel& line, const std::optional<std::string>& message) {
    line.setText(QString::fromStdString(message.value_or("")));
    line.setVisible(message.has_value());
}

MoButton* primaryButton(const QString& title, const QString& objectName, QWidget* parent) {
    return button(title, objectName, parent, &ThemeColors::primaryButtonFill);
}

MoButton* secondaryButton(const QString& title, const QString& objectName, QWidget* parent) {
    // A lambda without captures converts to the plain function pointer that button takes.
    return button(title, objectName, parent,
                  [] { return ThemeColors::color(themeColorName::CardTint); });
}

} // namespace CloudPageKit
