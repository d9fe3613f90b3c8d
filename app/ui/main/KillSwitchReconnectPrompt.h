#pragma once

#include "app/connection/AutoDialPrompt.h"

// The dashboard's kill-switch reconnect offer: when a firewall is active after a failed dial,
// the kill-switch alert with the reconnect countdown below its texts. Installed by the program.
class KillSwitchReconnectPrompt : public AutoDialPrompt {
public:
    void show(bool firewallEnabled) override;
};
