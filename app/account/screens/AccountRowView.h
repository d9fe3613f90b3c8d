#pragma once

#include "app/core/User.h"
#include "app/core/VPNAccount.h"

#include <QWidget>

class QLabel;

// One row of the account switcher: the VPN user name, its status line and a mark (the status
// dot, or "BlackMark" for the account in use). A selected row is filled with "Link" and shows
// white text.
class AccountRowView : public QWidget {
    Q_OBJECT
public:
    explicit AccountRowView(QWidget* parent = nullptr);

    virtual void configure(const VPNAccount& account);
    // The status line; sets the status colour and image by the status.
    virtual QString statusText(const std::string& status);
    virtual void markCurrentAndSelected(const User& user, const VPNAccount& account);

    QLabel* userName() const { return userName_; }
    QLabel* userStatus() const { return userStatus_; }
    QLabel* imageView() const { return imageView_; }
    bool isSelected() const { return selected_; }
    // The name of the image shown ("" for none).
    const QString& imageName() const { return imageName_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setImage(const QString& name);
    void setTextColor(QLabel* label, const QColor& color);

    QLabel* userName_;
    QLabel* userStatus_;
    QLabel* imageView_;
    QString imageName_;
    bool selected_ = false;
};
