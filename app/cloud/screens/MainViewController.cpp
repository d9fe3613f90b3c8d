/*
 * Builds the about page as one centred column of logo, title, version and feedback button, with
 * the version read once at construction and the click passed to SupportPages.
 */
#include "app/cloud/screens/MainViewController.h"

#include "app/cloud/SupportPages.h"
#include "app/cloud/screens/CloudPageKit.h"
#include "app/core/screens/Images.h"
#include "app/core/screens/MoButton.h"

#include <QLabel>
#include <QVBoxLayout>

// versionString_ is const and set before the body runs, so the label made below and
// versionString() show the same text.
MainViewController::MainViewController(QWidget* parent)
    : QWidget(parent), versionString_(QString::fromStdString(SupportPages::versionString())) {
    setObjectName(QStringLiteral("aboutViewController"));
    CloudPageKit::paintBackground(*this);
    auto* logo = new QLabel(this);
    // The pixel ratio is the one in force at construction; the logo is not drawn again if it
    // changes later.
    logo->setPixmap(Images::pixmap("AppIcon", QSize(72, 72), devicePixelRatioF()));
    auto* version =
        CloudPageKit::body(CloudPageKit::text("about.version %@", versionString_), this);
    version->setObjectName(QStringLiteral("versionLabel"));
    // Lets the user mark the version with the mouse and copy it, for instance into a report.
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* feedback = CloudPageKit::secondaryButton(CloudPageKit::text("about.submit.feedback"),
                                                   QStringLiteral("submitFeedbackButton"), this);
    connect(feedback, &QPushButton::clicked, this, &MainViewController::submitFeedback);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(10);
    // One part of the spare height goes above the content and two parts below it.
    layout->addStretch(1);
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    // Wrapping labels take the whole width (placed with an alignment they get one line's
    // height and are cut); their text is centred.
    for (QLabel* label : {CloudPageKit::title(CloudPageKit::text("about.title"), this), version}) {
        label->setAlignment(Qt::AlignHCenter);
        layout->addWidget(label);
    }
    layout->addSpacing(12);
    layout->addWidget(feedback, 0, Qt::AlignHCenter);
    layout->addStretch(2);
}

void MainViewController::submitFeedback() {
    SupportPages::submitFeedback();
}
