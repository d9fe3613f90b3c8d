#pragma once

#include "app/cloud/ConnectionRatingSheet.h"

// Shows the connection rating form as a sheet on the application's first window.
class ConnectionRatingSheetPresenter : public ConnectionRatingSheet {
public:
    bool show(std::function<void()> ended) override;
};
