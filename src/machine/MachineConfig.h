#pragma once
// What a machine is built as. Made from the settings when the machine is
// built or a setting is applied; the machine itself never reads the settings,
// and a snapshot changes its machine's configuration, never the settings.

#include "config/Settings.h"

struct MachineConfig {
    int model = Pent128;  // a MachineModel
    int cacheSize = 0;
    int resetTo = ResetBasic128;  // a ResetTarget: where reset() goes

    bool operator==(const MachineConfig&) const = default;
};

MachineConfig machineConfigFrom(const Settings& s);
