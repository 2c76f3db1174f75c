#pragma once
// What tests of the whole machine start from.

#include <memory>

#include "config/Settings.h"
#include "machine/Computer.h"
#include "machine/MachineConfig.h"
#include "sound/SoundOutput.h"

// The defaults, without ROM files and without indicators over the picture,
// so that a test sees only what it loads and draws itself.
inline void useTestSettings()
{
    settings = Settings::defaults();
    settings.romBasic128 = settings.romBasic48 = settings.romTrDos = "";
    settings.ledAY = settings.ledKeyboard = settings.ledMouse = settings.ledBeta = {-1, 0};
    // A disk opened in a test only goes into its drive unless the test asks for a boot.
    settings.autoBoot = 0;
    // And a tape only into the deck.
    settings.tapeAutoStart = 0;
}

namespace support {

// The machine useTestSettings makes, for a test that needs no settings.
inline MachineConfig testConfig()
{
    MachineConfig c;
    c.roms = {};
    c.sound.ledAY = c.disk.led = c.keyboard.led = c.ledMouse = {-1, 0};
    c.disk.autoBoot = false;
    c.tape.autoStart = false;
    return c;
}

// Changes a running machine's configuration as applying changed settings does.
template <class Change>
void reconfigure(Computer& computer, Change change)
{
    MachineConfig config = computer.config;
    change(config);
    computer.configure(config);
}

}  // namespace support

// A sound output that drops the samples at once: nothing paces the machine.
inline std::unique_ptr<SoundOutput> discardSound()
{
    return std::make_unique<SNDWav>();
}
