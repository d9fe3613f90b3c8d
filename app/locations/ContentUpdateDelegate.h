#pragma once

#include <string>

// What a location list model asks of the screen that shows its rows. Called on the main thread.
class ContentUpdateDelegate {
public:
    virtual ~ContentUpdateDelegate() = default;
    // Redraws the row that shows the location with this id.
    virtual void reloadRow(const std::string& serverId) = 0;
    // Redraws the whole list.
    virtual void reloadContent() = 0;
};
