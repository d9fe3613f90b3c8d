/*
 * Passes the parent to QWidget and adds no behaviour itself.
 */
#include "app/ui/main/screens/ListingViewController.h"

ListingViewController::ListingViewController(QWidget* parent) : QWidget(parent) {}
