#pragma once
// The application: the window, the machine, and the loop between them.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/FrameRate.h"
#include "app/Gamepad.h"
#include "app/KeyLayer.h"
#include "machine/MachineConfig.h"

class Computer;
struct Outcome;
class Debugger;
class DialogHost;
class FastMenu;
class GfxControl;
class QuitSignals;
class Recorder;
namespace dzrp {
class Server;
}

enum PauseState { Running = 0, Paused = 1, Resuming = 2 };

class Tovel {
public:
    Tovel();
    virtual ~Tovel();
    Tovel(const Tovel&) = delete;
    Tovel& operator=(const Tovel&) = delete;

    virtual void onKeyDown(const KeySym& key);
    virtual void step();
    // How long the step may sleep waiting for the host before it goes on,
    // in milliseconds: 0 while the machine runs; while nothing runs (paused,
    // or the debugger holds it), until the next key repeat is due, and never
    // so long that Alt+F4 waits.
    int idleWaitMs(uint32_t nowMs) const;
    // 0 when the file was loaded, 1 when not (the reason is printed).
    int openFile(const char* path);

    // Pauses the machine and its sound, or lets both run again.
    void pause(bool on);
    // F8: scrshot000.bmp, scrshot001.bmp, ... in the current folder.
    void takeScreenshot();
    // Shift+F8: records picture and sound into the next free videoNNN.mp4
    // in the current folder, or ends the recording.
    void toggleRecording();
    // Puts the recording's file in place; the status line says how it went.
    void stopRecording();
    // The recording hears the machine's sound.
    void listenToMachine();
    void recordSamples(const uint32_t* samples, int count);
    // Says why the recording ended early and drops it.
    void recordingFailed();
    // The notice box over the picture, while there is one.
    void drawNotice();
    void saveWithDialog();
    void openWithDialog();
    // Every way out (the window's close, Alt+F4, SIGTERM, SIGINT) comes here
    // while the program is whole: changed disks are offered for saving, and
    // the loop ends unless the user kept one.
    void requestQuit();
    // After a modal dialog or box, which takes the keyboard while it is up.
    void afterDialog();
    // Takes the machine, and its debugger with it, in place of the one it
    // had, which goes.
    void setMachine(Computer* machine);
    // A line on the status line for a few seconds.
    void showStatus(const std::string& text);
    // What the tape deck had to say, on the console and the status line.
    void tellTapeNews();
    // Looks at the ROM slots the machine starts from: while one is missing
    // the window says so over the picture, and how to mend it.
    void checkRoms();
    // A disk was opened into drive A with no TR-DOS ROM to boot it: said
    // over the picture for a while.
    void tellNoTrDosRom();
    // Prints what a load or save of path came to; one that was not simply
    // done goes on the status line too.
    void report(const std::string& path, const Outcome& outcome);

    Computer* computer = nullptr;
    Debugger* debugger = nullptr;  // the machine's, made with it
    DialogHost* dialogs = nullptr;
    FastMenu* menu = nullptr;
    GfxControl* gfx = nullptr;
    // The DZRP server, while DEBUG/RemotePort names a port.
    std::unique_ptr<dzrp::Server> remote;
    int pauseState = Running;
    int inFullScreen = 0;
    int inputCaptured = 0;  // the mouse is the machine's (a click took it)
    int keyboardCaptured = 1;  // the keys are the machine's (until Left Alt + Right Alt); set whenever inputCaptured is
    int mouseX = 0, mouseY = 0;  // where the captured mouse was last
    int watchdog = 0;
    int screenshotCounter = 0;
    // While recording: every frame the machine runs in normal mode.
    std::unique_ptr<Recorder> recorder;
    // F8 was pressed: the next frame is written before anything is drawn over it.
    bool screenshotDue = false;
    bool quitting = false;
    // A way out is asking about changed disks.
    bool askingToQuit = false;
    // SIGINT and SIGTERM, while the program is whole; null in tests that
    // make the application alone.
    QuitSignals* quitSignals = nullptr;
    // The settings file read at the start, which the options dialog saves.
    std::string settingsFile;
    // Lines of a box over the picture, shown until noticeUntil (SDL ticks;
    // 0: for as long as they are set).
    std::vector<std::string> notice;
    uint32_t noticeUntil = 0;
    // A line for the status line, shown until statusUntil (SDL ticks).
    std::string statusMessage;
    // As much of a status line as the picture's width shows.
    static std::string fitStatus(const std::string& text);
    static constexpr int StatusX = 104;
    uint32_t statusUntil = 0;

    KeyState keyState;
    KeyRepeat keyRepeat;
    FrameRate frameRate;
    Gamepad gamepad;
};

extern Tovel* theApp;

// Creates the machine and runs it until the user quits; the exit status.
// started, when given, sees the application just before the loop begins.
int runMainLoop(Tovel* app, const std::function<void(Tovel&)>& started = {});
// The whole program from its command line to its exit status. Everything it
// made, Qt's objects among them, is gone in a fixed order before it returns.
int tovelMain(int argc, char** argv, const std::function<void(Tovel&)>& started = {});
// Handles one event from the queue the way the main loop does.
void handleEvent(Tovel* app, const SDL_Event& event);
