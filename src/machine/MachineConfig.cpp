#include "machine/MachineConfig.h"

MachineConfig machineConfigFrom(const Settings& s)
{
    MachineConfig c;
    c.model = s.memoryModel;
    c.cacheSize = s.cacheSize;
    c.resetTo = s.resetTo;
    return c;
}
