#include "app/Tovel.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/DialogHost.h"
#include "app/FastMenu.h"
#include "config/Settings.h"
#include "machine/Computer.h"
#include "machine/FileTypes.h"
#include "ui/OptionsDlg.h"
#include "video/GfxControl.h"

Tovel* theApp = nullptr;

namespace {

constexpr int WatchdogSteps = 10000;
constexpr uint32_t StatusMessageMs = 4000;
// The longest sleep of a paused step: the Alt+F4 test still comes round.
constexpr int PausedWaitMs = 100;

void exitHandler()
{
    if (theApp) {
        Tovel* app = theApp;
        theApp = nullptr;
        delete app;
    }
    SDL_Quit();
    puts("See you later!");
}

SDL_Event stepEvent()
{
    SDL_Event e{};
    e.type = SDL_USEREVENT;
    return e;
}

}  // namespace

Tovel::Tovel()
{
    dialogs = new DialogHost;
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO) != 0) {
        puts(SDL_GetError());
        exit(-1);
    }
    atexit(exitHandler);
    inFullScreen = inputCaptured = settings.fullScreen ? 1 : 0;
    gfx = new GfxControl;
    SDL_ShowCursor(inputCaptured ? SDL_DISABLE : SDL_ENABLE);
    menu = new FastMenu(*gfx);
    pauseState = Running;
}

Tovel::~Tovel()
{
    delete computer;
    delete menu;
    delete gfx;
    delete dialogs;
}

void Tovel::onKeyDown(const KeySym& key)
{
    // Left Alt + Right Alt gives the mouse and keyboard back to the host.
    if (!inFullScreen && key.sym == KEY_RALT && (key.mod & KMOD_LALT)) {
        inputCaptured = 0;
        SDL_ShowCursor(SDL_ENABLE);
        return;
    }
    if (key.sym == KEY_RETURN && (key.mod & KMOD_LALT) && (key.mod & KMOD_RALT)) {
        if (inFullScreen)
            gfx->leaveFullScreen();
        else
            gfx->enterFullScreen();
        SDL_ShowCursor(SDL_DISABLE);
        inputCaptured = 1;
        inFullScreen = !inFullScreen;
        return;
    }
    if (computer->debuggerActive) {
        computer->debugger.handleKey(debuggerKey(key));
        return;
    }
    if (menu->handleKey(key))
        return;
    if (pauseState != Running) {
        // The step resumes once the key is up again, so the machine never sees it.
        if (key.sym == KEY_ESCAPE || key.sym == KEY_PAUSE)
            pauseState = Resuming;
        return;
    }
    switch (key.sym) {
    case KEY_PAUSE:
        gfx->printOutlined(65, 48, "paused", 0xFFFFFF, 0);
        pause(true);
        gfx->present();
        break;
    case KEY_F1:
        pause(true);
        dialogs->options->setMachine(computer);
        dialogs->options->exec();
        pause(false);
        break;
    case KEY_F2:
        saveWithDialog();
        break;
    case KEY_F3:
        openWithDialog();
        break;
    case KEY_F4:
        pause(true);
        menu->open(&fastSettingsPage);
        break;
    case KEY_F8:
        takeScreenshot();
        break;
    case KEY_F11:
        if (key.mod & KMOD_RSHIFT) {
            pagingFlags = TrDos;
            computer->memory.applyPaging();
        }
        computer->cpu.nmi();
        break;
    case KEY_F12: {
        const int target = settings.resetTo;
        if (key.mod & KMOD_RSHIFT)
            settings.resetTo = ResetTrDos;
        else if (key.mod & KMOD_LSHIFT)
            settings.resetTo = ResetBasic48;
        computer->reset();
        settings.resetTo = target;
        break;
    }
    case KEY_NUMLOCK:
        computer->fastSkip = computer->fastSkip ? 0 : settings.skipFrames;
        break;
    case KEY_DELETE:
        computer->debugger.enter();
        break;
    default:
        break;
    }
}

void Tovel::pause(bool on)
{
    pauseState = on ? Paused : Running;
    computer->soundManager.setPaused(on);
}

void Tovel::takeScreenshot()
{
    char name[32];
    snprintf(name, sizeof name, "scrshot%03i", screenshotCounter++);
    printf("Saving %s", name);
    fflush(stdout);
    std::string reason;
    if (!computer->ula.saveScreenshot(name, &reason)) {
        puts(": Failed!");
        // The window is where the user looks after pressing F8.
        statusMessage = std::string("Cannot write ") + name + ".bmp: " + reason;
        statusUntil = SDL_GetTicks() + StatusMessageMs;
    }
}

void Tovel::saveWithDialog()
{
    pause(true);
    const QString name = QFileDialog::getSaveFileName(
        nullptr, QCoreApplication::translate("Tovel", "Save snapshot or image file"), QStringLiteral("."),
        QCoreApplication::translate("Tovel", "Snapshot (*.sna *.SNA);;Disk A (*.trd *.TRD)"));
    if (!name.isEmpty())
        saveFile(*computer, name.toLocal8Bit().constData());
    pause(false);
}

void Tovel::openWithDialog()
{
    pause(true);
    openFileDialog->setNameFilter(QCoreApplication::translate(
        "Tovel", "All files (*.*);;Snapshots (*.sna *.SNA);;TR-Dos (*.trd *.TRD);;TR-Dos (*.scl *.SCL)"));
    openFileDialog->setFileMode(QFileDialog::AnyFile);
    if (openFileDialog->exec() == QDialog::Accepted && !openFileDialog->selectedFiles().isEmpty())
        openFile(openFileDialog->selectedFiles().first().toLocal8Bit().constData());
    openFileDialog->setFileMode(QFileDialog::ExistingFile);
    pause(false);
}

int Tovel::openFile(const char* path)
{
    return ::openFile(*computer, path);
}

void Tovel::step()
{
    SDL_PumpEvents();
    int mouseX = 0, mouseY = 0;
    const unsigned buttons = SDL_GetMouseState(&mouseX, &mouseY);

    // Alt+F4 ends the program even while it is paused.
    if (keyState.held(KEY_F4) && (keyState.held(KEY_RALT) || keyState.held(KEY_LALT)))
        exit(0);

    // Wait for the releasing key to go up, so the machine never sees it.
    const bool releasing = keyState.held(KEY_ESCAPE) || keyState.held(KEY_PAUSE);
    if (pauseState == Paused || (pauseState == Resuming && releasing)) {
        // Nothing runs: sleep until the host has something to say (a key, a
        // click, the window uncovered) rather than wake a thousand times a
        // second. Before the step's own event, which would end the wait.
        SDL_WaitEventTimeout(nullptr, PausedWaitMs);
    }

    SDL_Event e = stepEvent();
    SDL_PushEvent(&e);

    if (pauseState == Resuming) {
        if (releasing)
            return;
        pauseState = Running;
        computer->soundManager.setPaused(false);
    } else if (pauseState == Paused) {
        return;
    }

    const HostInput input{keyState.keys(), mouseX, mouseY, int(buttons)};
    computer->runStepFrames(inputCaptured ? &input : nullptr);
    if (computer->debuggerActive)
        return;
    if (computer->flashCounter == 10)
        frameRate.measure(microsNow(), computer->fastSkip ? uint32_t(settings.skipFrames) : 1);
    computer->drawStatus(frameRate.fpsTenths());
    if (!statusMessage.empty()) {
        if (SDL_TICKS_PASSED(SDL_GetTicks(), statusUntil))
            statusMessage.clear();
        else
            gfx->printOutlined(104, 456, statusMessage.c_str(), 0xFFFFFF, 0);
    }
    gfx->present();
}

void handleEvent(Tovel* app, const SDL_Event& event)
{
    switch (event.type) {
    case SDL_KEYDOWN: {
        const KeySym key = app->keyState.onEvent(event.key);
        if (event.key.repeat || key.sym == 0)
            return;
        app->keyRepeat.press(key, SDL_GetTicks());
        app->onKeyDown(key);
        return;
    }
    case SDL_KEYUP:
        app->keyRepeat.release(app->keyState.onEvent(event.key).sym);
        return;
    case SDL_MOUSEBUTTONUP:
        if (!app->inputCaptured && event.button.button == SDL_BUTTON_LEFT) {
            app->inputCaptured = 1;
            SDL_ShowCursor(SDL_DISABLE);
        }
        return;
    case SDL_QUIT:
        exit(0);
    case SDL_USEREVENT:
        app->watchdog = WatchdogSteps;
        return;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SHOWN ||
            event.window.event == SDL_WINDOWEVENT_RESTORED)
            app->gfx->refresh();
        return;
    default:
        printf("Unknown event %i\n", int(event.type));
    }
}

void runMainLoop(Tovel* app)
{
    app->computer = new Computer(*app->gfx);
    app->computer->betaDisk.setHostUi(app->dialogs);
    if (!settings.autoloadFile.empty())
        app->openFile(settings.autoloadFile.c_str());
    app->watchdog = WatchdogSteps;
    for (;;) {
        if (app->watchdog == 0) {
            puts("Watchdog exit!");
            exit(2);
        }
        --app->watchdog;
        app->step();
        // One look at the display connection, not one for every event taken.
        SDL_PumpEvents();
        SDL_Event event;
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1)
            handleEvent(app, event);
        KeySym repeated;
        if (app->keyRepeat.poll(SDL_GetTicks(), &repeated))
            app->onKeyDown(repeated);
    }
}
