// The options dialog of the real application, opened and answered as a user
// would: keys and clicks on its controls, found by their object names.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sys/stat.h>

#include "ui/DialogHost.h"
#include "app/Tovel.h"
#include "config/Settings.h"
#include "disk/DiskModel.h"
#include "machine/Computer.h"
#include "support/AppTest.h"
#include "app/GfxControl.h"
#include "support/DialogAnswers.h"
#include "support/Scratch.h"
#include "config/SettingsSchema.h"
#include "ui/OptionsDlg.h"

namespace {

using support::Answer;
using support::clickLater;
using support::DialogAnswers;
using support::pressButton;

class OptionsDialog : public support::AppTest, protected support::ScratchDir {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        disks().setHostUi(app_->dialogs);
        dialog().setMachine(app_->computer);
    }
    void TearDown() override
    {
        for (DiskImage& d : disks().drives)
            d.changed = 0;
        AppTest::TearDown();
    }

    static OptionsDlg& dialog() { return *app_->dialogs->options; }
    DiskModel& disks() { return app_->computer->betaDisk.disks; }

    template <class W>
    static W* control(const char* name)
    {
        W* w = dialog().findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        // A user sees a control's tab before touching it.
        auto* tabs = dialog().findChild<QTabWidget*>(QStringLiteral("tabWidget"));
        for (int i = 0; w && tabs && i < tabs->count(); ++i)
            if (tabs->widget(i)->isAncestorOf(w))
                tabs->setCurrentIndex(i);
        return w;
    }

    // Works on the open dialog, then presses one of its buttons.
    static Answer inDialog(std::function<void()> work, const char* close)
    {
        return [=](QWidget* w) {
            ASSERT_EQ(w, &dialog());
            work();
            clickLater(control<QPushButton>(close));
        };
    }

    // Opens the dialog, works on it, then closes it with OK or Cancel.
    static int run(std::function<void()> work, const char* close = "buttonOk")
    {
        const DialogAnswers answers({inDialog(std::move(work), close)});
        return dialog().exec();
    }
};

// The colour a button is painted in: the most common one in its picture.
uint32_t paintedColour(QWidget* w)
{
    const QImage image = w->grab().toImage();
    if (image.isNull() || image.width() < 8)
        return 0xFFFFFFFFu;  // not laid out: nothing a user could see
    std::map<uint32_t, int> count;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++count[image.pixel(x, y) & 0xFFFFFF];
    return std::max_element(count.begin(), count.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
}

TEST_F(OptionsDialog, AChangedPaletteEntryShowsOnItsButtonAndOkStoresTheSameColours)
{
    settings.palette[5] = 0x123456;
    settings.palette[12] = 0xfedcba;
    const Palette expected = settings.palette;
    uint32_t shown5 = 0, shown12 = 0, shown0 = 0;
    EXPECT_EQ(run([&] {
                  shown5 = paintedColour(control<QPushButton>("VIDColor5"));
                  shown12 = paintedColour(control<QPushButton>("VIDColor12"));
                  shown0 = paintedColour(control<QPushButton>("VIDColor0"));
              }),
              QDialog::Accepted);
    EXPECT_EQ(shown5, 0x123456u);
    EXPECT_EQ(shown12, 0xfedcbau);
    EXPECT_EQ(shown0, 0x000000u);
    EXPECT_EQ(settings.palette, expected);
    // The picture takes the new colour at once.
    app_->computer->ula.writePort(0xFE, 5);
    app_->computer->runStepFrames(nullptr);
    EXPECT_EQ(app_->gfx->pixel(0, 0), 0x123456u);
}

TEST_F(OptionsDialog, EveryControlShowsItsSettingAndOkStoresItBack)
{
    // No value a default, so a control tied to the wrong setting shows.
    Settings& s = settings;
    s.writeProtect = {1, 1, 1, 1};
    s.traps = 0;
    s.autoBoot = 0;
    s.noDelay = 0;
    s.interleave = 2;
    s.soundDevice = "ALSA";
    s.soundFrequency = 22050;
    s.ayIsYm = 1;
    s.ay35MHz = 1;
    s.turboSound = 1;
    s.soundVolume = 150;
    s.bandLimited = 0;
    s.ayVolume = {1, 2, 3, 4, 5, 6};
    s.soundriveVolume = 7;
    s.covoxDDVolume = 8;
    s.covoxFBVolume = 9;
    s.beeperVolume = 11;
    s.fullScreen = 1;
    s.skipFrames = 512;
    s.videoScale = 3;
    s.screenshotFormat = 1;
    for (size_t n = 0; n < 16; ++n)
        s.palette[n] = uint32_t(0x010203 * (n + 1));
    s.asyncBlit = 1;
    s.doubleBuffer = 0;
    s.hwSurface = 0;
    s.memoryModel = Profi1024;
    s.cacheSize = 4096;
    s.ticksPerFrame = 69888;
    s.ticksPerLine = 228;
    s.ticksBeforePaper = 14335;
    s.evenM1 = 1;
    s.realClock = 1;
    s.extCommands = 0;
    s.exactZ80 = 1;
    s.gamepad = 0;
    s.resetTo = ResetCache;
    s.earBit = 2;
    s.tapeTraps = 0;
    s.tapeFastForward = 0;
    s.tapeAutoStart = 0;
    s.tapeSound = 0;
    s.tapeDetectLoader = 0;
    s.romBasic128 = "roms/one.rom";
    s.romBasic48 = "roms/two.rom:1";
    s.romTrDos = "three.rom";
    s.romSystem = "four.rom";
    // Every value a control shows differs from its default.
    Settings defaults = Settings::defaults();
    for (const options::Tab* tab : dialog().tabs())
        for (const options::Binding& b : tab->bindings.all()) {
            const schema::Field mine = b.row->field(s);
            const schema::Field theirs = b.row->field(defaults);
            if (mine.text) {
                EXPECT_NE(*mine.text, *theirs.text) << b.row->key;
            } else if (mine.colours) {
                EXPECT_NE((*mine.colours)[size_t(b.part)], (*theirs.colours)[size_t(b.part)]) << b.row->key;
            } else if (b.shows != options::Shows::Choice) {
                EXPECT_NE(*mine.ints[size_t(b.part)], *theirs.ints[size_t(b.part)]) << b.row->key << " " << b.part;
            }
        }
    const Settings before = s;

    std::map<std::string, std::string> shown;
    run([&] {
        shown["SNDDevice"] = control<QLineEdit>("SNDDevice")->text().toStdString();
        shown["SNDFrequency"] = control<QLineEdit>("SNDFrequency")->text().toStdString();
        shown["ULATicksBeforePaper"] = control<QLineEdit>("ULATicksBeforePaper")->text().toStdString();
        shown["VolBR"] = control<QLabel>("VolBR")->text().toStdString();
        shown["VolBeepr"] = control<QLabel>("VolBeepr")->text().toStdString();
        shown["MEMMemType"] = control<QComboBox>("MEMMemType")->currentText().toStdString();
        shown["SYSResetTo"] = control<QComboBox>("SYSResetTo")->currentText().toStdString();
        shown["INPUTEarBit"] = control<QComboBox>("INPUTEarBit")->currentText().toStdString();
        shown["BETAInterleave"] = control<QComboBox>("BETAInterleave")->currentText().toStdString();
        shown["SNDYM"] = control<QRadioButton>("SNDYM")->isChecked() ? "on" : "off";
        shown["BETAWriteProtect2"] = control<QCheckBox>("BETAWriteProtect2")->isChecked() ? "on" : "off";
        shown["BETANoDelay"] = control<QCheckBox>("BETANoDelay")->isChecked() ? "on" : "off";
    });
    const std::map<std::string, std::string> expected = {
        {"SNDDevice", "ALSA"},        {"SNDFrequency", "22050"},         {"ULATicksBeforePaper", "14335"},
        {"VolBR", "4"},               {"VolBeepr", "11"},                {"MEMMemType", "Profi 1024k"},
        {"SYSResetTo", "Cache"},      {"BETAInterleave", "1-12-7-2...11-6"}, {"SNDYM", "on"},
        {"BETAWriteProtect2", "on"},  {"BETANoDelay", "on"},  // NoDelay=0 is the setting without delays
        {"INPUTEarBit", "Issue 2"},
    };
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(s, before);
}

TEST_F(OptionsDialog, EachControlChangesItsOwnSetting)
{
    struct Case {
        const char* name;
        std::function<void()> change;
        std::function<void(Settings&)> expect;
    };
    auto type = [](const char* name, const char* text) {
        return [=] {
            QLineEdit* e = control<QLineEdit>(name);
            e->selectAll();
            QTest::keyClicks(e, QString::fromLatin1(text));
        };
    };
    auto click = [](const char* name) { return [=] { QTest::keyClick(control<QAbstractButton>(name), Qt::Key_Space); }; };
    auto key = [](const char* name, Qt::Key k) { return [=] { QTest::keyClick(control<QWidget>(name), k); }; };
    const Case cases[] = {
        {"BETAWriteProtect3", click("BETAWriteProtect3"), [](Settings& s) { s.writeProtect[3] = 1; }},
        {"BETATraps", click("BETATraps"), [](Settings& s) { s.traps = 0; }},
        {"BETANoDelay", click("BETANoDelay"), [](Settings& s) { s.noDelay = 0; }},
        {"BETAInterleave", key("BETAInterleave", Qt::Key_Down), [](Settings& s) { s.interleave = 1; }},
        {"SNDDevice", type("SNDDevice", "none"), [](Settings& s) { s.soundDevice = "none"; }},
        {"SNDFrequency", type("SNDFrequency", "48000"), [](Settings& s) { s.soundFrequency = 48000; }},
        {"SNDYM", click("SNDYM"), [](Settings& s) { s.ayIsYm = 1; }},
        {"SNDAY35", click("SNDAY35"), [](Settings& s) { s.ay35MHz = 1; }},
        {"SNDTurboSound", click("SNDTurboSound"), [](Settings& s) { s.turboSound = 1; }},
        {"SNDBandLimited", click("SNDBandLimited"), [](Settings& s) { s.bandLimited = 0; }},
        {"SNDVolume", key("SNDVolume", Qt::Key_End), [](Settings& s) { s.soundVolume = 400; }},
        {"SNDVolCR", key("SNDVolCR", Qt::Key_Left), [](Settings& s) { s.ayVolume[5] = 89; }},
        {"SNDVolCovFB", key("SNDVolCovFB", Qt::Key_Home), [](Settings& s) { s.covoxFBVolume = 0; }},
        {"VIDFullScreen", click("VIDFullScreen"), [](Settings& s) { s.fullScreen = 1; }},
        {"VIDSkipFrames", key("VIDSkipFrames", Qt::Key_Up), [](Settings& s) { s.skipFrames = 33; }},
        {"VIDDoubleBuf", click("VIDDoubleBuf"), [](Settings& s) { s.doubleBuffer = 0; }},
        {"VIDHWSurface", click("VIDHWSurface"), [](Settings& s) { s.hwSurface = 0; }},
        {"MEMMemType", key("MEMMemType", Qt::Key_End), [](Settings& s) { s.memoryModel = Scorp1024; }},
        {"MEMCacheSize", type("MEMCacheSize", "0"), [](Settings& s) { s.cacheSize = 0; }},
        {"ULATicksPerFrame", type("ULATicksPerFrame", "69888"), [](Settings& s) { s.ticksPerFrame = 69888; }},
        {"ULATicksPerLine", type("ULATicksPerLine", "228"), [](Settings& s) { s.ticksPerLine = 228; }},
        {"ULATicksBeforePaper", type("ULATicksBeforePaper", "0"), [](Settings& s) { s.ticksBeforePaper = 0; }},
        {"ULAEvenM1", click("ULAEvenM1"), [](Settings& s) { s.evenM1 = 1; }},
        {"ULARealClock", click("ULARealClock"), [](Settings& s) { s.realClock = 1; }},
        {"INPUTGamepad", click("INPUTGamepad"), [](Settings& s) { s.gamepad = 0; }},
        {"BETAAutoBoot", click("BETAAutoBoot"), [](Settings& s) { s.autoBoot = 1; }},
        {"TAPETraps", click("TAPETraps"), [](Settings& s) { s.tapeTraps = 0; }},
        {"TAPEFastForward", click("TAPEFastForward"), [](Settings& s) { s.tapeFastForward = 0; }},
        {"TAPEAutoStart", click("TAPEAutoStart"), [](Settings& s) { s.tapeAutoStart = 1; }},
        {"TAPESound", click("TAPESound"), [](Settings& s) { s.tapeSound = 0; }},
        {"TAPEDetectLoader", click("TAPEDetectLoader"), [](Settings& s) { s.tapeDetectLoader = 0; }},
        {"ROMFile2", type("ROMFile2", " my.rom "), [](Settings& s) { s.romTrDos = "my.rom"; }},
        {"SYSExtCommands", click("SYSExtCommands"), [](Settings& s) { s.extCommands = 0; }},
        {"SYSExactZ80", click("SYSExactZ80"), [](Settings& s) { s.exactZ80 = 1; }},
        {"SYSResetTo", key("SYSResetTo", Qt::Key_End), [](Settings& s) { s.resetTo = ResetCache; }},
        {"INPUTEarBit", key("INPUTEarBit", Qt::Key_End), [](Settings& s) { s.earBit = 3; }},
        {"INPUTEarBit", key("INPUTEarBit", Qt::Key_Down), [](Settings& s) { s.earBit = 2; }},
    };
    for (const Case& c : cases) {
        useTestSettings();
        Settings expected = settings;
        c.expect(expected);
        run(c.change);
        EXPECT_EQ(settings, expected) << c.name;
    }
    // SDL 2 has no asynchronous blitting: the box says so and cannot be ticked.
    EXPECT_FALSE(control<QCheckBox>("VIDAsyncBlit")->isEnabled());
}

TEST_F(OptionsDialog, CancelStoresNothing)
{
    const Settings before = settings;
    EXPECT_EQ(run(
                  [] {
                      QTest::mouseClick(control<QCheckBox>("BETATraps"), Qt::LeftButton);
                      QTest::keyClick(control<QSlider>("SNDVolAL"), Qt::Key_End);
                      control<QLineEdit>("ULATicksPerFrame")->setText("1000");
                  },
                  "buttonCancel"),
              QDialog::Rejected);
    EXPECT_EQ(settings, before);
}

// A value that cannot work never reaches the machine, and the user is told
// which one fell back.
TEST_F(OptionsDialog, ValuesThatCannotWorkFallBackAndTheUserIsTold)
{
    std::vector<std::string> shown;
    {
        const DialogAnswers answers({
            inDialog(
                [] {
                    control<QLineEdit>("ULATicksPerLine")->clear();
                    control<QLineEdit>("MEMCacheSize")->setText("99999");
                    control<QLineEdit>("ULATicksBeforePaper")->setText("20000");
                },
                "buttonOk"),
            pressButton(QMessageBox::Ok, &shown),
        });
        EXPECT_EQ(dialog().exec(), QDialog::Accepted);
        EXPECT_EQ(answers.answered(), 2u);
    }
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("ULA/TicksPerLine = 0"), std::string::npos) << shown[0];
    EXPECT_NE(shown[0].find("MEMORY/Cache = 99999"), std::string::npos) << shown[0];
    EXPECT_EQ(shown[0].find("TicksBeforePaper"), std::string::npos) << shown[0];
    EXPECT_EQ(settings.ticksPerLine, 224);
    EXPECT_EQ(settings.cacheSize, 8192);
    EXPECT_EQ(settings.ticksBeforePaper, 20000) << "a value that works is kept";
    // The raster takes the good values: line 24 starts where they put it.
    EXPECT_EQ(app_->computer->ula.lineStartTick(24), 20000 - 29);
    EXPECT_EQ(app_->computer->ula.lineStartTick(25), 20000 - 29 + 224);

    // Values that all work pass without a word.
    shown.clear();
    run([] { control<QLineEdit>("ULATicksPerLine")->setText("228"); });
    EXPECT_EQ(settings.ticksPerLine, 228);
}

// Each slider and spin box spans its setting's range in the settings table,
// and every one is bound to a setting.
TEST_F(OptionsDialog, EveryRangedControlSpansItsSettingsRange)
{
    std::set<const QWidget*> ranged;
    for (const options::Tab* tab : dialog().tabs())
        for (const options::Binding& b : tab->bindings.all())
            if (const auto range = b.range()) {
                ranged.insert(b.widget);
                EXPECT_EQ(b.row->check, schema::Check::Range) << b.row->key;
                EXPECT_EQ(*range, std::pair(b.row->low, b.row->high)) << b.widget->objectName().toStdString();
            }
    std::vector<QWidget*> controls;
    for (QWidget* w : dialog().findChildren<QSlider*>())
        controls.push_back(w);
    for (QWidget* w : dialog().findChildren<QSpinBox*>())
        controls.push_back(w);
    EXPECT_EQ(controls.size(), 13u);
    for (const QWidget* w : controls)
        EXPECT_EQ(ranged.count(w), 1u) << w->objectName().toStdString();

    // The highest SkipFrames the file holds is shown and kept.
    settings.skipFrames = 999;
    int shown = -1;
    run([&] { shown = control<QSpinBox>("VIDSkipFrames")->value(); });
    EXPECT_EQ(shown, 999);
    EXPECT_EQ(settings.skipFrames, 999);
}

TEST_F(OptionsDialog, VolumePresetsSetTheSixChannelsAndAHandMoveMakesThemUserDefined)
{
    const int presets[5][6] = {
        {90, 10, 50, 50, 10, 90}, {90, 10, 10, 90, 50, 50},       {50, 50, 90, 10, 10, 90},
        {10, 90, 90, 10, 50, 50}, {100, 100, 100, 100, 100, 100},
    };
    const char* const sliders[6] = {"SNDVolAL", "SNDVolAR", "SNDVolBL", "SNDVolBR", "SNDVolCL", "SNDVolCR"};
    const char* const labels[6] = {"VolAL", "VolAR", "VolBL", "VolBR", "VolCL", "VolCR"};
    run([&] {
        QComboBox* list = control<QComboBox>("SNDVol");
        for (int p = 1; p <= 5; ++p) {
            // The entry above, then one down: picked with the keyboard.
            list->setCurrentIndex(p - 1);
            QTest::keyClick(list, Qt::Key_Down);
            for (int i = 0; i < 6; ++i) {
                EXPECT_EQ(control<QSlider>(sliders[i])->value(), presets[p - 1][i]) << p << " " << sliders[i];
                EXPECT_EQ(control<QLabel>(labels[i])->text().toInt(), presets[p - 1][i]) << p << " " << labels[i];
            }
        }
        EXPECT_EQ(list->currentText(), "Mono") << "the sliders stand where Mono puts them";

        QTest::keyClick(control<QSlider>("SNDVolBR"), Qt::Key_Left);
        EXPECT_EQ(control<QLabel>("VolBR")->text(), "99");
        EXPECT_EQ(list->currentText(), "User defined");
    });
    EXPECT_EQ(settings.ayVolume, (std::array<int, 6>{100, 100, 100, 99, 100, 100}));

    // Levels from the file that equal a preset show its name.
    settings.ayVolume = {10, 90, 90, 10, 50, 50};
    run([] { EXPECT_EQ(control<QComboBox>("SNDVol")->currentText(), "BCA"); });
}

TEST_F(OptionsDialog, PaletteListShowsUserDefinedAndTheNamedPalettes)
{
    settings.paletteNames = {"Pulsar", "Warm", "Grey"};
    settings.namedPalettes[2].fill(0x808080);
    settings.namedPalettes[2][15] = 0xc0c0c0;
    QStringList shown;
    run([&] {
        QComboBox* list = control<QComboBox>("VIDPalettes");
        for (int i = 0; i < list->count(); ++i)
            shown << list->itemText(i);
        // Picking a named palette puts its colours on the buttons.
        QTest::keyClick(list, Qt::Key_End);
    });
    EXPECT_EQ(shown, QStringList({"User defined", "Pulsar", "Warm", "Grey"}));
    EXPECT_EQ(settings.palette, settings.namedPalettes[2]);
}

TEST_F(OptionsDialog, AChosenColourGoesOnItsButtonAndACancelledChooserChangesNothing)
{
    settings.paletteNames = {"Warm"};
    const Answer pick = [](QWidget* w) {
        auto* chooser = qobject_cast<QColorDialog*>(w);
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(chooser->objectName(), "Select color");
        EXPECT_EQ(chooser->currentColor().rgb() & 0xFFFFFF, 0x808000u) << "starts at the button's colour";
        chooser->setCurrentColor(QColor(0x20, 0x40, 0x60));
        chooser->accept();
    };
    const Answer cancel = [](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); };
    {
        const DialogAnswers answers({
            inDialog([] { control<QComboBox>("VIDPalettes")->setCurrentIndex(1); }, "VIDColor6"),
            pick,
            inDialog([] {}, "VIDColor7"),
            cancel,
            inDialog([] { EXPECT_EQ(control<QComboBox>("VIDPalettes")->currentIndex(), 0); }, "buttonOk"),
        });
        dialog().exec();
        EXPECT_EQ(answers.answered(), 5u);
    }
    Palette expected = defaultPalette;
    expected[6] = 0x204060;
    EXPECT_EQ(settings.palette, expected);
}

TEST_F(OptionsDialog, EjectingDriveBThenCancelLeavesItEmpty)
{
    ASSERT_EQ(app_->openFile((write("b.trd", std::string(TrdSize, 'b')) + ":1").c_str()), 0);
    ASSERT_EQ(app_->openFile((write("a.trd", std::string(TrdSize, 'a')) + ":0").c_str()), 0);
    QString before, after;
    run(
        [&] {
            before = control<QPushButton>("BETAImages1")->text();
            QTest::mouseClick(control<QPushButton>("Eject1"), Qt::LeftButton);
            after = control<QPushButton>("BETAImages1")->text();
        },
        "buttonCancel");
    EXPECT_TRUE(before.endsWith("b.trd")) << before.toStdString();
    EXPECT_EQ(after, "");
    EXPECT_EQ(disks().drives[1].buffer, nullptr);
    EXPECT_EQ(disks().imageName[1], "");
    EXPECT_EQ(disks().imageName[0], path("a.trd")) << "drive A keeps its disk";
}

// The first sector of track 0 on a drive: an SCL archive unpacks into a
// catalogue that starts with its first file's name, while the same bytes
// loaded as a TRD image start with the archive's signature.
std::string firstSector(DiskModel& disks, int drive)
{
    disks.selectTrack(drive, 0, 0, true);
    for (int i = 0; i < disks.currentTrack.sectorCount; ++i)
        if (disks.sectorTable[size_t(i)].id[2] == 1 && disks.sectorTable[size_t(i)].data)
            return std::string(reinterpret_cast<const char*>(disks.sectorTable[size_t(i)].data), 8);
    return {};
}

TEST_F(OptionsDialog, AnImageLoadsByItsNameOrElseByTheListItWasPickedFrom)
{
    // One file of one sector, then the four checksum bytes nobody reads.
    std::string scl = std::string("SINCLAIR\x01") + "PICTURE C" + std::string("\0\x80\0\x01\x01", 5);
    scl += std::string(256, 'p') + std::string(4, '\0');
    ASSERT_EQ(scl.size(), 9u + 14 + 256 + 4);
    struct Case {
        const char* name;
        const char* list;
        int drive;
        const char* firstBytes;
    };
    const Case cases[] = {
        {"game.scl", "BetaDisk images (*.trd *.TRD)", 0, "PICTURE "},
        {"GAME.SCL", "BetaDisk images (*.trd *.TRD)", 1, "PICTURE "},
        {"game.img", "SCL files (*.scl *.SCL)", 2, "PICTURE "},
        {"game.img", "BetaDisk images (*.trd *.TRD)", 3, "SINCLAIR"},
        {"game.trd", "SCL files (*.scl *.SCL)", 3, "SINCLAIR"},
    };
    for (const Case& c : cases) {
        const std::string file = write(c.name, scl);
        const char* const button[4] = {"BETAImages0", "BETAImages1", "BETAImages2", "BETAImages3"};
        QString shownName;
        QStringList lists;
        const DialogAnswers answers({
            inDialog([] {}, button[c.drive]),
            [&](QWidget* w) {
                auto* chooser = qobject_cast<QFileDialog*>(w);
                ASSERT_NE(chooser, nullptr);
                lists = chooser->nameFilters();
                chooser->selectNameFilter(QString::fromLatin1(c.list));
                support::chooseFile(file)(w);
            },
            inDialog([&] { shownName = control<QPushButton>(button[c.drive])->text(); }, "buttonCancel"),
        });
        dialog().exec();
        EXPECT_EQ(answers.answered(), 3u) << c.name;
        EXPECT_EQ(lists, QStringList({"BetaDisk images (*.trd *.TRD)", "SCL files (*.scl *.SCL)", "Hobeta files (*.$?)"}));
        EXPECT_EQ(disks().imageName[size_t(c.drive)], file) << c.name;
        EXPECT_EQ(shownName.toStdString(), file) << c.name;
        EXPECT_EQ(firstSector(disks(), c.drive), c.firstBytes) << c.name << " from " << c.list;
    }
}

TEST_F(OptionsDialog, AFileThatCannotBeLoadedLeavesTheDriveAsItWas)
{
    const std::string good = write("good.trd", std::string(TrdSize, 'g'));
    ASSERT_EQ(app_->openFile(good.c_str()), 0);
    const std::string huge = write("huge.trd", "");
    std::filesystem::resize_file(huge, 20 << 20);  // larger than any disk image
    const DialogAnswers answers({
        inDialog([] {}, "BETAImages0"),
        support::chooseFile(huge),
        inDialog([] {}, "buttonOk"),
    });
    dialog().exec();
    EXPECT_EQ(disks().imageName[0], good);
    EXPECT_EQ(firstSector(disks(), 0), "gggggggg");
}

// Save writes what the dialog shows, keys the file lacks included, and
// keeps the file's comments; the machine gets the changes with OK.
TEST_F(OptionsDialog, SaveWritesWhatTheDialogShowsAndKeepsTheFile)
{
    write("tovel.ini", ";# mine\n[VIDEO]\nSkipFrames=1 ;# fast\n[ULA]\nEvenM1=0\n");
    const support::InFolder here(path());
    run([] {
        QTest::keyClick(control<QSpinBox>("VIDSkipFrames"), Qt::Key_Up);
        QTest::keyClick(control<QCheckBox>("ULAEvenM1"), Qt::Key_Space);
        QTest::keyClick(control<QCheckBox>("BETAAutoBoot"), Qt::Key_Space);
        QTest::mouseClick(control<QPushButton>("buttonSave"), Qt::LeftButton);
    });
    const std::string saved = read("tovel.ini");
    EXPECT_TRUE(saved.starts_with(";# mine\n[VIDEO]\nSkipFrames=33 ;# fast\n")) << saved;
    EXPECT_NE(saved.find("[ULA]\nEvenM1=1\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\nAutoBoot=1\n"), std::string::npos) << "a key the file lacked\n" << saved;
    EXPECT_EQ(settings.skipFrames, 33) << "OK stores the change after the save";
    EXPECT_EQ(settings.evenM1, 1);
    EXPECT_EQ(settings.autoBoot, 1);
}

TEST_F(OptionsDialog, SaveAndReloadSayWhenTovelIniCannotBeWrittenOrRead)
{
    const std::string ini = write("tovel.ini", "[VIDEO]\nSkipFrames=1\n");
    ASSERT_EQ(chmod(ini.c_str(), 0444), 0);
    const support::InFolder here(path());
    std::vector<std::string> shown;
    {
        const DialogAnswers answers({
            inDialog([] {}, "buttonSave"),
            pressButton(QMessageBox::Ok, &shown),
            inDialog([&] { ASSERT_EQ(unlink("tovel.ini"), 0); }, "buttonReload"),
            pressButton(QMessageBox::Ok, &shown),
            inDialog([] {}, "buttonCancel"),
        });
        dialog().exec();
        EXPECT_EQ(answers.answered(), 5u);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Error: Cannot write tovel.ini", "Error: Cannot read tovel.ini"}));
}

TEST_F(OptionsDialog, ReloadShowsTheFileAtOnceAndKeepsItEvenWhenCancelled)
{
    write("tovel.ini", "[VIDEO]\nSkipFrames=7\n[SYSTEM]\nResetTo=TrDOS\n");
    const support::InFolder here(path());
    int skip = -1;
    QString reset;
    run(
        [&] {
            QTest::mouseClick(control<QPushButton>("buttonReload"), Qt::LeftButton);
            skip = control<QSpinBox>("VIDSkipFrames")->value();
            reset = control<QComboBox>("SYSResetTo")->currentText();
        },
        "buttonCancel");
    EXPECT_EQ(skip, 7);
    EXPECT_EQ(reset, "TR-DOS");
    EXPECT_EQ(settings.skipFrames, 7);
    EXPECT_EQ(settings.resetTo, ResetTrDos);
}

TEST_F(OptionsDialog, ResettingIntoRamIsListedWhileItIsTheSettingAndOkKeepsIt)
{
    settings.resetTo = ResetRam;
    QStringList shown;
    run([&] {
        QComboBox* list = control<QComboBox>("SYSResetTo");
        for (int i = 0; i < list->count(); ++i)
            shown << list->itemText(i);
        EXPECT_EQ(list->currentIndex(), ResetRam);
    });
    EXPECT_EQ(shown, QStringList({"Basic 128", "Basic 48", "TR-DOS", "System", "Cache", "RAM"}));
    EXPECT_EQ(settings.resetTo, ResetRam);

    settings.resetTo = ResetSystem;
    int entries = 0;
    run([&] { entries = control<QComboBox>("SYSResetTo")->count(); });
    EXPECT_EQ(entries, 5) << "otherwise the five targets only";
    EXPECT_EQ(settings.resetTo, ResetSystem);
}

// The file dialogs start in the images folder of the settings only when
// there is one; the folder of the shipped default rarely exists.
TEST_F(OptionsDialog, TheOpenDialogStartsInTheImagesFolderOnlyWhenItExists)
{
    const std::string here = QDir::currentPath().toStdString();
    struct Case {
        std::string imagesDir;
        std::string expected;
    };
    const Case cases[] = {
        {path(), path()},
        {path("missing"), here},
        {"", here},
    };
    for (const Case& c : cases) {
        settings.imagesDir = c.imagesDir;
        std::string shown;
        {
            DialogHost host;  // as the program starts
            shown = host.openFileDialog->directory().absolutePath().toStdString();
        }
        EXPECT_EQ(shown, c.expected) << c.imagesDir;
    }
}

TEST_F(OptionsDialog, F1OpensTheDialogWithTheMachinePaused)
{
    int pauseState = -1;
    {
        const DialogAnswers answers({inDialog([&] { pauseState = app_->pauseState; }, "buttonCancel")});
        app_->onKeyDown({KEY_F1, 0, 0});
        EXPECT_EQ(answers.answered(), 1u);
    }
    EXPECT_EQ(pauseState, Paused);
    EXPECT_EQ(app_->pauseState, Running);
}

}  // namespace
