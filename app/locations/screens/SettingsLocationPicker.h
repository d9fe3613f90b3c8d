#pragma once

#include "app/locations/ZephBPC.h"

#include <functional>
#include <memory>

class QWidget;

// Opens the location picker as a sheet on `window` over the inventory bridge; `choose` gets the
// chosen country or city. The picker deletes itself when it ends.
void openSettingsLocationPicker(QWidget* window, std::shared_ptr<ZephBPC> zephBPC,
                                std::function<void(ZephBPC::ServerPtr)> choose);
