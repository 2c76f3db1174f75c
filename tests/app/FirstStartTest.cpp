// Started as a new user starts it: from an empty folder, with a home that
// holds no settings yet. Each run is a process of its own, as the program is.

#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "app/GfxControl.h"
#include "app/RomNotice.h"
#include "app/Tovel.h"
#include "config/UserFolder.h"
#include "machine/Computer.h"
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "support/DialogAnswers.h"
#include "support/Scratch.h"
#include "support/ScreenText.h"
#include "ui/OptionsDlg.h"

namespace {

class FirstStart : public ::testing::Test {
protected:
    // The fresh process finds the folders of the one that checks them.
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        if (::testing::internal::InDeathTestChild()) {
            dir_ = getenv("TOVEL_FIRST_START_DIR");
        } else {
            scratch_ = std::make_unique<support::ScratchDir>();
            dir_ = scratch_->path();
            setenv("TOVEL_FIRST_START_DIR", dir_.c_str(), 1);
            std::filesystem::create_directories(path("work"));
            std::filesystem::create_directories(path("home"));
            scratch_->write("48.rom", std::string(16384, '\xF3'));
            scratch_->write("disk.trd", std::string(655360, '\0'));
            scratch_->write("no-trdos.ini", "[ROMS]\nBasic128=" + path("48.rom") + "\nBasic48=" + path("48.rom") +
                                                "\nTRDos=\n[SOUND]\nDevice=none\n");
            scratch_->write("no-roms.ini", "[ROMS]\nBasic128=/nonexistent/128.rom\nBasic48=/nonexistent/48.rom\n"
                                           "[SOUND]\nDevice=none\n");
        }
    }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    // tovel with args in the empty folder and home; after a few steps check
    // looks at the window. The process ends with 0 only when it passed and
    // the program ended well.
    [[noreturn]] void runProgram(std::vector<std::string> args, const std::function<bool(Tovel&)>& check)
    {
        if (chdir(path("work").c_str()) != 0)
            exit(4);
        setenv("HOME", path("home").c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        args.insert(args.begin(), "tovel");
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        bool passed = false;
        const int status = tovelMain(int(args.size()), argv.data(), [&](Tovel& app) {
            for (int i = 0; i < 3; ++i)
                app.step();
            passed = check(app);
            SDL_Event e{};
            e.type = SDL_QUIT;
            SDL_PushEvent(&e);
        });
        exit(status == 0 && passed ? 0 : 3);
    }

    std::unique_ptr<support::ScratchDir> scratch_;
    std::string dir_;
};

// What the window shows at frame-buffer position (x, y).
uint32_t shown(Tovel& app, int x, int y)
{
    SDL_Surface* s = SDL_GetWindowSurface(app.gfx->window());
    const auto* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
}

// The box of the notice is in the window, with its lines readable.
bool showsNotice(Tovel& app, const char* expected)
{
    if (app.notice.empty()) {
        fprintf(stderr, "no notice\n");
        return false;
    }
    const NoticeLayout box = noticeLayout(app.notice);
    const std::string first = fontText(*app.gfx, box.textX, box.textY, int(app.notice[0].size()));
    if (first != app.notice[0] || first.find(expected) == std::string::npos) {
        fprintf(stderr, "the window reads '%s'\n", first.c_str());
        return false;
    }
    if (shown(app, box.x + 1, box.y + 1) != NoticeBackground) {
        fprintf(stderr, "the window shows %06x, not the box\n", shown(app, box.x + 1, box.y + 1));
        return false;
    }
    return true;
}

// The user's own settings file is made on the first start, from the
// built-in copy of the defaults when no installed copy is beside the program.
TEST_F(FirstStart, MakesTheUsersSettingsFile)
{
    EXPECT_EXIT(runProgram({}, [](Tovel& app) {
                    // With the free ROM installed the machine starts; without it the window says so.
                    const bool freeRom = std::filesystem::exists(std::string(FreeRomFolder) + "opense.rom");
                    // Without a sound device the status line says once that it runs silent.
                    const bool silent = app.computer->soundManager.soundOutput().silent();
                    const bool said = app.statusMessage == "No sound device could be opened: Tovel runs silent";
                    if (silent != said)
                        fprintf(stderr, "silent %d, the status line says '%s'\n", silent, app.statusMessage.c_str());
                    return silent == said && (freeRom ? app.notice.empty() : showsNotice(app, "ROM"));
                }),
                ::testing::ExitedWithCode(0), "");
    const std::string made = path("home/.config/tovel/tovel.ini");
    ASSERT_TRUE(std::filesystem::exists(made));
    const std::vector<uint8_t> bytes = support::readFile(made);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), builtInSettingsText);
    EXPECT_EQ(std::filesystem::directory_iterator(path("work")), std::filesystem::directory_iterator())
        << "nothing written in the folder it started in";
}

// No black window: a ROM that cannot be loaded is named over the picture,
// with the way to mend it.
TEST_F(FirstStart, AMissingRomIsSaidOverThePicture)
{
    EXPECT_EXIT(runProgram({"-c", path("no-roms.ini")},
                           [](Tovel& app) {
                               bool ok = showsNotice(app, "cannot start without its ROM");
                               // Silence asked for is not news.
                               ok = ok && app.statusMessage.empty();
                               const std::string all = [&] {
                                   std::string t;
                                   for (const std::string& l : app.notice)
                                       t += l + "\n";
                                   return t;
                               }();
                               for (const char* part : {"/nonexistent/48.rom", "No such file or directory", "F1",
                                                        "ROMs tab", ".config/tovel/tovel.ini"})
                                   if (all.find(part) == std::string::npos) {
                                       fprintf(stderr, "the notice does not say '%s':\n%s", part, all.c_str());
                                       ok = false;
                                   }
                               return ok;
                           }),
                ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(std::filesystem::exists(path("home/.config/tovel/tovel.ini")));
}

// A disk opened with no TR-DOS ROM to boot it: said over the picture too.
TEST_F(FirstStart, ADiskWithoutATrDosRomIsSaidOverThePicture)
{
    EXPECT_EXIT(runProgram({"-c", path("no-trdos.ini"), path("disk.trd")},
                           [](Tovel& app) {
                               return showsNotice(app, "No TR-DOS ROM to boot from") &&
                                      app.notice.at(1).find("[ROMS] TRDos names no file") != std::string::npos;
                           }),
                ::testing::ExitedWithCode(0), "");
}

// F1's ROMs tab mends it: OK loads the images and the box goes; Save keeps
// them in the user's own file, which the dialog names.
TEST_F(FirstStart, TheRomsTabMendsAMissingRom)
{
    const std::string rom = path("48.rom");
    EXPECT_EXIT(runProgram({"-c", path("no-roms.ini")},
                           [&](Tovel& app) {
                               std::string named;
                               const support::Answer setRoms = [&](QWidget* w) {
                                   auto* dialog = qobject_cast<OptionsDlg*>(w);
                                   named = dialog->settingsFileLabel->text().toStdString();
                                   dialog->romTab->ROMFile[0]->setText(QString::fromStdString(rom));
                                   dialog->romTab->ROMFile[1]->setText(QString::fromStdString(rom));
                                   support::clickLater(dialog->buttonOk);
                               };
                               const support::Answer save = [](QWidget* w) {
                                   auto* dialog = qobject_cast<OptionsDlg*>(w);
                                   dialog->buttonSave->click();
                                   support::clickLater(dialog->buttonCancel);
                               };
                               // The dialog is the same both times: an answerer each.
                               auto answers = std::make_unique<support::DialogAnswers>(std::vector<support::Answer>{setRoms});
                               app.onKeyDown(KeySym{KEY_F1, 0, 0});
                               bool answered = answers->answered() == 1;
                               const bool mended = app.notice.empty() && app.computer->memory.romPage(1)[0] == 0xF3;
                               answers = std::make_unique<support::DialogAnswers>(std::vector<support::Answer>{save});
                               app.onKeyDown(KeySym{KEY_F1, 0, 0});
                               answered = answered && answers->answered() == 1;
                               const std::string own = std::string(getenv("HOME")) + "/.config/tovel/tovel.ini";
                               const std::vector<uint8_t> bytes = support::readFile(own);
                               const std::string text(bytes.begin(), bytes.end());
                               const bool saved = text.find("Basic48 =" + rom) != std::string::npos;
                               if (!mended || !saved || named != "Settings file: " + own)
                                   fprintf(stderr, "mended %d, saved %d, the dialog names '%s'\n", mended, saved,
                                           named.c_str());
                               return mended && saved && named == "Settings file: " + own && answered;
                           }),
                ::testing::ExitedWithCode(0), "");
}

}  // namespace
