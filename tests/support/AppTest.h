#pragma once
// The real application object for tests: SDL and Qt headless, a fresh
// machine without ROMs for every test.

#include <gtest/gtest.h>

#include <QApplication>

#include "app/Tovel.h"
#include "config/Settings.h"
#include "machine/Computer.h"
#include "app/GfxControl.h"
#include "support/Scratch.h"
#include "support/TestMachine.h"

namespace support {

// The one Qt application object a test program may have, made on first use
// (the application's dialogs need one). It is never destroyed, as in the
// program, which ends through exit(): the input devices Qt makes for the
// first simulated click or key would otherwise be taken down at exit after
// the list they leave.
inline QApplication& qtApplication()
{
    static int argc = 1;
    static char name[] = "tovel_app_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// One application object for a test suite, and a new machine for each test.
class AppTest : public ::testing::Test {
    const support::SettingsGuard settingsGuard_;  // first made, last gone

protected:
    static void SetUpTestSuite()
    {
        qtApplication();
        app_ = new Tovel;
    }
    static void TearDownTestSuite()
    {
        delete app_;
        app_ = nullptr;
    }
    void SetUp() override
    {
        useTestSettings();
        app_->setMachine(new Computer(*app_->gfx, machineConfigFrom(settings), discardSound()));
        app_->pauseState = Running;
    }

    // The window's pixel at frame-buffer position (x, y).
    static uint32_t shown(int x, int y)
    {
        SDL_Surface* s = SDL_GetWindowSurface(app_->gfx->window());
        const auto* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
        return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
    }

    inline static Tovel* app_ = nullptr;
};

}  // namespace support
