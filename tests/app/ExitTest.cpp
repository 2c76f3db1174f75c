// The whole program from its command line to its exit, each run in a process
// of its own: the ways out, the questions about changed disks on the way, and
// a teardown that leaves nothing to crash after Qt has gone.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <SDL.h>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

#include "app/Tovel.h"
#include "disk/DiskModel.h"
#include "machine/Computer.h"
#include "support/DialogAnswers.h"
#include "support/Scratch.h"
#include "ui/DialogHost.h"
#include "ui/OptionsDlg.h"

namespace {

using support::Answer;
using support::chooseFile;
using support::clickLater;
using support::DialogAnswers;
using support::pressButton;

void pushKey(SDL_Keycode key, Uint32 type = SDL_KEYDOWN)
{
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
}

void pushQuit()
{
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

// The ways a user or the system ends the program.
const std::pair<const char*, std::function<void()>> waysOut[] = {
    {"window closed", pushQuit},
    {"Alt+F4", [] { pushKey(SDLK_LALT), pushKey(SDLK_F4); }},
    {"SIGTERM", [] { kill(getpid(), SIGTERM); }},
    {"SIGINT", [] { kill(getpid(), SIGINT); }},
};

class ProgramExit : public ::testing::Test {
protected:
    // Each run starts the test program afresh: a fork of a process in which
    // Qt already ran would wait for Qt's threads, which a fork does not copy.
    // The fresh process works in the folder of the one that checks its files.
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        if (::testing::internal::InDeathTestChild()) {
            dir_ = getenv("TOVEL_EXIT_TEST_DIR");
        } else {
            scratch_ = std::make_unique<support::ScratchDir>();
            dir_ = scratch_->path();
            setenv("TOVEL_EXIT_TEST_DIR", dir_.c_str(), 1);
            scratch_->write("tovel.ini", "[SOUND]\nDevice=none\n[ROMS]\nBasic128=\nBasic48=\nTRDos=\nSystem=\n");
            scratch_->write("disk.trd", std::string(TrdSize, '\x5A'));
        }
        ini_ = path("tovel.ini");
        disk_ = path("disk.trd");
    }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    // The fresh process runs the checks before its own run too, so these
    // work from the folder's name alone.
    std::string read(const std::string& name) const
    {
        const std::vector<uint8_t> bytes = support::readFile(path(name));
        return std::string(bytes.begin(), bytes.end());
    }
    size_t entries() const
    {
        const std::filesystem::directory_iterator all(dir_);
        return size_t(std::distance(begin(all), end(all)));
    }

    // The program with the disk in drive A; started acts on it before its
    // loop. The process ends with 0 only when the program ended with 0,
    // exactly the dialogs answered were shown and none had to be closed.
    [[noreturn]] void runProgram(std::vector<Answer> answers, std::function<void(Tovel&)> started)
    {
        std::string a0 = "tovel", a1 = "-c", a2 = ini_, a3 = disk_;
        char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
        const size_t expected = answers.size();
        std::unique_ptr<DialogAnswers> dialogs;
        const int status = tovelMain(4, argv, [&](Tovel& app) {
            dialogs = std::make_unique<DialogAnswers>(std::move(answers));
            started(app);
        });
        const bool allAnswered = dialogs && dialogs->answered() == expected;
        dialogs.reset();
        // A dialog left for the answerer to close at last is a failure too.
        exit(status == 0 && allAnswered && !::testing::Test::HasFailure() ? 0 : 3);
    }

    // Drive A as TR-DOS leaves it after writing a sector.
    static void changeDisk(Tovel& app)
    {
        DiskModel& disks = app.computer->betaDisk.disks;
        disks.selectTrack(0, 0, 0, true);
        disks.sectorTable[0].data[0] = 0xA5;
        disks.drives[0].changed = 1;
    }

    std::unique_ptr<support::ScratchDir> scratch_;
    std::string dir_, ini_, disk_;
};

TEST_F(ProgramExit, EveryWayOutAsksAboutAChangedDiskAndSavesIt)
{
    for (const auto& [name, quit] : waysOut) {
        const std::string saved = path(std::string(name) + ".trd");
        std::vector<std::string> shown;
        EXPECT_EXIT(runProgram({pressButton(QMessageBox::Yes, &shown), chooseFile(saved)},
                               [&](Tovel& app) {
                                   changeDisk(app);
                                   quit();
                               }),
                    ::testing::ExitedWithCode(0), "")
            << name;
        const std::vector<uint8_t> written = support::readFile(saved);
        ASSERT_EQ(written.size(), TrdSize) << name;
        EXPECT_EQ(written[0], 0xA5) << name;
        EXPECT_EQ(read("disk.trd"), std::string(TrdSize, '\x5A')) << name << ": the loaded file is untouched";
    }
}

// Cancel, or a name dialog closed without a name, keeps the program running
// with the disk in place: the second way out asks about the same disk again.
TEST_F(ProgramExit, ACancelledQuestionKeepsTheProgramAndTheDisk)
{
    std::vector<std::string> shown;
    const Answer noName = [](QWidget* w) { static_cast<QDialog*>(w)->reject(); };
    const std::vector<std::vector<Answer>> changesOfMind = {
        {pressButton(QMessageBox::Cancel, &shown)},
        {pressButton(QMessageBox::Yes, &shown), noName},
    };
    for (const std::vector<Answer>& first : changesOfMind) {
        std::vector<Answer> answers = first;
        answers.push_back(pressButton(QMessageBox::No, &shown));
        EXPECT_EXIT(runProgram(answers,
                               [](Tovel& app) {
                                   changeDisk(app);
                                   pushQuit();
                                   pushQuit();
                               }),
                    ::testing::ExitedWithCode(0), "");
    }
    EXPECT_EQ(entries(), 2u) << "nothing saved beside tovel.ini and the disk";
    EXPECT_EQ(read("disk.trd"), std::string(TrdSize, '\x5A'));
}

// A signal while a dialog is up ends the program all the same: the dialogs
// give way, and the changed disk is asked about as at any way out.
TEST_F(ProgramExit, ASignalEndsTheProgramWhileADialogIsUp)
{
    for (const int sig : {SIGTERM, SIGINT}) {
        std::vector<std::string> shown;
        const Answer signalInstead = [sig](QWidget*) { kill(getpid(), sig); };
        EXPECT_EXIT(runProgram({signalInstead, pressButton(QMessageBox::No, &shown)},
                               [](Tovel& app) {
                                   changeDisk(app);
                                   pushKey(SDLK_F1);
                               }),
                    ::testing::ExitedWithCode(0), "")
            << sig;
    }
    EXPECT_EQ(read("disk.trd"), std::string(TrdSize, '\x5A')) << "No drops the change";
}

// A warning box from the options dialog leaves Qt objects that must go
// before Qt does.
TEST_F(ProgramExit, QuittingAfterTheOptionsDialogsWarningEndsCleanly)
{
    std::vector<std::string> shown;
    const Answer badCache = [](QWidget* w) {
        auto* dialog = qobject_cast<OptionsDlg*>(w);
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>(QStringLiteral("MEMCacheSize"))->setText(QStringLiteral("99999"));
        clickLater(dialog->findChild<QPushButton*>(QStringLiteral("buttonOk")));
    };
    EXPECT_EXIT(runProgram({badCache, pressButton(QMessageBox::Ok, &shown)},
                           [](Tovel&) {
                               pushKey(SDLK_F1);
                               pushKey(SDLK_ESCAPE);
                               pushQuit();
                           }),
                ::testing::ExitedWithCode(0), "");
}

}  // namespace
