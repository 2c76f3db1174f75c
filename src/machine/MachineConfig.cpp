#include "machine/MachineConfig.h"

MachineConfig machineConfigFrom(const Settings& s)
{
    MachineConfig c;
    c.model = s.memoryModel;
    c.cacheSize = s.cacheSize;
    c.resetTo = s.resetTo;
    c.ticksPerFrame = uint32_t(s.ticksPerFrame);
    c.roms = {s.romBasic128, s.romBasic48, s.romTrDos, s.romSystem};

    c.cpu.evenM1 = s.evenM1 != 0;
    c.cpu.exactZ80 = s.exactZ80 != 0;
    c.cpu.extCommands = s.extCommands != 0;

    c.video.palette = s.palette;
    c.video.ticksBeforePaper = s.ticksBeforePaper;
    c.video.ticksPerLine = s.ticksPerLine;

    SoundOptions& sound = c.sound;
    sound.device = s.soundDevice;
    sound.frequency = s.soundFrequency;
    sound.volume = s.soundVolume;
    sound.bandLimited = s.bandLimited != 0;
    sound.realClock = s.realClock != 0;
    sound.ay.ym = s.ayIsYm != 0;
    sound.ay.fastClock = s.ay35MHz != 0;
    sound.ay.volume = s.ayVolume;
    sound.turboSound = s.turboSound != 0;
    sound.ledAY = s.ledAY;
    sound.dac = {s.covoxFBVolume, s.covoxDDVolume, s.soundriveVolume, s.beeperVolume};

    DiskOptions& disk = c.disk;
    disk.interleave = s.interleave;
    disk.keepDelays = s.noDelay != 0;
    disk.traps = s.traps != 0;
    disk.autoBoot = s.autoBoot != 0;
    disk.writeProtect = s.writeProtect;
    disk.led = s.ledBeta;

    TapeOptions& tape = c.tape;
    tape.sound = s.tapeSound != 0;
    tape.traps = s.tapeTraps != 0;
    tape.autoStart = s.tapeAutoStart != 0;
    tape.detectLoader = s.tapeDetectLoader != 0;
    tape.saveFile = s.tapeSaveFile;

    c.keyboard.earBit = s.earBit;
    c.keyboard.led = s.ledKeyboard;
    c.ledMouse = s.ledMouse;
    c.symbolsFile = s.symbolsFile;
    return c;
}
