// The hot keys, driven with classic key codes and modifier bits on the real
// application object (SDL and Qt run headless).

#include <gtest/gtest.h>

#include <QDialog>
#include <algorithm>
#include <cstdio>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "app/Tovel.h"
#include "config/Settings.h"
#include "machine/Computer.h"
#include "app/GfxControl.h"
#include "devices/KeyMap.h"
#include "tape/Tap.h"
#include "support/AppTest.h"
#include "support/DialogAnswers.h"
#include "support/ScreenText.h"
#include "support/Scratch.h"
#include "support/TestMachine.h"
#include "support/VideoFile.h"

namespace {

class HotKeys : public support::AppTest {
protected:
    static void press(int sym, unsigned mod = 0) { app_->onKeyDown({sym, mod, 0}); }
    // Holds or releases a key in the key-state array the step reads.
    static void hold(SDL_Keycode key, bool down)
    {
        SDL_KeyboardEvent e{};
        e.keysym.sym = key;
        e.state = down ? SDL_PRESSED : SDL_RELEASED;
        app_->keyState.onEvent(e);
    }
    Computer& computer() { return *app_->computer; }
};

TEST_F(HotKeys, PauseStopsTheMachineUntilTheResumingKeyIsReleased)
{
    press(KEY_PAUSE);
    EXPECT_EQ(app_->pauseState, Paused);
    EXPECT_EQ(app_->gfx->pixel(66, 56), 0xFFFFFFu) << "the p of paused is drawn";
    const uint64_t frames = computer().frameTicksTotal;
    app_->step();
    EXPECT_EQ(computer().frameTicksTotal, frames) << "no frame runs while paused";

    press('a');
    EXPECT_EQ(app_->pauseState, Paused) << "other keys are ignored";

    hold(SDLK_PAUSE, true);
    press(KEY_PAUSE);
    EXPECT_EQ(app_->pauseState, Resuming);
    app_->step();
    EXPECT_EQ(app_->pauseState, Resuming) << "still held";
    EXPECT_EQ(computer().frameTicksTotal, frames);
    hold(SDLK_PAUSE, false);
    app_->step();
    EXPECT_EQ(app_->pauseState, Running);
    EXPECT_GT(computer().frameTicksTotal, frames);

    press(KEY_PAUSE);
    press(KEY_ESCAPE);  // Escape resumes too
    EXPECT_EQ(app_->pauseState, Resuming);
}

TEST_F(HotKeys, F12ResetsToTheTargetItsShiftNamesAndKeepsTheSetting)
{
    struct Case {
        unsigned mod;
        int romSlot;
        bool trdos;
    };
    for (const Case c : {Case{0, 0, false}, Case{KMOD_LSHIFT, 1, false}, Case{KMOD_RSHIFT, 2, true}}) {
        computer().cpu.pc = 0x1234;
        press(KEY_F12, c.mod);
        EXPECT_EQ(computer().cpu.pc, 0) << "mod " << c.mod;
        EXPECT_EQ(computer().memory.currentRomSlot(), c.romSlot) << "mod " << c.mod;
        EXPECT_EQ(bool(computer().memory.pagingFlags & TrDos), c.trdos) << "mod " << c.mod;
        EXPECT_EQ(settings.resetTo, ResetBasic128) << "the setting survives";
    }
}

TEST_F(HotKeys, NumLockSwitchesFastModeOnAndOff)
{
    settings.skipFrames = 12;
    press(KEY_NUMLOCK);
    EXPECT_EQ(computer().fastSkip, 12);
    press(KEY_NUMLOCK);
    EXPECT_EQ(computer().fastSkip, 0);
}

TEST_F(HotKeys, F11RaisesTheNmiAndRightShiftEntersTrDosFirst)
{
    computer().cpu.pc = 0x8000;
    computer().cpu.sp = 0xF000;
    press(KEY_F11, KMOD_RSHIFT);
    EXPECT_EQ(computer().cpu.pc, 0x0066);
    EXPECT_EQ(computer().cpu.sp, 0xEFFE);
    EXPECT_EQ(computer().memory.currentRomSlot(), 3) << "TR-DOS active with #7FFD bit 4 clear pages the System ROM";
    EXPECT_TRUE(computer().memory.pagingFlags & TrDos);
    EXPECT_TRUE(computer().memory.pagingFlags & BetaPorts);
}

TEST_F(HotKeys, F11AloneRaisesTheNmiWithThePagingAsItIs)
{
    computer().cpu.pc = 0x8000;
    computer().cpu.sp = 0xF000;
    computer().cpu.iff1 = 1;
    press(KEY_F11);
    EXPECT_EQ(computer().cpu.pc, 0x0066);
    EXPECT_EQ(computer().cpu.iff1, 0);
    EXPECT_EQ(computer().memory.currentRomSlot(), 0);
    EXPECT_FALSE(computer().memory.pagingFlags & TrDos);
}

TEST_F(HotKeys, WindowKeysReleaseCaptureAndSwitchFullScreen)
{
    app_->inFullScreen = 0;
    app_->inputCaptured = 1;
    press(KEY_RALT);  // Right Alt alone is no window key
    EXPECT_EQ(app_->inputCaptured, 1);
    press(KEY_RALT, KMOD_LALT);
    EXPECT_EQ(app_->inputCaptured, 0);

    settings.fullScreenWidth = 800;
    settings.fullScreenHeight = 600;
    press(KEY_RETURN, KMOD_LALT | KMOD_RALT);
    EXPECT_EQ(app_->inFullScreen, 1);
    EXPECT_EQ(app_->inputCaptured, 1);
    EXPECT_EQ(app_->gfx->width(), 800);
    EXPECT_EQ(app_->gfx->height(), 600);
    press(KEY_RALT, KMOD_LALT);
    EXPECT_EQ(app_->inputCaptured, 1) << "full screen keeps the input";

    press(KEY_RETURN, KMOD_LALT | KMOD_RALT);
    EXPECT_EQ(app_->inFullScreen, 0);
    EXPECT_EQ(app_->inputCaptured, 1);
    EXPECT_EQ(app_->gfx->width(), 640);
    EXPECT_EQ(app_->gfx->height(), 480);
}

// The shot is the machine's picture as the next frame leaves it, before the
// frame rate, the indicators and the status line are drawn over it.
TEST_F(HotKeys, F8WritesTheMachinesPictureWithoutWhatIsDrawnOverItAndSaysSo)
{
    // White pixels of the status line (frame rate and message) in a picture.
    auto statusInk = [](auto pixelAt) {
        int n = 0;
        for (int y = 456; y < 472; ++y)
            for (int x = 16; x < 640; ++x)
                n += (pixelAt(x, y) & 0xFFFFFF) == 0xFFFFFFu;
        return n;
    };
    auto shown = [&] { return statusInk([](int x, int y) { return app_->gfx->pixel(x, y); }); };
    support::ScratchDir dir;
    const support::InFolder here(dir.path());
    app_->screenshotCounter = 0;
    app_->step();
    ASSERT_GT(shown(), 0) << "the frame rate is on the status line";

    ::testing::internal::CaptureStdout();
    press(KEY_F8);
    app_->step();
    const std::string saved = app_->statusMessage;
    press(KEY_F8);
    app_->step();
    ASSERT_EQ(mkdir("scrshot002.bmp", 0755), 0);  // a folder in the way, for root too
    press(KEY_F8);
    app_->step();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Saving scrshot000.bmp\nSaving scrshot001.bmp\nSaving scrshot002.bmp: Failed!\n");

    const std::vector<uint8_t> bmp = support::readFile(dir.path("scrshot000.bmp"));
    ASSERT_EQ(bmp.size(), 1228854u);
    EXPECT_EQ(support::readFile(dir.path("scrshot001.bmp")).size(), 1228854u);
    EXPECT_EQ(statusInk([&](int x, int y) {
                  const size_t at = 54 + (size_t(479 - y) * 640 + size_t(x)) * 4;
                  return uint32_t(bmp[at] | bmp[at + 1] << 8 | bmp[at + 2] << 16);
              }),
              0);
    // The window is where the user looks after pressing F8.
    EXPECT_EQ(saved, "Saved scrshot000.bmp");
    EXPECT_EQ(app_->statusMessage.rfind("Cannot write scrshot002.bmp: ", 0), 0u) << app_->statusMessage;
    const int failureInk = shown();
    app_->step();
    EXPECT_EQ(shown(), failureInk) << "the line stays for a while";
    app_->statusMessage.clear();
}

// Shift+F8 starts and ends a recording of every frame run in between; the
// status line says that it records and for how long, and never an earlier
// recording is replaced.
TEST_F(HotKeys, ShiftF8RecordsTheFramesRunUntilPressedAgain)
{
    support::ScratchDir dir;
    const support::InFolder here(dir.path());
    for (const char* name : {"video000.mp4", "video001.mp4"}) {
        app_->statusMessage.clear();  // the line the last one left
        press(KEY_F8, KMOD_LSHIFT);
        ASSERT_NE(app_->recorder, nullptr);
        for (int i = 0; i < 60; ++i)
            app_->step();
        // An indicator covers the end of the line.
        EXPECT_EQ(fontText(*app_->gfx, Tovel::StatusX, 456, 17), "REC 0:01 " + std::string(name).substr(0, 8));
        press(KEY_F8, KMOD_RSHIFT);
        EXPECT_EQ(app_->recorder, nullptr);
        EXPECT_EQ(app_->statusMessage, std::string("Recorded ") + name + " (0:01)");
        const support::VideoFile v = support::readVideoFile(dir.path(name));
        EXPECT_EQ(v.error, "");
        EXPECT_EQ(v.frameCount, 60) << name;
        EXPECT_EQ(v.audioCodec, "aac");
    }
    app_->statusMessage.clear();
}

TEST_F(HotKeys, DeleteOpensTheDebuggerWhichThenTakesEveryKeyUntilEscape)
{
    computer().cpu.pc = 0x8000;
    const uint64_t presented = app_->gfx->presented();
    press(KEY_DELETE);
    ASSERT_TRUE(computer().debuggerActive);
    EXPECT_GT(app_->gfx->presented(), presented) << "the debugger shows itself in the window";
    press(KEY_PAUSE);
    EXPECT_EQ(app_->pauseState, Running) << "Pause is the debugger's now, which has no use for it";
    press(KEY_RETURN);  // edit PC
    for (int key : {int('4'), int('0'), int('0'), int('0'), int(KEY_RETURN)})
        press(key);
    EXPECT_EQ(computer().cpu.pc, 0x4000);
    const uint64_t frames = computer().frameTicksTotal;
    app_->step();
    EXPECT_EQ(computer().frameTicksTotal, frames) << "the machine stands still";
    press(KEY_ESCAPE);
    EXPECT_FALSE(computer().debuggerActive);
    EXPECT_EQ(app_->pauseState, Running);
    app_->step();
    EXPECT_GT(computer().frameTicksTotal, frames);
}

// The key that opens a dialog is let go inside it: once the dialog is
// closed, neither the key nor its repeat may open it again.
TEST_F(HotKeys, AnFKeyOpensItsDialogOnceHoweverLongTheDialogStaysOpen)
{
    for (SDL_Keycode key : {SDLK_F1, SDLK_F2, SDLK_F3}) {
        {
            // Open longer than the repeat's delay, as any dialog a user reads.
            const support::DialogAnswers answers({[](QWidget* w) {
                SDL_Delay(KeyRepeat::Delay + 100);
                static_cast<QDialog*>(w)->reject();
            }});
            SDL_Event e{};
            e.type = SDL_KEYDOWN;
            e.key.state = SDL_PRESSED;
            e.key.keysym.sym = key;
            handleEvent(app_, e);
            EXPECT_EQ(answers.answered(), 1u) << key;
        }
        KeySym repeated;
        EXPECT_FALSE(app_->keyRepeat.poll(SDL_GetTicks(), &repeated)) << key;
        EXPECT_FALSE(app_->keyState.held(translateKey(key))) << key;
        EXPECT_EQ(app_->pauseState, Running) << key;
    }
}

// A sign typed on the PC keyboard reaches the machine as that sign: Symbol
// Shift with the key it is printed on, and no Caps Shift from the PC's Shift.
TEST_F(HotKeys, SignsTypeAsPrintedUnlessTheKeysPlacesAreAsked)
{
    struct Case {
        SDL_Keycode key;
        bool shift;
        int typed;  // 1: signs as printed; 0: by the key map alone
        std::vector<int> pressed;
    };
    const Case cases[] = {
        {SDLK_QUOTE, true, 1, {ZX_SYM, ZX_P}},       // "
        {SDLK_EQUALS, true, 1, {ZX_SYM, ZX_K}},      // +
        {SDLK_EQUALS, false, 1, {ZX_SYM, ZX_L}},     // =
        {SDLK_SEMICOLON, true, 1, {ZX_SYM, ZX_Z}},   // :
        {SDLK_9, true, 1, {ZX_SYM, ZX_8}},           // (
        {SDLK_KP_PLUS, false, 1, {ZX_SYM, ZX_K}},
        {SDLK_KP_MULTIPLY, false, 1, {ZX_SYM, ZX_B}},
        {SDLK_KP_DIVIDE, false, 1, {ZX_SYM, ZX_V}},
        {SDLK_a, true, 1, {ZX_CAP, ZX_A}},
        {SDLK_9, false, 1, {ZX_9}},
        {SDLK_QUOTE, true, 0, {ZX_CAP}},            // the map has nothing at the quote's place
        {SDLK_EQUALS, true, 0, {ZX_CAP, ZX_SYM, ZX_L}},
    };
    auto send = [](SDL_Keycode key, bool down, bool shift) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = key;
        e.key.keysym.mod = shift ? KMOD_LSHIFT : KMOD_NONE;
        handleEvent(app_, e);
    };
    for (const Case& c : cases) {
        settings.typedSymbols = c.typed;
        if (c.shift)
            send(SDLK_LSHIFT, true, true);
        send(c.key, true, c.shift);
        app_->step();
        std::vector<int> pressed;
        for (int row = 0; row < 8; ++row)
            for (int bit = 0; bit < 5; ++bit)
                if (!(computer().keyboard.rows[row] & (1 << bit)))
                    pressed.push_back(row * 32 + (1 << bit));
        std::vector<int> expected = c.pressed;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(pressed, expected) << SDL_GetKeyName(c.key) << (c.shift ? " with Shift" : "") << " typed " << c.typed;
        send(c.key, false, c.shift);
        send(SDLK_LSHIFT, false, false);
        app_->keyRepeat.cancel();
    }
}

// F6 with nothing reading the tape: no step runs ahead at full speed; with
// DetectLoader the tape waits where it is, without it it plays in real time.
TEST_F(HotKeys, F6WithNoLoaderNeverRacesTheTape)
{
    const std::vector<uint8_t> block = tapBlock(0xFF, std::vector<uint8_t>(2000, 0x55));
    std::string why;
    for (const int detect : {1, 0}) {
        SCOPED_TRACE(testing::Message() << "DetectLoader " << detect);
        support::reconfigure(computer(), [&](MachineConfig& m) { m.tape.detectLoader = detect; });
        std::optional<TapeImage> tape = parseTap(block, why);
        ASSERT_TRUE(tape) << why;
        computer().tape.insert(std::move(*tape), "long.tap");
        const TapePlayer::Place start = computer().tape.player().place();
        press(KEY_F6);
        for (int i = 0; i < 20; ++i) {
            const uint64_t before = computer().frameTicksTotal;
            app_->step();
            EXPECT_EQ(computer().frameTicksTotal - before, uint64_t(settings.ticksPerFrame)) << "step " << i;
        }
        EXPECT_EQ(computer().tape.player().place() == start, detect == 1);
        EXPECT_EQ(computer().tape.playing(), detect == 0);
        computer().tape.eject();
    }
}

}  // namespace
