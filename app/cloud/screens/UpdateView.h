#pragma once

#include <QWidget>

#include <memory>
#include <optional>
#include <string>

class AlertAccessory;
class QLabel;

// The small view inside the status menu's update-check alert: a busy indicator beside a message
// (the caller sets "update.check.alert.message").
class UpdateView : public QWidget {
    Q_OBJECT
public:
    explicit UpdateView(QWidget* parent = nullptr);

    // A new view showing `message`, as the update-check alert's accessory.
    static std::shared_ptr<AlertAccessory> load(const std::string& message);

    std::optional<QString> message() const { return message_; }
    void setMessage(std::optional<QString> message);

private:
    std::optional<QString> message_;
    QLabel* label_;
};
