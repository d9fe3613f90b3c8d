/*
 * Keeps a column of device rows in step with a shared model. Showing the page asks the model for
 * its list, and the model's loading, error and content values then come back through observers to
 * the loading line, the error line and the rows.
 */
#include "app/cloud/screens/SetupDevicesController.h"

#include "app/cloud/screens/CloudPageKit.h"
#include "app/cloud/screens/SetupDevicesRow.h"

#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

SetupDevicesController::SetupDevicesController(std::shared_ptr<SetupDevicesControllerModel> model,
                                               QWidget* parent)
    : QWidget(parent), model_(model ? std::move(model) : SetupDevicesControllerModel::create()),
      rows_(new QVBoxLayout), loading_(CloudPageKit::body(QStringLiteral("…"), this)),
      error_(CloudPageKit::errorLine(this)) {
    setObjectName(QStringLiteral("setupDevicesController"));
    CloudPageKit::paintBackground(*this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 32, 40, 32);
    layout->setSpacing(10);
    layout->addWidget(CloudPageKit::title(CloudPageKit::text("setup.devices.title"), this));
    layout->addWidget(CloudPageKit::body(CloudPageKit::text("setup.devices.message"), this));
    layout->addSpacing(8);
    rows_->setSpacing(8);
    layout->addLayout(rows_);
    layout->addWidget(loading_);
    layout->addWidget(error_);
    layout->addStretch(1);

    // Whether content exists is read when loading changes: a first fetch shows the line, while a
    // later one leaves the rows already there without it.
    observers_.push_back(model_->loading.observe(
        [this](const bool& loading) { loading_->setVisible(loading && !model_->content.get()); }));
    observers_.push_back(
        model_->errorMessage.observe([this](const std::optional<std::string>& message) {
            CloudPageKit::setError(*error_, message);
        }));
    observers_.push_back(model_->content.observe(
        [this](const std::optional<std::vector<SetupDevicesControllerModel::Device>>&) {
            showContent();
        }));
    // The line starts hidden, whatever the observers did while being set up.
    loading_->setVisible(false);
}

SetupDevicesController::~SetupDevicesController() = default;

void SetupDevicesController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as a restored window, and start no
    // fetch.
    if (!event->spontaneous())
        model_->viewDidAppear();
}

void SetupDevicesController::showContent() {
    // Deleting a layout item leaves its widget alive, so the widget is deleted first, while the
    // item can still name it.
    while (auto* item = rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Missing content counts as an empty list and leaves no rows.
    for (const auto& device :
         model_->content.get().value_or(std::vector<SetupDevicesControllerModel::Device>{})) {
        auto* row = new SetupDevicesRow(this);
        row->setObjectValue(device);
        rows_->addWidget(row);
    }
}
