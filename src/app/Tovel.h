#pragma once
// The application: the window, the machine, and the loop between them.

#include <cstdint>
#include <memory>
#include <string>

#include "app/KeyLayer.h"
#include "machine/FrameRate.h"

class Computer;
class DialogHost;
class FastMenu;
class GfxControl;

enum PauseState { Running = 0, Paused = 1, Resuming = 2 };

class Tovel {
public:
    Tovel();
    virtual ~Tovel();
    Tovel(const Tovel&) = delete;
    Tovel& operator=(const Tovel&) = delete;

    virtual void onKeyDown(const KeySym& key);
    virtual void step();
    // 0 when the file was loaded, 1 when not (the reason is printed).
    int openFile(const char* path);

    // Pauses the machine and its sound, or lets both run again.
    void pause(bool on);
    // F8: scrshot000.bmp, scrshot001.bmp, ... in the current folder.
    void takeScreenshot();
    void saveWithDialog();
    void openWithDialog();

    Computer* computer = nullptr;
    DialogHost* dialogs = nullptr;
    FastMenu* menu = nullptr;
    GfxControl* gfx = nullptr;
    int pauseState = Running;
    int inFullScreen = 0;
    int inputCaptured = 0;
    int watchdog = 0;
    int screenshotCounter = 0;
    // A line for the status line, shown until statusUntil (SDL ticks).
    std::string statusMessage;
    uint32_t statusUntil = 0;

    KeyState keyState;
    KeyRepeat keyRepeat;
    FrameRate frameRate;
};

extern Tovel* theApp;

// Creates the machine and runs forever; the program ends through exit().
[[noreturn]] void runMainLoop(Tovel* app);
// Handles one event from the queue the way the main loop does.
void handleEvent(Tovel* app, const SDL_Event& event);
