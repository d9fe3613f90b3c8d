#pragma once

#include <QWidget>

// An empty screen shell for pages whose content is added from outside.
class ListingViewController : public QWidget {
    Q_OBJECT
public:
    explicit ListingViewController(QWidget* parent = nullptr);
};
