#include "app/cloud/screens/SetupDevicesController.h"

#include "app/cloud/screens/CloudCard.h"
#include "app/cloud/screens/CloudPageKit.h"
#include "app/ui/main/Appearance.h"
#include "app/ui/main/Workspace.h"
#include "app/ui/main/screens/MoButton.h"
#include "app/ui/main/screens/QtAppearanceProvider.h"
#include "platform/crypto/Crypto.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QShowEvent>

namespace {

QPixmap icon(const std::string& base64) {
    QPixmap pixmap;
    if (const auto bytes = platform::crypto::base64DecodeStrict(base64))
        pixmap.loadFromData(bytes->data(), static_cast<uint>(bytes->size()));
    return pixmap.isNull() ? pixmap
                           : pixmap.scaled(36, 36, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QWidget* deviceRow(const SetupDevicesControllerModel::Device& device, QWidget* parent) {
    auto* row = new CloudCard(parent);
    row->setObjectName(QStringLiteral("deviceRow"));
    auto* image = new QLabel(row);
    image->setFixedSize(36, 36);
    auto* name = CloudPageKit::body(QString::fromStdString(device.name), row);
    auto* download = CloudPageKit::secondaryButton(CloudPageKit::text("setup.devices.download"),
                                                   QStringLiteral("downloadButton"), row);
    download->setAccessibleName(download->text() + QLatin1Char(' ') + name->text());
    QObject::connect(download, &QPushButton::clicked, row,
                     [url = device.urlString] { Workspace::shared()->openURL(url); });
    auto apply = [image, device] {
        image->setPixmap(icon(isDarkAppearance() ? device.imageDataDark : device.imageDataLight));
    };
    apply();
    QtAppearanceProvider::onChange(row, apply);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 8, 14, 8);
    layout->setSpacing(14);
    layout->addWidget(image);
    layout->addWidget(name, 1);
    layout->addWidget(download);
    return row;
}

} // namespace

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
    loading_->setVisible(false);
}

SetupDevicesController::~SetupDevicesController() = default;

void SetupDevicesController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous())
        model_->viewDidAppear();
}

void SetupDevicesController::showContent() {
    while (auto* item = rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& device :
         model_->content.get().value_or(std::vector<SetupDevicesControllerModel::Device>{}))
        rows_->addWidget(deviceRow(device, this));
}
