// Saving and ejecting disks in the real application: the file dialog of F2
// and the eject questions, answered as a user would answer them.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <fstream>
#include <functional>

#include "ui/DialogHost.h"
#include "app/Tovel.h"
#include "disk/DiskModel.h"
#include "machine/Computer.h"
#include "app/GfxControl.h"
#include "support/AppTest.h"
#include "support/DialogAnswers.h"
#include "support/Scratch.h"

namespace {

using support::chooseFile;
using support::DialogAnswers;
using support::pressButton;

std::string patternedImage()
{
    std::string image(TrdSize, '\0');
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = char(i / 256 * 5 + i % 11);
    return image;
}

class DiskPrompts : public support::AppTest, protected support::ScratchDir {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        disks().setHostUi(app_->dialogs);
    }
    void TearDown() override
    {
        for (DiskImage& d : disks().drives)
            d.changed = 0;
        AppTest::TearDown();
    }
    DiskModel& disks() { return app_->computer->betaDisk.disks; }
};

TEST_F(DiskPrompts, F2SavesDriveAAndTheImageReloadsIdentically)
{
    const std::string image = patternedImage();
    ASSERT_EQ(app_->openFile(write("a.trd", image).c_str()), 0);
    ASSERT_EQ(app_->openFile((write("b.trd", std::string(5000, 'b')) + ":1").c_str()), 0);
    // Written by the machine since it was loaded.
    disks().selectTrack(0, 0, 0, true);
    disks().sectorTable[0].data[0] ^= 0xFF;
    disks().drives[0].changed = 1;
    std::string expected = image;
    expected[0] = char(expected[0] ^ 0xFF);

    {
        const DialogAnswers answers({chooseFile(path("saved.trd"))});
        app_->onKeyDown({KEY_F2, 0, 0});
        EXPECT_EQ(answers.answered(), 1u);
    }
    EXPECT_EQ(read("saved.trd"), expected);
    EXPECT_EQ(disks().drives[0].changed, 0u) << "saved, so no question on eject";
    EXPECT_EQ(app_->pauseState, Running);

    ASSERT_EQ(app_->openFile((path("saved.trd") + ":2").c_str()), 0);
    ASSERT_EQ(disks().saveTrd(path("again.trd").c_str(), 2), 0);
    EXPECT_EQ(read("again.trd"), expected);
}

// F2's list starts on .szx, which keeps every page and the AY; a name typed
// without an extension takes the chosen entry's.
TEST_F(DiskPrompts, F2NamesWithoutAnExtensionTakeTheChosenKindsAndSzxComesFirst)
{
    struct Case {
        const char* typed;
        const char* filter;  // chosen in the list; null: as it opens
        const char* saved;
    };
    for (const Case& c : {Case{"game", nullptr, "game.szx"}, Case{"plain", "Snapshot (*.sna *.SNA)", "plain.sna"},
                          Case{"named.z80", nullptr, "named.z80"}}) {
        QString shownFilter;
        {
            const DialogAnswers answers({[&](QWidget* w) {
                auto* dialog = qobject_cast<QFileDialog*>(w);
                ASSERT_NE(dialog, nullptr);
                shownFilter = dialog->selectedNameFilter();
                if (c.filter)
                    dialog->selectNameFilter(QString::fromUtf8(c.filter));
                chooseFile(path(c.typed))(w);
            }});
            app_->onKeyDown({KEY_F2, 0, 0});
            EXPECT_EQ(answers.answered(), 1u);
        }
        EXPECT_EQ(shownFilter.toStdString(), "zx-state snapshot (*.szx *.SZX)");
        EXPECT_TRUE(std::ifstream(path(c.saved)).good()) << c.saved;
    }
    // What a save needs to say reaches the status line too.
    app_->computer->setModel(ATM512);
    {
        const DialogAnswers answers({chooseFile(path("atm"))});
        app_->onKeyDown({KEY_F2, 0, 0});
    }
    EXPECT_EQ(app_->statusMessage,
              "Saving atm.szx : Ok! (the ATM512 model in Tovel's own chunks: other programs may refuse the file)");
    app_->computer->setModel(Pent128);

    // The full name is asked about when it exists.
    write("game.szx", "mine");
    std::vector<std::string> shown;
    {
        const DialogAnswers answers({chooseFile(path("game")), pressButton(QMessageBox::No, &shown)});
        app_->onKeyDown({KEY_F2, 0, 0});
        EXPECT_EQ(answers.answered(), 2u);
    }
    EXPECT_EQ(shown, std::vector<std::string>{"Save snapshot or image file: game.szx already exists.\nDo you want to replace it?"});
    EXPECT_EQ(read("game.szx"), "mine");
}

TEST_F(DiskPrompts, AChangedDiskIsEjectedOnlyAsTheUserAnswers)
{
    const std::string first = write("first.trd", patternedImage());
    const std::string second = write("second.trd", std::string(TrdSize, 'x'));
    ASSERT_EQ(app_->openFile(first.c_str()), 0);
    std::vector<std::string> shown;

    // Cancel: the disk stays and the new one is not loaded.
    disks().drives[0].changed = 1;
    {
        const DialogAnswers answers({pressButton(QMessageBox::Cancel, &shown)});
        EXPECT_EQ(app_->openFile(second.c_str()), 1);
    }
    EXPECT_EQ(shown, std::vector<std::string>{"Warning!: Drive A changed. Save?"});
    EXPECT_EQ(disks().imageName[0], first);
    EXPECT_EQ(disks().drives[0].changed, 1u);

    // Yes, then a name that cannot be written: the error box, and the disk stays.
    shown.clear();
    const std::string nowhere = path("missing/folder.trd");
    {
        const DialogAnswers answers({pressButton(QMessageBox::Yes, &shown), chooseFile(nowhere),
                                     pressButton(QMessageBox::Ok, &shown)});
        EXPECT_EQ(app_->openFile(second.c_str()), 1);
        EXPECT_EQ(answers.answered(), 3u);
    }
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], "Warning!: Drive A changed. Save?");
    // The dialog names the missing folder in its own way.
    EXPECT_EQ(shown[1].rfind("Error: Cannot save /", 0), 0u) << shown[1];
    EXPECT_TRUE(shown[1].ends_with("/missing/folder.trd")) << shown[1];
    EXPECT_EQ(disks().imageName[0], first);

    // Yes with a name: saved, then the new disk comes in.
    shown.clear();
    {
        const DialogAnswers answers({pressButton(QMessageBox::Yes, &shown), chooseFile(path("kept.trd"))});
        EXPECT_EQ(app_->openFile(second.c_str()), 0);
    }
    EXPECT_EQ(read("kept.trd"), patternedImage());
    EXPECT_EQ(disks().imageName[0], second);

    // No: the changes go.
    disks().drives[0].changed = 1;
    {
        const DialogAnswers answers({pressButton(QMessageBox::No, &shown)});
        EXPECT_EQ(app_->openFile(first.c_str()), 0);
    }
    EXPECT_EQ(disks().imageName[0], first);
    EXPECT_EQ(entries(), 3u) << "nothing saved";
}

}  // namespace
