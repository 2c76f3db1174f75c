#include "ui/OptionsDlg.h"

#include "io/OutputCapture.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <string>
#include <vector>

#include "io/OutputCapture.h"
#include "config/Settings.h"
#include "config/SettingsFile.h"
#include "config/SettingsSchema.h"
#include "devices/Keyboard.h"
#include "formats/DiskBoot.h"
#include "formats/FileFormats.h"
#include "machine/Computer.h"
#include "ui/DialogHost.h"

namespace {

// A drive's image button: the whole file name when it fits, else its middle
// left out, so that a long path neither widens the dialog nor loses its end.
class ImageButton : public QPushButton {
public:
    explicit ImageButton(QWidget* parent) : QPushButton(parent)
    {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setMinimumWidth(240);
    }
    void setFullText(const QString& text)
    {
        full_ = text;
        elide();
    }
    const QString& fullText() const { return full_; }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QPushButton::resizeEvent(e);
        elide();
    }

private:
    void elide()
    {
        const int room = width() - 16;
        setText(room > 0 ? fontMetrics().elidedText(full_, Qt::ElideMiddle, room) : full_);
    }
    QString full_;
};

// The caption of a colour button: each of red, green and blue 64 brighter,
// wrapping round, so that it shows on any colour.
QColor captionColour(QColor c)
{
    return QColor((c.red() + 64) & 255, (c.green() + 64) & 255, (c.blue() + 64) & 255);
}

void setButtonColour(QPushButton* button, QColor colour)
{
    const QColor caption = captionColour(colour);
    QPalette p = button->palette();
    p.setColor(QPalette::Button, colour);
    p.setColor(QPalette::ButtonText, caption);
    button->setPalette(p);
    // The style sheet is what every style paints; the palette is what getColors reads.
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; font-weight: bold;"
                                         " border: 1px solid #606060;"
                                         " border-radius: 3px; padding: 4px 10px; }"
                                         "QPushButton:focus { border: 2px solid #3070d0; }")
                              .arg(colour.name(), caption.name()));
}

// A level's slider spans what the level's check lets through.
QSlider* volumeSlider(QWidget* parent, const char* name, const char* key)
{
    const schema::Row& row = *schema::find("SOUND", key);
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(row.low, row.high);
    s->setMinimumWidth(150);
    return s;
}

QLabel* valueLabel(QWidget* parent, const char* name)
{
    auto* l = new QLabel(QStringLiteral("0"), parent);
    l->setObjectName(QString::fromLatin1(name));
    // Room for "100", so the slider does not jump when the value grows a digit.
    l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("1000")));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

template <class W>
W* named(QWidget* parent, const char* name)
{
    auto* w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// A label and the control it names, side by side in a grid's first two columns.
void addRow(QGridLayout* grid, int row, QLabel* label, QWidget* control, Qt::Alignment align = {})
{
    label->setBuddy(control);
    grid->addWidget(label, row, 0);
    grid->addWidget(control, row, 1, align);
}

QString numbered(const char* stem, int n) { return QString::fromLatin1(stem) + QString::number(n); }

// The number a masked line edit holds; 0 when it holds none.
int editNumber(const QLineEdit* edit)
{
    bool ok = false;
    const unsigned v = edit->text().trimmed().toUInt(&ok);
    return ok ? int(v) : 0;
}

// A list without the setting's entry shows nothing, and OK keeps the value.
void storeIndex(const QComboBox* combo, int& field)
{
    if (combo->currentIndex() >= 0)
        field = combo->currentIndex();
}

// The stereo layouts of the three channels, AL AR BL BR CL CR.
constexpr int volumePresets[5][6] = {
    {90, 10, 50, 50, 10, 90},        // ABC
    {90, 10, 10, 90, 50, 50},        // ACB
    {50, 50, 90, 10, 10, 90},        // BAC
    {10, 90, 90, 10, 50, 50},        // BCA
    {100, 100, 100, 100, 100, 100},  // Mono
};

constexpr const char* channelSliderNames[6] = {"SNDVolAL", "SNDVolAR", "SNDVolBL", "SNDVolBR", "SNDVolCL", "SNDVolCR"};
constexpr const char* channelValueNames[6] = {"VolAL", "VolAR", "VolBL", "VolBR", "VolCL", "VolCR"};
constexpr const char* digitalSliderNames[4] = {"SNDVolSoundrv", "SNDVolCovDD", "SNDVolCovFB", "SNDVolBeepr"};
constexpr const char* digitalValueNames[4] = {"VolSD", "VolCovDD", "VolCovFB", "VolBeepr"};
constexpr const char* digitalKeys[4] = {"SoundriveVolume", "CovoxDDVolume", "CovoxFBVolume", "BeeperVolume"};

// The level a digital device's slider shows.
int& digitalLevel(Settings& s, int device) { return *schema::find("SOUND", digitalKeys[device])->field(s).ints[0]; }

}  // namespace

OptionsDlg::OptionsDlg(QFileDialog& fileDialog, QWidget* parent) : QDialog(parent), openFileDialog_(fileDialog)
{
    setObjectName(QStringLiteral("OptionsDlg"));
    setSizeGripEnabled(true);

    tabWidget = named<QTabWidget>(this, "tabWidget");
    buildBetaDiskTab();
    buildSoundTab();
    buildVideoTab();
    buildSystemTab();
    buildTapeTab();
    buildRomTab();

    settingsFileLabel = named<QLabel>(this, "settingsFileLabel");
    settingsFileLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    settingsFileLabel->setWordWrap(true);
    buttonReload = named<QPushButton>(this, "buttonReload");
    buttonOk = named<QPushButton>(this, "buttonOk");
    buttonOk->setDefault(true);
    buttonSave = named<QPushButton>(this, "buttonSave");
    buttonCancel = named<QPushButton>(this, "buttonCancel");
    auto* layout2 = new QHBoxLayout;
    layout2->setObjectName(QStringLiteral("layout2"));
    layout2->addWidget(buttonReload);
    layout2->addStretch(1);
    layout2->addWidget(buttonOk);
    layout2->addWidget(buttonSave);
    layout2->addWidget(buttonCancel);

    auto* top = new QVBoxLayout(this);
    top->addWidget(tabWidget);
    top->addWidget(settingsFileLabel);
    top->addLayout(layout2);

    languageChange();
    connectSlots();
}

void OptionsDlg::buildBetaDiskTab()
{
    Widget2 = named<QWidget>(tabWidget, "Widget2");
    groupBox1 = named<QGroupBox>(Widget2, "groupBox1");
    auto* drives = new QGridLayout(groupBox1);
    drives->setColumnStretch(1, 1);
    for (int d = 0; d < 4; ++d) {
        BETAState[d] = new QLabel(groupBox1);
        BETAState[d]->setObjectName(numbered("BETAState", d));
        BETAImages[d] = new ImageButton(groupBox1);
        BETAImages[d]->setObjectName(numbered("BETAImages", d));
        BETAImages[d]->setCursor(Qt::PointingHandCursor);
        Eject[d] = new QPushButton(groupBox1);
        Eject[d]->setObjectName(numbered("Eject", d));
        Eject[d]->setFixedWidth(Eject[d]->fontMetrics().horizontalAdvance(QStringLiteral("XXXX")) + 12);
        BETAWriteProtect[d] = new QCheckBox(groupBox1);
        BETAWriteProtect[d]->setObjectName(numbered("BETAWriteProtect", d));
        drives->addWidget(BETAState[d], d, 0);
        drives->addWidget(BETAImages[d], d, 1);
        drives->addWidget(Eject[d], d, 2);
        drives->addWidget(BETAWriteProtect[d], d, 3);
    }

    groupBox2 = named<QGroupBox>(Widget2, "groupBox2");
    auto* wd = new QGridLayout(groupBox2);
    BETATraps = named<QCheckBox>(groupBox2, "BETATraps");
    BETANoDelay = named<QCheckBox>(groupBox2, "BETANoDelay");
    BETAAutoBoot = named<QCheckBox>(groupBox2, "BETAAutoBoot");
    interleaveLabel = named<QLabel>(groupBox2, "interleaveLabel");
    BETAInterleave = named<QComboBox>(groupBox2, "BETAInterleave");
    interleaveLabel->setBuddy(BETAInterleave);
    wd->addWidget(BETATraps, 0, 0);
    wd->addWidget(BETANoDelay, 1, 0);
    wd->addWidget(BETAAutoBoot, 1, 2, 1, 2);
    wd->addWidget(interleaveLabel, 0, 2);
    wd->addWidget(BETAInterleave, 0, 3);
    wd->setColumnMinimumWidth(1, 24);
    wd->setColumnStretch(4, 1);

    auto* page = new QVBoxLayout(Widget2);
    page->addWidget(groupBox1);
    page->addWidget(groupBox2);
    page->addStretch(1);
    tabWidget->addTab(Widget2, QString());
}

void OptionsDlg::buildSoundTab()
{
    Widget3 = named<QWidget>(tabWidget, "Widget3");

    groupBox5 = named<QGroupBox>(Widget3, "groupBox5");
    auto* device = new QGridLayout(groupBox5);
    deviceLabel = named<QLabel>(groupBox5, "deviceLabel");
    SNDDevice = named<QLineEdit>(groupBox5, "SNDDevice");
    SNDDevice->setMaxLength(128);
    frequencyLabel = named<QLabel>(groupBox5, "frequencyLabel");
    SNDFrequency = named<QLineEdit>(groupBox5, "SNDFrequency");
    soundRestartLabel = named<QLabel>(groupBox5, "soundRestartLabel");
    addRow(device, 0, deviceLabel, SNDDevice);
    addRow(device, 1, frequencyLabel, SNDFrequency);
    device->addWidget(soundRestartLabel, 2, 0, 1, 2);

    buttonGroup2 = named<QGroupBox>(Widget3, "buttonGroup2");
    auto* ay = new QGridLayout(buttonGroup2);
    SNDAY = named<QRadioButton>(buttonGroup2, "SNDAY");
    SNDYM = named<QRadioButton>(buttonGroup2, "SNDYM");
    SNDAY35 = named<QCheckBox>(buttonGroup2, "SNDAY35");
    SNDTurboSound = named<QCheckBox>(buttonGroup2, "SNDTurboSound");
    auto* chips = new QHBoxLayout;
    chips->addWidget(SNDAY);
    chips->addWidget(SNDYM);
    chips->addStretch(1);
    chips->addWidget(SNDAY35);
    chips->addWidget(SNDTurboSound);
    ay->addLayout(chips, 0, 0, 1, 4);
    static const char* const chanNames[3] = {"ChanA", "ChanB", "ChanC"};
    static const char* const lrNames[3] = {"LRA", "LRB", "LRC"};
    for (int c = 0; c < 3; ++c) {
        const int row = 1 + 2 * c;
        Chan[c] = named<QLabel>(buttonGroup2, chanNames[c]);
        Chan[c]->setAlignment(Qt::AlignCenter);
        QFont bold = Chan[c]->font();
        bold.setBold(true);
        Chan[c]->setFont(bold);
        LR[c] = named<QLabel>(buttonGroup2, lrNames[c]);
        ay->addWidget(Chan[c], row, 0, 2, 1);
        ay->addWidget(LR[c], row, 1, 2, 1);
        for (int side = 0; side < 2; ++side) {
            const int i = 2 * c + side;
            SNDVolChannel[i] = volumeSlider(buttonGroup2, channelSliderNames[i], "AYVolume");
            VolChannel[i] = valueLabel(buttonGroup2, channelValueNames[i]);
            ay->addWidget(SNDVolChannel[i], row + side, 2);
            ay->addWidget(VolChannel[i], row + side, 3);
        }
    }
    ay->setColumnStretch(2, 1);
    volumePresetLabel = named<QLabel>(buttonGroup2, "volumePresetLabel");
    SNDVol = named<QComboBox>(buttonGroup2, "SNDVol");
    volumePresetLabel->setBuddy(SNDVol);
    auto* presets = new QHBoxLayout;
    presets->addWidget(volumePresetLabel);
    presets->addWidget(SNDVol);
    presets->addStretch(1);
    ay->addLayout(presets, 7, 0, 1, 4);

    groupBox4 = named<QGroupBox>(Widget3, "groupBox4");
    auto* digital = new QGridLayout(groupBox4);
    for (int i = 0; i < 4; ++i) {
        digitalLabel[i] = new QLabel(groupBox4);
        digitalLabel[i]->setObjectName(QString::fromLatin1(digitalValueNames[i]) + QStringLiteral("Label"));
        SNDVolDigital[i] = volumeSlider(groupBox4, digitalSliderNames[i], digitalKeys[i]);
        VolDigital[i] = valueLabel(groupBox4, digitalValueNames[i]);
        digital->addWidget(digitalLabel[i], i, 0);
        digital->addWidget(SNDVolDigital[i], i, 1);
        digital->addWidget(VolDigital[i], i, 2);
    }
    digital->setColumnStretch(1, 1);

    outputGroup = named<QGroupBox>(Widget3, "outputGroup");
    auto* output = new QGridLayout(outputGroup);
    outputVolumeLabel = named<QLabel>(outputGroup, "outputVolumeLabel");
    SNDVolume = volumeSlider(outputGroup, "SNDVolume", "Volume");
    VolOutput = valueLabel(outputGroup, "VolOutput");
    outputVolumeLabel->setBuddy(SNDVolume);
    SNDBandLimited = named<QCheckBox>(outputGroup, "SNDBandLimited");
    output->addWidget(outputVolumeLabel, 0, 0);
    output->addWidget(SNDVolume, 0, 1);
    output->addWidget(VolOutput, 0, 2);
    output->addWidget(SNDBandLimited, 1, 0, 1, 3);
    output->setColumnStretch(1, 1);
    connect(SNDVolume, &QSlider::valueChanged, VolOutput, qOverload<int>(&QLabel::setNum));

    auto* left = new QVBoxLayout;
    left->addWidget(groupBox5);
    left->addWidget(outputGroup);
    left->addWidget(groupBox4);
    left->addStretch(1);
    auto* page = new QHBoxLayout(Widget3);
    page->addLayout(left, 1);
    page->addWidget(buttonGroup2, 1, Qt::AlignTop);
    tabWidget->addTab(Widget3, QString());
}

void OptionsDlg::buildVideoTab()
{
    TabPage = named<QWidget>(tabWidget, "TabPage");

    groupBox5_2 = named<QGroupBox>(TabPage, "groupBox5_2");
    auto* other = new QGridLayout(groupBox5_2);
    VIDFullScreen = named<QCheckBox>(groupBox5_2, "VIDFullScreen");
    skipFramesLabel = named<QLabel>(groupBox5_2, "skipFramesLabel");
    VIDSkipFrames = named<QSpinBox>(groupBox5_2, "VIDSkipFrames");
    VIDSkipFrames->setRange(0, 99);
    palettePresetLabel = named<QLabel>(groupBox5_2, "palettePresetLabel");
    VIDPalettes = named<QComboBox>(groupBox5_2, "VIDPalettes");
    other->addWidget(VIDFullScreen, 0, 0, 1, 2);
    addRow(other, 1, skipFramesLabel, VIDSkipFrames, Qt::AlignLeft);
    addRow(other, 2, palettePresetLabel, VIDPalettes);

    // The ordinary colours in one column and their bright forms beside them.
    auto* colours = new QGridLayout;
    usualLabel = named<QLabel>(groupBox5_2, "usualLabel");
    brightLabel = named<QLabel>(groupBox5_2, "brightLabel");
    usualLabel->setAlignment(Qt::AlignCenter);
    brightLabel->setAlignment(Qt::AlignCenter);
    colours->addWidget(usualLabel, 0, 0);
    colours->addWidget(brightLabel, 0, 1);
    for (int n = 0; n < 16; ++n) {
        VIDColor[n] = new QPushButton(groupBox5_2);
        VIDColor[n]->setObjectName(numbered("VIDColor", n));
        colours->addWidget(VIDColor[n], 1 + n % 8, n / 8);
    }
    colours->setVerticalSpacing(3);
    other->addLayout(colours, 3, 0, 1, 2);
    other->setColumnStretch(1, 1);

    buttonGroup1 = named<QGroupBox>(TabPage, "buttonGroup1");
    auto* sdl = new QVBoxLayout(buttonGroup1);
    VIDAsyncBlit = named<QCheckBox>(buttonGroup1, "VIDAsyncBlit");
    VIDDoubleBuf = named<QCheckBox>(buttonGroup1, "VIDDoubleBuf");
    VIDHWSurface = named<QCheckBox>(buttonGroup1, "VIDHWSurface");
    videoRestartLabel = named<QLabel>(buttonGroup1, "videoRestartLabel");
    sdl->addWidget(VIDAsyncBlit);
    sdl->addWidget(VIDDoubleBuf);
    sdl->addWidget(VIDHWSurface);
    sdl->addWidget(videoRestartLabel);

    auto* page = new QHBoxLayout(TabPage);
    page->addWidget(groupBox5_2, 1);
    page->addWidget(buttonGroup1, 0, Qt::AlignTop);
    tabWidget->addTab(TabPage, QString());
}

void OptionsDlg::buildSystemTab()
{
    TabPage_2 = named<QWidget>(tabWidget, "TabPage_2");

    groupBox7 = named<QGroupBox>(TabPage_2, "groupBox7");
    auto* memory = new QGridLayout(groupBox7);
    memTypeLabel = named<QLabel>(groupBox7, "memTypeLabel");
    MEMMemType = named<QComboBox>(groupBox7, "MEMMemType");
    cacheLabel = named<QLabel>(groupBox7, "cacheLabel");
    MEMCacheSize = named<QLineEdit>(groupBox7, "MEMCacheSize");
    addRow(memory, 0, memTypeLabel, MEMMemType);
    addRow(memory, 1, cacheLabel, MEMCacheSize);

    groupBox6 = named<QGroupBox>(TabPage_2, "groupBox6");
    auto* ula = new QGridLayout(groupBox6);
    ticksPerFrameLabel = named<QLabel>(groupBox6, "ticksPerFrameLabel");
    ULATicksPerFrame = named<QLineEdit>(groupBox6, "ULATicksPerFrame");
    ticksPerLineLabel = named<QLabel>(groupBox6, "ticksPerLineLabel");
    ULATicksPerLine = named<QLineEdit>(groupBox6, "ULATicksPerLine");
    ticksBeforePaperLabel = named<QLabel>(groupBox6, "ticksBeforePaperLabel");
    ULATicksBeforePaper = named<QLineEdit>(groupBox6, "ULATicksBeforePaper");
    ULAEvenM1 = named<QCheckBox>(groupBox6, "ULAEvenM1");
    ULARealClock = named<QCheckBox>(groupBox6, "ULARealClock");
    addRow(ula, 0, ticksPerFrameLabel, ULATicksPerFrame);
    addRow(ula, 1, ticksPerLineLabel, ULATicksPerLine);
    addRow(ula, 2, ticksBeforePaperLabel, ULATicksBeforePaper);
    ula->addWidget(ULAEvenM1, 3, 0, 1, 2);
    ula->addWidget(ULARealClock, 4, 0, 1, 2);

    groupBox8 = named<QGroupBox>(TabPage_2, "groupBox8");
    auto* system = new QGridLayout(groupBox8);
    SYSExtCommands = named<QCheckBox>(groupBox8, "SYSExtCommands");
    SYSExactZ80 = named<QCheckBox>(groupBox8, "SYSExactZ80");
    resetToLabel = named<QLabel>(groupBox8, "resetToLabel");
    SYSResetTo = named<QComboBox>(groupBox8, "SYSResetTo");
    system->addWidget(SYSExtCommands, 0, 0, 1, 2);
    addRow(system, 1, resetToLabel, SYSResetTo);
    system->addWidget(SYSExactZ80, 2, 0, 1, 2);
    earBitLabel = named<QLabel>(groupBox8, "earBitLabel");
    INPUTEarBit = named<QComboBox>(groupBox8, "INPUTEarBit");
    addRow(system, 3, earBitLabel, INPUTEarBit);
    INPUTGamepad = named<QCheckBox>(groupBox8, "INPUTGamepad");
    system->addWidget(INPUTGamepad, 4, 0, 1, 2);

    auto* page = new QGridLayout(TabPage_2);
    page->addWidget(groupBox7, 0, 0);
    page->addWidget(groupBox8, 1, 0);
    page->addWidget(groupBox6, 0, 1, 2, 1, Qt::AlignTop);
    page->setRowStretch(2, 1);
    tabWidget->addTab(TabPage_2, QString());
}

void OptionsDlg::buildTapeTab()
{
    TapePage = named<QWidget>(tabWidget, "TapePage");
    tapeGroup = named<QGroupBox>(TapePage, "tapeGroup");
    auto* deck = new QGridLayout(tapeGroup);
    deck->setColumnStretch(0, 1);
    TAPEImage = new ImageButton(tapeGroup);
    TAPEImage->setObjectName(QStringLiteral("TAPEImage"));
    TAPEImage->setCursor(Qt::PointingHandCursor);
    TAPEEject = named<QPushButton>(tapeGroup, "TAPEEject");
    TAPEEject->setFixedWidth(TAPEEject->fontMetrics().horizontalAdvance(QStringLiteral("XXXX")) + 12);
    deck->addWidget(TAPEImage, 0, 0);
    deck->addWidget(TAPEEject, 0, 1);

    tapeSettingsGroup = named<QGroupBox>(TapePage, "tapeSettingsGroup");
    auto* options = new QGridLayout(tapeSettingsGroup);
    TAPETraps = named<QCheckBox>(tapeSettingsGroup, "TAPETraps");
    TAPEFastForward = named<QCheckBox>(tapeSettingsGroup, "TAPEFastForward");
    TAPEAutoStart = named<QCheckBox>(tapeSettingsGroup, "TAPEAutoStart");
    TAPESound = named<QCheckBox>(tapeSettingsGroup, "TAPESound");
    TAPEDetectLoader = named<QCheckBox>(tapeSettingsGroup, "TAPEDetectLoader");
    options->addWidget(TAPETraps, 0, 0);
    options->addWidget(TAPEFastForward, 1, 0);
    options->addWidget(TAPEAutoStart, 2, 0);
    options->addWidget(TAPESound, 3, 0);
    options->addWidget(TAPEDetectLoader, 4, 0);

    auto* page = new QVBoxLayout(TapePage);
    page->addWidget(tapeGroup);
    page->addWidget(tapeSettingsGroup);
    page->addStretch(1);
    tabWidget->addTab(TapePage, QString());
}

void OptionsDlg::buildRomTab()
{
    RomPage = named<QWidget>(tabWidget, "RomPage");
    romGroup = named<QGroupBox>(RomPage, "romGroup");
    auto* grid = new QGridLayout(romGroup);
    grid->setColumnStretch(1, 1);
    for (int slot = 0; slot < 4; ++slot) {
        ROMLabel[slot] = new QLabel(romGroup);
        ROMLabel[slot]->setObjectName(numbered("ROMLabel", slot));
        ROMFile[slot] = new QLineEdit(romGroup);
        ROMFile[slot]->setObjectName(numbered("ROMFile", slot));
        ROMFile[slot]->setMinimumWidth(320);
        ROMChoose[slot] = new QPushButton(romGroup);
        ROMChoose[slot]->setObjectName(numbered("ROMChoose", slot));
        addRow(grid, slot, ROMLabel[slot], ROMFile[slot]);
        grid->addWidget(ROMChoose[slot], slot, 2);
        connect(ROMChoose[slot], &QPushButton::clicked, this, [this, slot] { chooseRom(slot); });
    }
    romHelpLabel = named<QLabel>(RomPage, "romHelpLabel");
    romHelpLabel->setWordWrap(true);
    auto* page = new QVBoxLayout(RomPage);
    page->addWidget(romGroup);
    page->addWidget(romHelpLabel);
    page->addStretch(1);
    tabWidget->addTab(RomPage, QString());
}

void OptionsDlg::chooseRom(int slot)
{
    openFileDialog_.setNameFilter(tr("ROM images (*.rom *.ROM *.bin *.BIN)") + QStringLiteral(";;") + tr("All files (*)"));
    openFileDialog_.setFileMode(QFileDialog::ExistingFile);
    openFileDialog_.setAcceptMode(QFileDialog::AcceptOpen);
    const bool chosen = openFileDialog_.exec() == QDialog::Accepted && !openFileDialog_.selectedFiles().isEmpty();
    openFileDialog_.setNameFilter(formatFilters("OptionsDlg", &FileFormat::driveName));
    if (chosen)
        ROMFile[slot]->setText(openFileDialog_.selectedFiles().first());
}

void OptionsDlg::connectSlots()
{
    connect(TAPEImage, &QPushButton::clicked, this, &OptionsDlg::chooseTape);
    connect(TAPEEject, &QPushButton::clicked, this, &OptionsDlg::ejectTape);
    connect(buttonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(buttonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(buttonReload, &QPushButton::clicked, this, &OptionsDlg::buttonReload_clicked);
    connect(buttonSave, &QPushButton::clicked, this, &OptionsDlg::buttonSave_clicked);

    using Slot = void (OptionsDlg::*)(int);
    static constexpr Slot channelSlots[6] = {
        &OptionsDlg::SNDVolAL_valueChanged, &OptionsDlg::SNDVolAR_valueChanged, &OptionsDlg::SNDVolBL_valueChanged,
        &OptionsDlg::SNDVolBR_valueChanged, &OptionsDlg::SNDVolCL_valueChanged, &OptionsDlg::SNDVolCR_valueChanged,
    };
    static constexpr Slot digitalSlots[4] = {
        &OptionsDlg::SNDVolSoundrv_valueChanged,
        &OptionsDlg::SNDVolCovDD_valueChanged,
        &OptionsDlg::SNDVolCovFB_valueChanged,
        &OptionsDlg::SNDVolBeepr_valueChanged,
    };
    for (int i = 0; i < 6; ++i)
        connect(SNDVolChannel[i], &QSlider::valueChanged, this, channelSlots[i]);
    for (int i = 0; i < 4; ++i)
        connect(SNDVolDigital[i], &QSlider::valueChanged, this, digitalSlots[i]);
    connect(SNDVol, &QComboBox::activated, this, &OptionsDlg::SNDVol_activated);
    connect(VIDPalettes, &QComboBox::activated, this, &OptionsDlg::VIDPalettes_activated);

    using Click = void (OptionsDlg::*)();
    static constexpr Click ejectSlots[4] = {&OptionsDlg::Eject0_clicked, &OptionsDlg::Eject1_clicked,
                                            &OptionsDlg::Eject2_clicked, &OptionsDlg::Eject3_clicked};
    static constexpr Click imageSlots[4] = {&OptionsDlg::BETAImages0_clicked, &OptionsDlg::BETAImages1_clicked,
                                            &OptionsDlg::BETAImages2_clicked, &OptionsDlg::BETAImages3_clicked};
    for (int d = 0; d < 4; ++d) {
        connect(Eject[d], &QPushButton::clicked, this, ejectSlots[d]);
        connect(BETAImages[d], &QPushButton::clicked, this, imageSlots[d]);
    }
    for (QPushButton* button : VIDColor)
        connect(button, &QPushButton::clicked, this, [this, button] { changeColor(button); });
}

void OptionsDlg::languageChange()
{
    setWindowTitle(tr("Options"));
    tabWidget->setTabText(0, tr("BetaDisk"));
    tabWidget->setTabText(1, tr("Sound"));
    tabWidget->setTabText(2, tr("Video"));
    tabWidget->setTabText(3, tr("System"));
    tabWidget->setTabText(4, tr("Tape"));
    tabWidget->setTabText(5, tr("ROMs"));
    romGroup->setTitle(tr("ROM images"));
    const QString romNames[4] = {tr("128K ROM"), tr("48K BASIC ROM"), tr("TR-DOS ROM"), tr("System ROM")};
    for (int slot = 0; slot < 4; ++slot) {
        ROMLabel[slot]->setText(romNames[slot]);
        ROMFile[slot]->setToolTip(tr("A 16 KB image; name:N takes the N-th 16 KB page of a larger file"));
        ROMChoose[slot]->setText(tr("Choose..."));
    }
    romHelpLabel->setText(
        tr("OK loads the images and resets the machine into them; Save keeps them in the settings file. "
           "The free OpenSE BASIC images are in /usr/share/spectrum-roms/ (Debian's package opense-basic): "
           "opense-stub.rom as the 128K ROM and opense.rom as 48K BASIC. "
           "128K and TR-DOS ROM images are your own."));
    tapeGroup->setTitle(tr("Tape deck"));
    static_cast<ImageButton*>(TAPEImage)->setFullText(tr("-no tape-"));
    TAPEImage->setToolTip(tr("Open a tape into the deck"));
    TAPEEject->setText(tr("X"));
    TAPEEject->setToolTip(tr("Take the tape out of the deck"));
    tapeSettingsGroup->setTitle(tr("Tape settings"));
    TAPETraps->setText(tr("load at once"));
    TAPETraps->setToolTip(tr("The ROM's loader takes standard blocks at once; anything else plays in real time"));
    TAPEFastForward->setText(tr("fast forward"));
    TAPEFastForward->setToolTip(tr("Full speed while the tape plays"));
    TAPEAutoStart->setText(tr("auto start"));
    TAPEAutoStart->setToolTip(tr("An opened tape resets the machine and starts loading"));
    TAPESound->setText(tr("tape sound"));
    TAPESound->setToolTip(tr("Hear the tape through the speaker"));
    TAPEDetectLoader->setText(tr("wait for loader"));
    TAPEDetectLoader->setToolTip(
        tr("The tape moves only while a program loads: it starts when a loader reads it and pauses when none does"));
    buttonReload->setText(tr("&Reload"));
    buttonReload->setShortcut(QKeySequence(tr("Alt+R")));
    buttonOk->setText(tr("&OK"));
    buttonSave->setText(tr("Save"));
    buttonSave->setToolTip(tr("Write the settings in use to tovel.ini; changes made in this dialog count once OK is pressed"));
    buttonCancel->setText(tr("&Cancel"));

    // BetaDisk
    groupBox1->setTitle(tr("Drives setup"));
    const QString driveNames[4] = {tr("Drive A"), tr("Drive B"), tr("Drive C"), tr("Drive D")};
    for (int d = 0; d < 4; ++d) {
        BETAState[d]->setText(driveNames[d]);
        BETAWriteProtect[d]->setText(tr("write protect"));
        BETAWriteProtect[d]->setToolTip(tr("Disable writing to image"));
        static_cast<ImageButton*>(BETAImages[d])->setFullText(tr("-no image-"));
        BETAImages[d]->setToolTip(tr("Open image to drive"));
        Eject[d]->setText(tr("X"));
        Eject[d]->setToolTip(tr("Remove image from drive"));
    }
    groupBox2->setTitle(tr("WD93 setup"));
    BETATraps->setText(tr("traps"));
    BETATraps->setToolTip(tr("Fast read-write traps"));
    BETAAutoBoot->setText(tr("boot opened disks"));
    BETAAutoBoot->setToolTip(tr("A disk opened into drive A resets into TR-DOS and runs its boot program"));
    BETANoDelay->setText(tr("no delay"));
    BETANoDelay->setToolTip(tr("No delays for WD93"));
    interleaveLabel->setText(tr("Interleaving"));
    BETAInterleave->clear();
    BETAInterleave->addItems({tr("1-2-3-4...15-16"), tr("1-9-2-10...8-16"), tr("1-12-7-2...11-6")});
    BETAInterleave->setToolTip(tr("Formatted tracks sectors order"));

    // Sound
    groupBox5->setTitle(tr("Sound device settings"));
    deviceLabel->setText(tr("Device"));
    SNDDevice->setToolTip(tr("Sound device (e.g. /dev/dsp)"));
    frequencyLabel->setText(tr("Freq"));
    SNDFrequency->setInputMask(tr("00000; "));
    SNDFrequency->setToolTip(tr("Sound frequency in Hz"));
    soundRestartLabel->setText(tr("<b>Need restart to accept</b>"));
    buttonGroup2->setTitle(tr("AY/YM settings"));
    SNDAY->setText(tr("AY8910"));
    SNDAY->setToolTip(tr("Select AY8910 coprocessor"));
    SNDYM->setText(tr("YM2149"));
    SNDYM->setToolTip(tr("Select YM2149 coprocessor"));
    SNDAY35->setText(tr("3.5MHz"));
    SNDAY35->setToolTip(tr("Use 3.5MHz CLK for AY/YM"));
    SNDTurboSound->setText(tr("TurboSound"));
    SNDTurboSound->setToolTip(tr("A second AY: #FF to #FFFD selects chip 0, #FE chip 1"));
    outputGroup->setTitle(tr("Output"));
    outputVolumeLabel->setText(tr("Volume"));
    SNDVolume->setToolTip(tr("Output level in per cent of the machine's own"));
    SNDBandLimited->setText(tr("Band-limited (no aliasing)"));
    SNDBandLimited->setToolTip(tr("Filter out tones above hearing instead of folding them back"));
    Chan[0]->setText(tr("A"));
    Chan[1]->setText(tr("B"));
    Chan[2]->setText(tr("C"));
    for (QLabel* l : LR)
        l->setText(tr("Left\nRight"));
    const QString channelTips[6] = {
        tr("Channel A volume left"), tr("Channel A volume right"), tr("Channel B volume left"),
        tr("Channel B volume right"), tr("Channel C volume left"), tr("Channel C volume right"),
    };
    for (int i = 0; i < 6; ++i)
        SNDVolChannel[i]->setToolTip(channelTips[i]);
    volumePresetLabel->setText(tr("Presets"));
    SNDVol->clear();
    SNDVol->addItems({tr("User defined"), tr("ABC"), tr("ACB"), tr("BAC"), tr("BCA"), tr("Mono")});
    groupBox4->setTitle(tr("Digital devices settings"));
    const QString digitalNames[4] = {tr("Soundrive"), tr("Covox #DD"), tr("Covox #FB"), tr("Beeper")};
    const QString digitalTips[4] = {tr("SounDrive volume"), tr("Covox #DD volume"), tr("Covox #FB volume"),
                                    tr("Beeper volume")};
    for (int i = 0; i < 4; ++i) {
        digitalLabel[i]->setText(digitalNames[i]);
        SNDVolDigital[i]->setToolTip(digitalTips[i]);
    }

    // Video
    groupBox5_2->setTitle(tr("Other video settings"));
    VIDFullScreen->setText(tr("Start fullscreen"));
    VIDFullScreen->setToolTip(tr("Start in fullscreen mode"));
    skipFramesLabel->setText(tr("Skip frames"));
    VIDSkipFrames->setToolTip(tr("Render every nth frame in fast mode"));
    palettePresetLabel->setText(tr("Presets"));
    usualLabel->setText(tr("Usual"));
    brightLabel->setText(tr("Bright"));
    const QString colourNames[16] = {
        tr("Black"),        tr("Blue"),         tr("Red"),        tr("Magenta"),
        tr("Green"),        tr("Cyan"),         tr("Yellow"),     tr("White"),
        tr("Black bright"), tr("Blue bright"),  tr("Red bright"), tr("Magenta bright"),
        tr("Green bright"), tr("Cyan bright"),  tr("Yellow bright"), tr("White bright"),
    };
    for (int n = 0; n < 16; ++n)
        VIDColor[n]->setText(colourNames[n]);
    buttonGroup1->setTitle(tr("SDL settings"));
    VIDAsyncBlit->setText(tr("Async blitting"));
    VIDAsyncBlit->setToolTip(tr("Has no effect with SDL 2; kept in tovel.ini"));
    VIDAsyncBlit->setEnabled(false);
    VIDDoubleBuf->setText(tr("Double buffering"));
    VIDDoubleBuf->setToolTip(tr("Use double buffering"));
    VIDHWSurface->setText(tr("Hardware surface"));
    VIDHWSurface->setToolTip(tr("Draw a full-screen picture of another size with the graphics card"));
    videoRestartLabel->setText(tr("<b>Need restart to accept</b>"));

    // System
    groupBox7->setTitle(tr("Memory"));
    memTypeLabel->setText(tr("Model (mem size)"));
    MEMMemType->clear();
    MEMMemType->addItems({tr("Pentagon 128k"), tr("Pentagon 512k"), tr("Scorpion 256k"), tr("ATM 512k"),
                          tr("Profi 1024k"), tr("Scorpion 1024k")});
    MEMMemType->setToolTip(tr("Computer model and memory size"));
    cacheLabel->setText(tr("Cache size"));
    MEMCacheSize->setInputMask(tr("00000; "));
    MEMCacheSize->setToolTip(tr("Cache size (0 for disable)"));
    groupBox6->setTitle(tr("ULA"));
    ticksPerFrameLabel->setText(tr("Ticks per frame"));
    ticksPerLineLabel->setText(tr("Ticks per line"));
    ticksBeforePaperLabel->setText(tr("Ticks before paper"));
    ULATicksPerFrame->setToolTip(tr("Ticks of CPU per 20ms"));
    ULATicksPerLine->setToolTip(tr("Ticks of CPU to render one line"));
    ULATicksBeforePaper->setToolTip(tr("Ticks of CPU before paper starts"));
    for (QLineEdit* e : {ULATicksPerFrame, ULATicksPerLine, ULATicksBeforePaper})
        e->setInputMask(tr("000000; "));
    ULAEvenM1->setText(tr("Even M1"));
    ULARealClock->setText(tr("Machine's own clock"));
    ULARealClock->setToolTip(tr("Pace frames by the 3.5 MHz clock instead of 50 a second"));
    groupBox8->setTitle(tr("System"));
    SYSExtCommands->setText(tr("Extended commands"));
    SYSExtCommands->setToolTip(tr("Enables extended emulator-specific commands"));
    SYSExactZ80->setText(tr("Exact Z80"));
    SYSExactZ80->setToolTip(tr("The real chip's hidden MEMPTR and undocumented flags, for programs that read them"));
    INPUTGamepad->setText(tr("Gamepad as Kempston joystick"));
    INPUTGamepad->setToolTip(tr("The first game controller plugged in is the Kempston joystick"));
    resetToLabel->setText(tr("Reset to"));
    SYSResetTo->clear();
    SYSResetTo->addItems({tr("Basic 128"), tr("Basic 48"), tr("TR-DOS"), tr("System"), tr("Cache")});
    SYSResetTo->setToolTip(tr("ROM to reset to"));
    earBitLabel->setText(tr("EAR bit"));
    // Each item carries its INPUT/EarBit value.
    INPUTEarBit->clear();
    INPUTEarBit->addItem(tr("Tape only"), 0);
    INPUTEarBit->addItem(tr("Issue 2"), 2);
    INPUTEarBit->addItem(tr("Issue 3"), 3);
    INPUTEarBit->setToolTip(tr("What bit 6 of port #FE reads with no tape playing: always 1, or taken from the "
                               "last OUT to #FE as on Sinclair's issue 2 and issue 3 boards"));
}

void OptionsDlg::setColors(const unsigned* pPalette)
{
    for (int n = 0; n < 16; ++n)
        setButtonColour(VIDColor[n], QColor::fromRgb(pPalette[n] & 0xFFFFFF));
}

void OptionsDlg::getColors(unsigned* pPalette)
{
    for (int n = 0; n < 16; ++n)
        pPalette[n] = VIDColor[n]->palette().color(QPalette::Button).rgb() & 0xFFFFFF;
}

void OptionsDlg::loadFromSettings()
{
    const Settings& s = settings;
    for (int d = 0; d < 4; ++d) {
        BETAWriteProtect[d]->setChecked(s.writeProtect[size_t(d)] != 0);
        showImageName(d);
    }
    BETATraps->setChecked(s.traps != 0);
    BETAAutoBoot->setChecked(s.autoBoot != 0);
    // The file's NoDelay 1 keeps the drive's delays; the box says what a user sees.
    BETANoDelay->setChecked(s.noDelay == 0);
    BETAInterleave->setCurrentIndex(s.interleave);

    SNDDevice->setText(QString::fromStdString(s.soundDevice));
    SNDFrequency->setText(QString::number(s.soundFrequency));
    SNDAY->setChecked(s.ayIsYm == 0);
    SNDYM->setChecked(s.ayIsYm == 1);
    SNDAY35->setChecked(s.ay35MHz != 0);
    SNDTurboSound->setChecked(s.turboSound != 0);
    SNDVolume->setValue(s.soundVolume);
    VolOutput->setNum(s.soundVolume);
    SNDBandLimited->setChecked(s.bandLimited != 0);
    for (int i = 0; i < 6; ++i)
        SNDVolChannel[i]->setValue(s.ayVolume[size_t(i)]);
    showVolumePreset();
    for (int i = 0; i < 4; ++i)
        SNDVolDigital[i]->setValue(digitalLevel(settings, i));

    VIDFullScreen->setChecked(s.fullScreen != 0);
    VIDSkipFrames->setValue(s.skipFrames);
    setColors(s.palette.data());
    VIDAsyncBlit->setChecked(s.asyncBlit != 0);
    VIDDoubleBuf->setChecked(s.doubleBuffer != 0);
    VIDHWSurface->setChecked(s.hwSurface != 0);

    MEMMemType->setCurrentIndex(s.memoryModel);
    MEMCacheSize->setText(QString::number(s.cacheSize));
    ULATicksPerFrame->setText(QString::number(s.ticksPerFrame));
    ULATicksPerLine->setText(QString::number(s.ticksPerLine));
    ULATicksBeforePaper->setText(QString::number(s.ticksBeforePaper));
    ULAEvenM1->setChecked(s.evenM1 != 0);
    ULARealClock->setChecked(s.realClock != 0);
    SYSExtCommands->setChecked(s.extCommands != 0);
    SYSExactZ80->setChecked(s.exactZ80 != 0);
    INPUTGamepad->setChecked(s.gamepad != 0);
    // Resetting into RAM has no entry of its own; while it is the setting the
    // list grows one, so the list says the truth and OK keeps it.
    while (SYSResetTo->count() > ResetRam)
        SYSResetTo->removeItem(ResetRam);
    if (s.resetTo == ResetRam)
        SYSResetTo->addItem(tr("RAM"));
    SYSResetTo->setCurrentIndex(s.resetTo);
    INPUTEarBit->setCurrentIndex(std::max(INPUTEarBit->findData(s.earBit), 0));

    TAPETraps->setChecked(s.tapeTraps != 0);
    TAPEFastForward->setChecked(s.tapeFastForward != 0);
    TAPEAutoStart->setChecked(s.tapeAutoStart != 0);
    TAPESound->setChecked(s.tapeSound != 0);
    TAPEDetectLoader->setChecked(s.tapeDetectLoader != 0);
    showTapeName();

    const std::string* roms[4] = {&s.romBasic128, &s.romBasic48, &s.romTrDos, &s.romSystem};
    for (int slot = 0; slot < 4; ++slot)
        ROMFile[slot]->setText(QString::fromLocal8Bit(roms[slot]->c_str()));
    settingsFileLabel->setText(settingsFile.empty() ? tr("No settings file: the built-in settings")
                                                    : tr("Settings file: %1").arg(QString::fromLocal8Bit(settingsFile.c_str())));

    VIDPalettes->clear();
    VIDPalettes->addItem(tr("User defined"));
    for (int i = 0; i < Settings::maxPalettes && !s.paletteNames[size_t(i)].empty(); ++i)
        VIDPalettes->addItem(QString::fromStdString(s.paletteNames[size_t(i)]));
}

void OptionsDlg::storeToSettings(Settings& s)
{
    for (int d = 0; d < 4; ++d)
        s.writeProtect[size_t(d)] = BETAWriteProtect[d]->isChecked();
    s.traps = BETATraps->isChecked();
    s.autoBoot = BETAAutoBoot->isChecked();
    s.noDelay = !BETANoDelay->isChecked();
    storeIndex(BETAInterleave, s.interleave);

    s.soundDevice = SNDDevice->text().toStdString().substr(0, Settings::maxText);
    s.soundFrequency = editNumber(SNDFrequency);
    s.ayIsYm = SNDYM->isChecked();
    s.ay35MHz = SNDAY35->isChecked();
    s.turboSound = SNDTurboSound->isChecked();
    s.soundVolume = SNDVolume->value();
    s.bandLimited = SNDBandLimited->isChecked();
    for (int i = 0; i < 6; ++i)
        s.ayVolume[size_t(i)] = SNDVolChannel[i]->value();
    for (int i = 0; i < 4; ++i)
        digitalLevel(s, i) = SNDVolDigital[i]->value();

    s.fullScreen = VIDFullScreen->isChecked();
    s.skipFrames = VIDSkipFrames->value();
    getColors(s.palette.data());
    s.asyncBlit = VIDAsyncBlit->isChecked();
    s.doubleBuffer = VIDDoubleBuf->isChecked();
    s.hwSurface = VIDHWSurface->isChecked();

    storeIndex(MEMMemType, s.memoryModel);
    s.cacheSize = editNumber(MEMCacheSize);
    s.ticksPerFrame = editNumber(ULATicksPerFrame);
    s.ticksPerLine = editNumber(ULATicksPerLine);
    s.ticksBeforePaper = editNumber(ULATicksBeforePaper);
    s.evenM1 = ULAEvenM1->isChecked();
    s.realClock = ULARealClock->isChecked();
    s.extCommands = SYSExtCommands->isChecked();
    s.exactZ80 = SYSExactZ80->isChecked();
    s.gamepad = INPUTGamepad->isChecked();
    storeIndex(SYSResetTo, s.resetTo);
    s.earBit = INPUTEarBit->currentData().toInt();
    s.tapeTraps = TAPETraps->isChecked();
    s.tapeFastForward = TAPEFastForward->isChecked();
    s.tapeAutoStart = TAPEAutoStart->isChecked();
    s.tapeSound = TAPESound->isChecked();
    s.tapeDetectLoader = TAPEDetectLoader->isChecked();
    std::string* roms[4] = {&s.romBasic128, &s.romBasic48, &s.romTrDos, &s.romSystem};
    for (int slot = 0; slot < 4; ++slot)
        *roms[slot] = ROMFile[slot]->text().trimmed().toLocal8Bit().toStdString().substr(0, Settings::maxText);
}

int OptionsDlg::exec()
{
    failure.clear();
    loadFromSettings();
    openFileDialog_.setNameFilter(formatFilters("OptionsDlg", &FileFormat::driveName));
    const int result = QDialog::exec();
    if (result == QDialog::Accepted) {
        storeToSettings(settings);
        // A value the machine cannot work with (an emptied field, a cache
        // larger than its RAM) never reaches it; the user sees which.
        std::vector<std::string> replaced;
        if (sanitizeSettings(settings, &replaced) != 0) {
            QString text = tr("These values cannot work and were set back to their defaults:");
            for (const std::string& line : replaced)
                text += QStringLiteral("\n") + QString::fromStdString(line);
            QMessageBox::warning(this, tr("Options"), text, QMessageBox::Ok);
        }
    }
    // Reload may have changed the record even when the dialog was cancelled.
    if (machine_)
        machine_->configure(machineConfigFrom(settings));
    return result;
}

void OptionsDlg::channelVolumeChanged(int channel, int value)
{
    VolChannel[channel]->setNum(value);
    showVolumePreset();
}

void OptionsDlg::showVolumePreset()
{
    int shown = 0;
    for (int p = 0; p < 5 && !shown; ++p) {
        bool same = true;
        for (int i = 0; i < 6; ++i)
            same = same && SNDVolChannel[i]->value() == volumePresets[p][i];
        if (same)
            shown = p + 1;
    }
    SNDVol->setCurrentIndex(shown);
}

void OptionsDlg::digitalVolumeChanged(int device, int value) { VolDigital[device]->setNum(value); }

void OptionsDlg::SNDVol_activated(int preset)
{
    if (preset < 1 || preset > 5)
        return;
    for (int i = 0; i < 6; ++i)
        SNDVolChannel[i]->setValue(volumePresets[preset - 1][i]);
}

void OptionsDlg::VIDPalettes_activated(int index)
{
    if (index < 1 || index > Settings::maxPalettes)
        return;
    setColors(settings.namedPalettes[size_t(index - 1)].data());
}

void OptionsDlg::changeColor(QPushButton* button)
{
    QColorDialog chooser(button->palette().color(QPalette::Button), this);
    chooser.setObjectName(QStringLiteral("Select color"));
    if (chooser.exec() != QDialog::Accepted || !chooser.selectedColor().isValid())
        return;
    setButtonColour(button, chooser.selectedColor());
    VIDPalettes->setCurrentIndex(0);
}

void OptionsDlg::showImageName(int drive)
{
    const QString name = machine_ ? QString::fromLocal8Bit(machine_->betaDisk.disks.imageName[size_t(drive)]) : QString();
    static_cast<ImageButton*>(BETAImages[drive])->setFullText(name);
}

void OptionsDlg::ejectImage(int drive)
{
    if (machine_)
        machine_->betaDisk.disks.ejectDisk(drive);
    showImageName(drive);
}

void OptionsDlg::chooseImage(int drive)
{
    if (!machine_)
        return;
    openFileDialog_.setFileMode(QFileDialog::ExistingFile);
    openFileDialog_.setAcceptMode(QFileDialog::AcceptOpen);
    if (openFileDialog_.exec() != QDialog::Accepted || openFileDialog_.selectedFiles().isEmpty())
        return;
    const QString file = openFileDialog_.selectedFiles().first();
    // The name says what the file is; a name that says none goes by the
    // list the user picked it from, and failing that the first list.
    const FileFormat* format = nullptr;
    const FileFormat* listed = nullptr;
    for (const FileFormat& f : fileFormats()) {
        if (!f.driveName)
            continue;
        if (file.endsWith(QLatin1String(f.extension), Qt::CaseInsensitive)) {
            format = &f;
            break;
        }
        if (!listed || openFileDialog_.selectedNameFilter().contains(QStringLiteral("*") + QLatin1String(f.extension)))
            listed = &f;
    }
    if (!format)
        format = listed;
    const QByteArray path = file.toLocal8Bit();
    // The loaders read the file before they eject, so one that cannot be
    // read leaves the drive as it was.
    OutputCapture output;
    const int result = output.run([&] {
        const int loaded = format->load(*machine_, path.constData(), drive);
        if (loaded != NotLoaded && drive == 0)
            bootOpenedDisk(*machine_);
        return loaded;
    });
    if (result != 0 || output.lastLine().starts_with(NoTrDosRomNote) || output.lastLine().starts_with(NoBootNote))
        failure = output.lastLine();
    showImageName(drive);
}

void OptionsDlg::showTapeName()
{
    const QString name = machine_ ? QString::fromLocal8Bit(machine_->tape.name()) : QString();
    static_cast<ImageButton*>(TAPEImage)->setFullText(name.isEmpty() ? tr("-no tape-") : name);
}

void OptionsDlg::ejectTape()
{
    if (machine_)
        machine_->tape.eject();
    showTapeName();
}

void OptionsDlg::chooseTape()
{
    if (!machine_)
        return;
    QStringList filters;
    for (const FileFormat& f : fileFormats())
        if (f.kind == FileKind::Tape)
            filters << tr(nameFilter(f.openName, f.extension).c_str());
    openFileDialog_.setNameFilter(filters.join(QStringLiteral(";;")));
    openFileDialog_.setFileMode(QFileDialog::ExistingFile);
    openFileDialog_.setAcceptMode(QFileDialog::AcceptOpen);
    const bool chosen = openFileDialog_.exec() == QDialog::Accepted && !openFileDialog_.selectedFiles().isEmpty();
    openFileDialog_.setNameFilter(formatFilters("OptionsDlg", &FileFormat::driveName));
    if (!chosen)
        return;
    const QString file = openFileDialog_.selectedFiles().first();
    const QByteArray path = file.toLocal8Bit();
    // Only a tape's own row reads it here.
    const FileFormat* format = nullptr;
    for (const FileFormat& f : fileFormats())
        if (f.kind == FileKind::Tape && file.endsWith(QLatin1String(f.extension), Qt::CaseInsensitive))
            format = &f;
    if (!format) {
        failure = "Loading " + std::string(path.constData()) + ": not a tape this program reads";
        return;
    }
    OutputCapture output;
    const int result = output.run([&] { return format->load(*machine_, path.constData(), 0); });
    if (result != 0)
        failure = output.lastLine();
    showTapeName();
}

void OptionsDlg::buttonReload_clicked()
{
    std::string layout;
    const QString file = QString::fromLocal8Bit(settingsFile.c_str());
    if (settingsFile.empty() || loadSettings(settingsFile.c_str(), layout) != 0) {
        QMessageBox::warning(this, tr("Error"), tr("Cannot read %1").arg(settingsFile.empty() ? tr("a settings file: there is none") : file),
                             QMessageBox::Ok);
        return;
    }
    if (!layout.empty())
        Keyboard::loadLayout(layout);
    loadFromSettings();
}

// What the dialog shows goes into the file; the machine gets it with OK.
void OptionsDlg::buttonSave_clicked()
{
    Settings shown = settings;
    storeToSettings(shown);
    sanitizeSettings(shown);
    const QString file = QString::fromLocal8Bit(settingsFile.c_str());
    if (settingsFile.empty())
        QMessageBox::warning(this, tr("Error"), tr("There is no settings file to write: Tovel runs on its built-in settings"),
                             QMessageBox::Ok);
    else if (saveSettings(settingsFile.c_str(), shown) != 0)
        QMessageBox::warning(this, tr("Error"), tr("Cannot write %1").arg(file), QMessageBox::Ok);
}
