/*
 * Adds no behaviour to QWidget; a parent, when given, owns the screen.
 */
#include "app/core/screens/ListingViewController.h"

ListingViewController::ListingViewController(QWidget* parent) : QWidget(parent) {}
