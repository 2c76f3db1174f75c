// A file dropped on the window opens as F3 opens the file chosen.

#include <gtest/gtest.h>

#include <QInputDialog>
#include <SDL.h>
#include <zip.h>

#include "app/Tovel.h"
#include "disk/DiskModel.h"
#include "machine/Computer.h"
#include "support/AppTest.h"
#include "support/DialogAnswers.h"
#include "support/Scratch.h"
#include "support/ScreenText.h"
#include "ui/DialogHost.h"
#include "video/FrameBuffer.h"

namespace {

class Drop : public support::AppTest, protected support::ScratchDir {
protected:
    void drop(const std::string& path)
    {
        SDL_Event e{};
        e.type = SDL_DROPFILE;
        e.drop.file = SDL_strdup(path.c_str());
        handleEvent(app_, e);
    }
};

TEST_F(Drop, ADroppedDiskGoesIntoDriveAAndABadFileIsSaidOnTheStatusLine)
{
    EXPECT_EQ(SDL_GetEventState(SDL_DROPFILE), SDL_ENABLE) << "the window takes drops";
    drop(write("game.trd", std::string(TrdSize, '\0')));
    EXPECT_NE(app_->computer->betaDisk.disks.drives[0].buffer, nullptr);
    EXPECT_EQ(app_->computer->betaDisk.disks.imageName[0], path("game.trd"));

    app_->statusMessage.clear();
    drop(write("notes.txt", "hello"));
    EXPECT_NE(app_->statusMessage.find(".txt"), std::string::npos) << app_->statusMessage;
    app_->computer->betaDisk.disks.ejectDisk(0);
}

// The status line says what the console says, of the file by its name.
TEST_F(Drop, AFileThatIsNotLoadedSaysWhyOnTheStatusLineAndTheConsole)
{
    struct Case {
        std::string file, bytes, status;
    };
    const Case cases[] = {
        {"short.sna", std::string(10, '\0'), "Loading short.sna: Wrong file! (10 bytes; a .sna has 49179, 131103 or 147487)"},
        {"empty.trd", "", "Loading empty.trd: not a TRD image! (the file is empty)"},
        {"good.sna", std::string(49179, '\0'), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        app_->statusMessage.clear();
        const std::string at = write(c.file, c.bytes);
        ::testing::internal::CaptureStdout();
        drop(at);
        const std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(app_->statusMessage, c.status);
        const std::string line = c.status.empty() ? "Loading " + at + ": Ok!" : "Loading " + at + c.status.substr(c.status.find(':'));
        EXPECT_NE(printed.find(line + "\n"), std::string::npos) << printed;
    }
}

TEST_F(Drop, ALongStatusLineKeepsItsEndInView)
{
    const std::string line = "Loading /a/very/long/folder/name/that/goes/on/and/on/and/on/for/ever/game.tap: Ok!";
    const std::string fitted = Tovel::fitStatus(line);
    EXPECT_EQ(fitted.size(), size_t((FrameBuffer::Width - Tovel::StatusX) / 8));
    EXPECT_TRUE(fitted.starts_with("...")) << fitted;
    EXPECT_TRUE(fitted.ends_with("/game.tap: Ok!")) << fitted;
    EXPECT_EQ(Tovel::fitStatus("Saved scrshot000.bmp"), "Saved scrshot000.bmp");
}

// An archive of several files asks which one to open.
TEST_F(Drop, ADroppedArchiveOfSeveralFilesOpensTheOneChosen)
{
    const std::string a(TrdSize, 'a'), b(TrdSize, 'b');
    const std::string at = path("two.zip");
    int error = 0;
    zip_t* z = zip_open(at.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    zip_file_add(z, "a.trd", zip_source_buffer(z, a.data(), a.size(), 0), 0);
    zip_file_add(z, "b.trd", zip_source_buffer(z, b.data(), b.size(), 0), 0);
    ASSERT_EQ(zip_close(z), 0);

    support::DialogAnswers answers({[](QWidget* w) {
        auto* d = qobject_cast<QInputDialog*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->comboBoxItems(), QStringList({"a.trd", "b.trd"}));
        d->setTextValue("b.trd");
        d->accept();
    }});
    drop(at);
    EXPECT_EQ(answers.answered(), 1u);
    EXPECT_EQ(app_->computer->betaDisk.disks.imageName[0], path("b.trd"));
    app_->computer->betaDisk.disks.ejectDisk(0);
}

// A disk without a boot but with several BASIC programs asks which to run,
// as an archive asks which file to open; Cancel leaves TR-DOS at its prompt.
TEST_F(Drop, ADroppedDiskOfSeveralProgramsRunsTheOneChosen)
{
    const std::string data = testDataDir();
    if (data.empty())
        GTEST_SKIP() << "no test data folder (set TOVEL_TESTDATA)";
    settings.romTrDos = data + "/roms/trdos.rom";
    settings.autoBoot = 1;
    app_->setMachine(new Computer(*app_->gfx, machineConfigFrom(settings), discardSound()));
    app_->computer->betaDisk.disks.setHostUi(app_->dialogs);
    // Two catalogue entries: BASIC programs "one" and "two".
    std::string trd(TrdSize, '\0');
    trd.replace(0, 9, "one     B");
    trd.replace(16, 9, "two     B");
    const std::string disk = write("two.trd", trd);

    struct Case {
        bool accept;
        const char* status;
    };
    for (const Case c : {Case{true, "No boot on the disk: running \"two\" with RUN \"two\""}, Case{false, ""}}) {
        support::DialogAnswers answers({[&](QWidget* w) {
            auto* d = qobject_cast<QInputDialog*>(w);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->comboBoxItems(), QStringList({"one", "two"}));
            d->setTextValue("two");
            c.accept ? d->accept() : d->reject();
        }});
        app_->statusMessage.clear();
        drop(disk);
        EXPECT_EQ(answers.answered(), 1u);
        EXPECT_EQ(app_->statusMessage, c.status);
    }
    app_->computer->betaDisk.disks.setHostUi(nullptr);
    app_->computer->betaDisk.disks.ejectDisk(0);
}

}  // namespace
