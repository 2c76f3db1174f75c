#include "app/Tovel.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QInputDialog>
#include <SDL.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/FastMenu.h"
#include "app/GfxControl.h"
#include "app/QuitSignals.h"
#include "app/RomNotice.h"
#include "config/Settings.h"
#include "debugger/Debugger.h"
#include "formats/Archive.h"
#include "formats/DiskBoot.h"
#include "formats/FileFormats.h"
#include "io/Outcome.h"
#include "io/SafeWrite.h"
#include "machine/Computer.h"
#include "remote/DzrpServer.h"
#include "ui/DialogHost.h"
#include "ui/OptionsDlg.h"
#include "video/Recorder.h"

Tovel* theApp = nullptr;

namespace {

constexpr int WatchdogSteps = 10000;
constexpr uint32_t StatusMessageMs = 4000;
constexpr uint32_t TrDosNoticeMs = 10000;
// The longest sleep of a paused step: the Alt+F4 test still comes round.
constexpr int PausedWaitMs = 100;
// How long a step waits for a DZRP client that holds the machine.
constexpr int RemoteWaitMs = 10;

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
    inFullScreen = inputCaptured = settings.fullScreen ? 1 : 0;
    gfx = new GfxControl;
    SDL_ShowCursor(inputCaptured ? SDL_DISABLE : SDL_ENABLE);
    menu = new FastMenu(*gfx);
    pauseState = Running;
}

Tovel::~Tovel()
{
    setMachine(nullptr);
    delete menu;
    delete gfx;
    delete dialogs;
}

void Tovel::onKeyDown(const KeySym& pressed)
{
    // Keypad Enter is Return to everything the program does itself; the
    // machine still sees its own key in the key-state array.
    const KeySym key = pressed.sym == KEY_KP_ENTER ? KeySym{KEY_RETURN, pressed.mod, KEY_RETURN} : pressed;
    // Left Alt + Right Alt gives the mouse and keyboard back to the host.
    if (!inFullScreen && key.sym == KEY_RALT && (key.mod & KMOD_LALT)) {
        inputCaptured = keyboardCaptured = 0;
        SDL_ShowCursor(SDL_ENABLE);
        return;
    }
    if (key.sym == KEY_RETURN && (key.mod & KMOD_LALT) && (key.mod & KMOD_RALT)) {
        if (inFullScreen)
            gfx->leaveFullScreen();
        else
            gfx->enterFullScreen();
        SDL_ShowCursor(SDL_DISABLE);
        inputCaptured = keyboardCaptured = 1;
        inFullScreen = !inFullScreen;
        return;
    }
    if (computer->debuggerActive) {
        debugger->handleKey(debuggerKey(key));
        return;
    }
    if (menu->openPage()) {
        // An item changed takes effect at once, as the dialog's OK does.
        const bool used = menu->handleKey(key);
        computer->configure(machineConfigFrom(settings));
        if (used)
            return;
    }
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
    case KEY_F1: {
        pause(true);
        const std::string roms[] = {settings.romBasic128, settings.romBasic48, settings.romTrDos, settings.romSystem};
        dialogs->options->setMachine(computer);
        dialogs->options->exec();
        afterDialog();
        const std::string& failure = dialogs->options->failure;
        if (dialogs->options->lacksTrDosRom)
            tellNoTrDosRom();
        else if (!failure.empty())
            showStatus(failure);
        // New ROM images run at once: loaded, and the machine reset into them.
        if (roms[0] != settings.romBasic128 || roms[1] != settings.romBasic48 || roms[2] != settings.romTrDos ||
            roms[3] != settings.romSystem) {
            computer->loadRoms();
            computer->reset();
            checkRoms();
        }
        pause(false);
        break;
    }
    case KEY_F2:
        saveWithDialog();
        break;
    case KEY_F3:
        openWithDialog();
        break;
    case KEY_F4:
        // Alt+F4 is the way out, which the step takes, asking about changed disks.
        if (key.mod & KMOD_ALT)
            break;
        pause(true);
        menu->open(&fastSettingsPage);
        break;
    case KEY_F6:
        if (key.mod & KMOD_SHIFT)
            computer->tape.rewind();
        else
            computer->tape.toggle();
        break;
    case KEY_F8:
        if (key.mod & KMOD_SHIFT)
            toggleRecording();
        else
            screenshotDue = true;
        break;
    case KEY_F11:
        if (key.mod & KMOD_RSHIFT) {
            computer->memory.pagingFlags = TrDos;
            computer->memory.applyPaging();
        }
        computer->cpu.nmi();
        break;
    case KEY_F12:
        if (key.mod & KMOD_RSHIFT)
            computer->reset(ResetTrDos);
        else if (key.mod & KMOD_LSHIFT)
            computer->reset(ResetBasic48);
        else
            computer->reset();
        break;
    case KEY_NUMLOCK:
        computer->fastSkip = computer->fastSkip ? 0 : settings.skipFrames;
        break;
    case KEY_DELETE:
        debugger->enter();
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
    const bool png = settings.screenshotFormat == 1;
    const char* ext = png ? ".png" : ".bmp";
    printf("Saving %s%s", name, ext);
    fflush(stdout);
    std::string reason;
    // The window is where the user looks after pressing F8.
    if (!computer->ula.saveScreenshot(name, &reason, png)) {
        puts(": Failed!");
        showStatus(std::string("Cannot write ") + name + ext + ": " + reason);
    } else {
        puts("");
        showStatus(std::string("Saved ") + name + ext);
    }
}

void Tovel::toggleRecording()
{
    if (recorder) {
        stopRecording();
        return;
    }
    // A new name each time: an earlier recording is never replaced.
    const std::string name = freeNumberedName("video", ".mp4");
    if (name.empty()) {
        showStatus("Cannot record: no free videoNNN.mp4 name in this folder");
        return;
    }
    recorder = std::make_unique<Recorder>();
    if (!recorder->start(name, Recorder::optionsFor(settings, computer->soundManager.frequency()))) {
        puts(recorder->error().c_str());
        showStatus(recorder->error());
        recorder.reset();
        return;
    }
    printf("Recording %s\n", name.c_str());
    listenToMachine();
}

void Tovel::listenToMachine()
{
    computer->soundManager.setTap([this](const uint32_t* samples, int count) { recordSamples(samples, count); });
}

void Tovel::recordSamples(const uint32_t* samples, int count)
{
    if (recorder && recorder->active() && !recorder->addSamples(samples, count))
        recordingFailed();
}

void Tovel::recordingFailed()
{
    // A full disk: the recording ends, the machine runs on.
    const std::string why = "Recording stopped: " + recorder->error();
    puts(why.c_str());
    showStatus(why);
    recorder.reset();
}

void Tovel::stopRecording()
{
    if (!recorder)
        return;
    computer->soundManager.setTap(nullptr);
    if (recorder->finish()) {
        char text[64];
        const int seconds = int(recorder->seconds());
        snprintf(text, sizeof text, " (%d:%02d)", seconds / 60, seconds % 60);
        const std::string line = "Recorded " + recorder->path() + text;
        puts(line.c_str());
        showStatus(line);
    } else {
        puts(recorder->error().c_str());
        showStatus(recorder->error());
    }
    recorder.reset();
}

void Tovel::setMachine(Computer* machine)
{
    // The debugger hooks into its machine, so it goes first and comes second;
    // a DZRP client hooks in after it.
    if (remote)
        remote->setMachine(machine);
    delete debugger;
    debugger = nullptr;
    delete computer;
    computer = machine;
    if (computer)
        debugger = new Debugger(*computer);
    // A recording goes on with the new machine's sound.
    if (computer && recorder)
        listenToMachine();
}

void Tovel::tellTapeNews()
{
    for (const std::string& line : computer->tape.takeNews()) {
        puts(line.c_str());
        showStatus(line);
    }
}

std::string Tovel::fitStatus(const std::string& text)
{
    // The end of a long line (the file's name, what became of it) stays in view.
    constexpr size_t Columns = (FrameBuffer::Width - StatusX) / 8;
    return text.size() <= Columns ? text : "..." + text.substr(text.size() - (Columns - 3));
}

void Tovel::checkRoms()
{
    notice = missingRomNotice(*computer, settingsFile);
    noticeUntil = 0;
}

void Tovel::tellNoTrDosRom()
{
    // A missing BASIC ROM says more and stays.
    if (!notice.empty() && noticeUntil == 0)
        return;
    notice = missingTrDosNotice(*computer, settingsFile);
    noticeUntil = SDL_GetTicks() + TrDosNoticeMs;
}

void Tovel::showStatus(const std::string& text)
{
    statusMessage = text;
    statusUntil = SDL_GetTicks() + StatusMessageMs;
}

void Tovel::report(const std::string& path, const Outcome& outcome)
{
    outcome.print();
    // A save that went through in part still has something to say: what
    // the format left out, or that other programs may refuse the file.
    if (outcome.kind == Outcome::Done)
        return;
    // The whole path rarely fits on the line; the name says which file.
    Outcome shown = outcome;
    shown.rename(path, path.substr(path.rfind('/') + 1));
    showStatus(shown.message);
}

void Tovel::saveWithDialog()
{
    pause(true);
    QFileDialog dialog(nullptr, QCoreApplication::translate("Tovel", "Save snapshot or image file"),
                       QStringLiteral("."));
    dialog.setObjectName(QStringLiteral("Save file"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const QStringList filters = formatFilters("Tovel", &FileFormat::saveName).split(QStringLiteral(";;"));
    dialog.setNameFilters(filters);
    // .szx keeps every page and the AY of any model; .sna loses them.
    for (const QString& filter : filters)
        if (filter.contains(QStringLiteral("*.szx")))
            dialog.selectNameFilter(filter);
    QString name;
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        name = dialog.selectedFiles().first();
    // A name typed without an extension takes the chosen entry's; the
    // dialog asked about the name as typed, so a file of the full name is
    // asked about here.
    const QString filter = dialog.selectedNameFilter();
    const qsizetype star = filter.indexOf(QStringLiteral("*."));
    if (!name.isEmpty() && QFileInfo(name).suffix().isEmpty() && star >= 0) {
        name += filter.mid(star + 1, filter.indexOf(QLatin1Char(' '), star) - star - 1);
        if (QFileInfo::exists(name) &&
            QMessageBox::question(nullptr, dialog.windowTitle(),
                                  QCoreApplication::translate("Tovel", "%1 already exists.\nDo you want to replace it?")
                                      .arg(QFileInfo(name).fileName())) != QMessageBox::Yes)
            name.clear();
    }
    afterDialog();
    if (!name.isEmpty()) {
        const std::string path = name.toLocal8Bit().toStdString();
        report(path, saveOutcome(*computer, path.c_str()));
    }
    pause(false);
}

void Tovel::openWithDialog()
{
    pause(true);
    dialogs->openFileDialog->setNameFilter(QCoreApplication::translate("Tovel", "All files (*)") + QStringLiteral(";;") +
                                           formatFilters("Tovel", &FileFormat::openName));
    dialogs->openFileDialog->setFileMode(QFileDialog::AnyFile);
    const bool chosen = dialogs->openFileDialog->exec() == QDialog::Accepted && !dialogs->openFileDialog->selectedFiles().isEmpty();
    afterDialog();
    if (chosen)
        openFile(dialogs->openFileDialog->selectedFiles().first().toLocal8Bit().constData());
    dialogs->openFileDialog->setFileMode(QFileDialog::ExistingFile);
    pause(false);
}

void Tovel::requestQuit()
{
    const int before = pauseState;
    pause(true);
    askingToQuit = true;
    quitting = computer->betaDisk.disks.saveChangedDisks();
    askingToQuit = false;
    afterDialog();
    if (!quitting) {
        pauseState = before;
        computer->soundManager.setPaused(before != Running);
    }
}

void Tovel::afterDialog()
{
    // The key that opened a dialog was let go inside it, where the window
    // never saw it: neither it nor its repeat may act again.
    keyState.clear();
    keyRepeat.cancel();
}

int Tovel::openFile(const char* path)
{
    // An archive of several files asks which; a failure to list it is said
    // by opening it below.
    std::string member;
    if (isArchive(path)) {
        const std::vector<std::string> names = archivedFiles(path);
        if (names.size() > 1) {
            QStringList items;
            for (const std::string& n : names)
                items << QString::fromLocal8Bit(n.c_str());
            const int before = pauseState;
            pause(true);
            bool ok = false;
            const QString chosen = QInputDialog::getItem(
                nullptr, QCoreApplication::translate("Tovel", "Open from archive"),
                QCoreApplication::translate("Tovel", "The archive holds several files. Open:"), items, 0, false, &ok);
            afterDialog();
            pause(before != Running);
            if (!ok)
                return NotLoaded;
            member = chosen.toLocal8Bit().toStdString();
        }
    }
    Boot boot = Boot::Quiet;
    const Outcome opened =
        member.empty() ? openOutcome(*computer, path, &boot) : openArchive(*computer, path, member, &boot);
    report(path, opened);
    // What the boot says is the last of the notes.
    if (opened.kind == Outcome::Done && boot == Boot::NoTrDosRom)
        tellNoTrDosRom();
    else if (opened.kind == Outcome::Done && boot == Boot::NoBoot)
        showStatus(opened.notes.back());
    tellTapeNews();
    return opened.loadResult();
}

void Tovel::step()
{
    // The menu or the dialog may have set another window scale.
    gfx->followScale(inFullScreen);
    const std::string padNews = gamepad.poll();
    if (!padNews.empty()) {
        puts(padNews.c_str());
        showStatus(padNews);
    }
    SDL_PumpEvents();
    int x = 0, y = 0;
    const unsigned buttons = SDL_GetMouseState(&x, &y);
    if (inputCaptured) {
        mouseX = x;
        mouseY = y;
    }

    // Alt+F4 ends the program even while it is paused.
    if (keyState.held(KEY_F4) && (keyState.held(KEY_RALT) || keyState.held(KEY_LALT))) {
        requestQuit();
        return;
    }

    // A client is heard while the machine is paused or in the debugger too.
    if (remote)
        remote->poll(0);

    // Nothing runs: sleep until the host has something to say (a key, a
    // click, the window uncovered) rather than wake a thousand times a
    // second. Before the step's own event, which would end the wait.
    if (const int wait = idleWaitMs(SDL_GetTicks()))
        SDL_WaitEventTimeout(nullptr, wait);

    // Wait for the releasing key to go up, so the machine never sees it.
    const bool releasing = keyState.held(KEY_ESCAPE) || keyState.held(KEY_PAUSE);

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
    // The debugger holds the machine; its keys come through onKeyDown.
    if (computer->debuggerActive)
        return;

    // A DZRP client: its messages, and while it holds the machine a short
    // wait for the next, so that the window's events are seen soon too.
    dzrp::Session* client = nullptr;
    if (remote) {
        client = remote->session();
        if (client && !client->running())
            remote->poll(RemoteWaitMs);
        client = remote->session();
        if (client && !client->running())
            return;
    }

    // The keyboard is the machine's from the start; the mouse only once a
    // click has taken it, and it stays where it was left meanwhile.
    uint8_t keys[KEY_LAST];
    int signs[2 * KeyState::MaxSigns + 1];
    keyState.machineInput(keys, signs);
    const HostInput input{keys, mouseX, mouseY, inputCaptured ? int(buttons) : 0, signs, gamepad.joystickBits()};
    // A tape being started, or playing to a loader, runs at full speed: in
    // silence, as fast mode runs.
    const int fastSkip = computer->fastSkip;
    const bool forward = fastSkip == 0 && settings.tapeFastForward && computer->tape.fastForward();
    if (forward)
        computer->fastSkip = std::max(settings.skipFrames, 1);
    int ran = 0;
    if (client) {
        ran = client->runStep(keyboardCaptured ? &input : nullptr);
        remote->flush();
    } else {
        ran = computer->runStepFrames(keyboardCaptured ? &input : nullptr);
    }
    if (forward)
        computer->fastSkip = fastSkip;
    tellTapeNews();
    if (computer->debuggerActive)
        return;
    if (screenshotDue) {
        screenshotDue = false;
        takeScreenshot();
    }
    // The picture as the machine made it, before anything is drawn over it;
    // fast mode and a fast-forwarded tape run frames unseen and unheard.
    if (recorder && ran > 0 && computer->fastSkip == 0 && !forward && !recorder->addFrame(*gfx))
        recordingFailed();
    if (computer->flashCounter == 10)
        frameRate.measure(microsNow(), forward ? uint32_t(ran) : computer->fastSkip ? uint32_t(settings.skipFrames) : 1);
    computer->drawStatus(frameRate.fpsTenths());
    drawNotice();
    if (!statusMessage.empty()) {
        if (SDL_TICKS_PASSED(SDL_GetTicks(), statusUntil))
            statusMessage.clear();
        else
            gfx->printOutlined(StatusX, 456, fitStatus(statusMessage).c_str(), 0xFFFFFF, 0);
    }
    if (recorder && statusMessage.empty()) {
        const int seconds = int(recorder->seconds());
        char text[64];
        snprintf(text, sizeof text, "REC %d:%02d ", seconds / 60, seconds % 60);
        gfx->printOutlined(StatusX, 456, fitStatus(text + recorder->path()).c_str(), 0xFF4040, 0);
    }
    gfx->present();
}

void Tovel::drawNotice()
{
    if (notice.empty())
        return;
    if (noticeUntil != 0 && SDL_TICKS_PASSED(SDL_GetTicks(), noticeUntil)) {
        notice.clear();
        noticeUntil = 0;
        return;
    }
    const NoticeLayout box = noticeLayout(notice);
    gfx->fillBox(box.x - 2, box.y - 2, box.width + 4, box.height + 4, 0xFFFFFF);
    gfx->fillBox(box.x, box.y, box.width, box.height, NoticeBackground);
    for (size_t i = 0; i < notice.size(); ++i)
        gfx->printText(box.textX, box.textY + int(i) * 16, notice[i].c_str(), i == 0 ? 0xFFFF00 : 0xFFFFFF,
                       NoticeBackground);
}

int Tovel::idleWaitMs(uint32_t nowMs) const
{
    // Until the releasing key goes up the machine does not run either.
    const bool releasing = keyState.held(KEY_ESCAPE) || keyState.held(KEY_PAUSE);
    const bool idle = pauseState == Paused || (pauseState == Resuming && releasing) || computer->debuggerActive;
    if (!idle)
        return 0;
    const int32_t repeat = keyRepeat.msUntilDue(nowMs);
    // A repeat due now still lets the step go round without a busy wait.
    return repeat < 0 ? PausedWaitMs : std::clamp<int>(repeat, 1, PausedWaitMs);
}

void handleEvent(Tovel* app, const SDL_Event& event)
{
    switch (event.type) {
    case SDL_KEYDOWN: {
        const KeySym key = app->keyState.onEvent(event.key, settings.typedSymbols != 0);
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
            app->inputCaptured = app->keyboardCaptured = 1;
            SDL_ShowCursor(SDL_DISABLE);
        }
        return;
    case SDL_QUIT:
        app->requestQuit();
        return;
    case SDL_DROPFILE:
        // A file dropped on the window opens as F3 opens the file chosen.
        app->openFile(event.drop.file);
        SDL_free(event.drop.file);
        return;
    case SDL_USEREVENT:
        app->watchdog = WatchdogSteps;
        return;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SHOWN ||
            event.window.event == SDL_WINDOWEVENT_RESTORED)
            app->gfx->refresh();
        return;
    default:
        // Joysticks and game controllers: the step reads the pad.
        if (event.type >= SDL_JOYAXISMOTION && event.type < SDL_FINGERDOWN)
            return;
        printf("Unknown event %i\n", int(event.type));
    }
}

int runMainLoop(Tovel* app, const std::function<void(Tovel&)>& started)
{
    app->setMachine(new Computer(*app->gfx, machineConfigFrom(settings)));
    app->computer->betaDisk.disks.setHostUi(app->dialogs);
    if (settings.remotePort > 0) {
        auto server = std::make_unique<dzrp::Server>(*app->computer);
        std::string why;
        if (server->listen(settings.remotePort, settings.remoteAny != 0, &why))
            app->remote = std::move(server);
        else
            printf("DZRP: cannot listen on port %d: %s\n", settings.remotePort, why.c_str());
    }
    app->checkRoms();
    // The sound paces the machine; without it the window says once that
    // it runs silent, unless silence was asked for.
    if (app->computer->soundManager.soundOutput().silent() && settings.soundDevice != "none")
        app->showStatus("No sound device could be opened: Tovel runs silent");
    if (!settings.autoloadFile.empty())
        app->openFile(settings.autoloadFile.c_str());
    if (started)
        started(*app);
    app->watchdog = WatchdogSteps;
    while (!app->quitting) {
        if (app->quitSignals && app->quitSignals->take())
            app->requestQuit();
        if (app->quitting)
            break;
        if (app->watchdog == 0) {
            puts("Watchdog exit!");
            return 2;
        }
        --app->watchdog;
        app->step();
        // One look at the display connection, not one for every event taken.
        SDL_PumpEvents();
        SDL_Event event;
        while (!app->quitting && SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1)
            handleEvent(app, event);
        KeySym repeated;
        if (!app->quitting && app->keyRepeat.poll(SDL_GetTicks(), &repeated))
            app->onKeyDown(repeated);
    }
    app->stopRecording();
    return 0;
}
