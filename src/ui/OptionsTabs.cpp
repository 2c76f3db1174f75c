/*
 * Builds the pages of the options dialog: disk drives, sound, video, system, tape and ROM images.
 * A constructor creates its page's widgets, lays them out and registers in bindings which widget
 * shows which settings row and in what form, while captions, tooltips and most item lists stay
 * empty until retranslate fills them. load then hands the settings to Tab::load, and the sound,
 * video and system pages add the work that a plain binding cannot do. Refilling a combo box puts
 * it back on its first item, so load has to run after retranslate for the lists to show the
 * settings. The volume and palette preset lists have no binding: the first is worked out from the
 * sliders, the second is rebuilt from the palette names.
 */
#include "ui/OptionsTabs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace options {

namespace {

// A drive's image button: the whole file name when it fits, else its middle
// left out, so that a long path neither widens the dialog nor loses its end.
class ImageButton : public QPushButton {
public:
    // The button starts without a text; setFullText supplies it later, from retranslate through
    // setImageName.
    explicit ImageButton(QWidget* parent) : QPushButton(parent)
    {
        // Ignored takes the caption's width out of the layout's reckoning, so a long name cannot
        // push the column wider. The height stays fixed at the size hint.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // Since the width hint no longer counts, this minimum is what keeps the button from being
        // squeezed until its name is unreadable.
        setMinimumWidth(240);
    }
    // Stores the whole text and derives the caption from it. A caption set directly with setText
    // would last only until the next resize, when elide writes it again from full_.
    void setFullText(const QString& text)
    {
        full_ = text;
        elide();
    }
    // Gives the whole text, where text() may return the shortened caption.
    const QString& fullText() const { return full_; }

protected:
    // The caption depends on the width, so it is worked out again after a resize. It starts from
    // full_ and not from the current caption, so a button that grows gets its missing letters
    // back.
    void resizeEvent(QResizeEvent* e) override
    {
        QPushButton::resizeEvent(e);
        elide();
    }

private:
    void elide()
    {
        // Sixteen pixels are held back from the button's width: at the minimum of 240 the text may
        // take 224.
        const int room = width() - 16;
        // A width of 16 or less leaves nothing to fit the text into, so the whole text is set and
        // the next resize shortens it.
        setText(room > 0 ? fontMetrics().elidedText(full_, Qt::ElideMiddle, room) : full_);
    }
    // Empty until setFullText is called, which makes the caption empty too.
    QString full_;
};

// A level's slider; its binding gives it the level's range.
QSlider* volumeSlider(QWidget* parent, const char* name)
{
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setMinimumWidth(150);
    return s;
}

// Makes the number shown beside a slider. The "0" is a placeholder that setNum replaces, either
// from load or from the slider's own signal.
QLabel* valueLabel(QWidget* parent, const char* name)
{
    auto* l = new QLabel(QStringLiteral("0"), parent);
    l->setObjectName(QString::fromLatin1(name));
    // Room for "100", so the slider does not jump when the value grows a digit.
    l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("1000")));
    // Right alignment keeps the units digit in one place as the number goes from 9 to 10 to 100.
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

// Creates a widget under its parent and gives it an object name, by which Qt can find it with
// findChild or a style sheet. W must be constructible from a parent alone; the parent then owns
// and deletes the widget.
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
    // The buddy receives the focus when the label's shortcut is pressed, if its text has one
    // marked with an ampersand.
    label->setBuddy(control);
    grid->addWidget(label, row, 0);
    // With no alignment the control fills its cell; with AlignLeft it keeps its natural width, as
    // the spin boxes on the video page do.
    grid->addWidget(control, row, 1, align);
}

// Forms the object name of one widget in a row of alike ones: "Eject" and 2 give "Eject2".
QString numbered(const char* stem, int n) { return QString::fromLatin1(stem) + QString::number(n); }

// The stereo layouts of the three channels, AL AR BL BR CL CR.
constexpr int volumePresets[5][6] = {
    {90, 10, 50, 50, 10, 90},        // ABC
    {90, 10, 10, 90, 50, 50},        // ACB
    {50, 50, 90, 10, 10, 90},        // BAC
    {10, 90, 90, 10, 50, 50},        // BCA
    {100, 100, 100, 100, 100, 100},  // Mono
};

// Index i is 2 * channel + side, with left as side 0. The same order serves the columns of
// volumePresets, the elements of the AYVolume setting and the tooltips, so a change here must be
// made in all of them.
constexpr const char* channelSliderNames[6] = {"SNDVolAL", "SNDVolAR", "SNDVolBL", "SNDVolBR", "SNDVolCL", "SNDVolCR"};
constexpr const char* channelValueNames[6] = {"VolAL", "VolAR", "VolBL", "VolBR", "VolCL", "VolCR"};
// The three digital arrays run in parallel with each other and with digitalNames and digitalTips
// in SoundTab::retranslate: one index means one device in all of them.
constexpr const char* digitalSliderNames[4] = {"SNDVolSoundrv", "SNDVolCovDD", "SNDVolCovFB", "SNDVolBeepr"};
constexpr const char* digitalValueNames[4] = {"VolSD", "VolCovDD", "VolCovFB", "VolBeepr"};
constexpr const char* digitalKeys[4] = {"SoundriveVolume", "CovoxDDVolume", "CovoxFBVolume", "BeeperVolume"};

}  // namespace

Tab::Tab(QWidget* parent, const char* name) : QWidget(parent) { setObjectName(QString::fromLatin1(name)); }

// Looks texts up under the one context "OptionsDlg" whatever the page's class, so the translation
// files must list them there. A text with no translation comes back unchanged.
QString Tab::tr(const char* text) { return QCoreApplication::translate("OptionsDlg", text); }

// The cast is not checked at run time, so the button must have been created as an ImageButton.
// BETAImages and TAPEImage are; passing a plain QPushButton, such as an eject button, would be
// undefined behaviour.
void setImageName(QPushButton* button, const QString& name) { static_cast<ImageButton*>(button)->setFullText(name); }

// The base class sets the sliders first; the labels and the preset list are then read back from
// the sliders, so the order matters.
void SoundTab::load(const Settings& s)
{
    Tab::load(s);
    // A slider already at its value says nothing: every value label is told.
    VolOutput->setNum(SNDVolume->value());
    for (int i = 0; i < 6; ++i)
        VolChannel[i]->setNum(SNDVolChannel[i]->value());
    for (int i = 0; i < 4; ++i)
        VolDigital[i]->setNum(SNDVolDigital[i]->value());
    // Must come last, as it compares the levels the sliders hold by now.
    showVolumePreset();
}

// Selects the preset whose six levels equal the sliders', or item 0, "User defined", when none
// does. Levels 90 10 50 50 10 90 match row 0 and select item 1, "ABC"; moving one of them to 89
// matches no row and selects item 0.
void SoundTab::showVolumePreset()
{
    int shown = 0;
    // The loop ends at the first match, because shown is then no longer 0. This is why shown holds
    // the item number p + 1 and not p: row 0 would otherwise look like no match.
    for (int p = 0; p < 5 && !shown; ++p) {
        bool same = true;
        for (int i = 0; i < 6; ++i)
            same = same && SNDVolChannel[i]->value() == volumePresets[p][i];
        if (same)
            shown = p + 1;
    }
    SNDVol->setCurrentIndex(shown);
}

// Takes an item number of the preset list and moves the sliders to that row. Preset 2, "ACB",
// reads row 1 and sets A to 90 and 10, B to 10 and 90, C to 50 and 50.
void SoundTab::applyVolumePreset(int preset)
{
    // Item 0, "User defined", leaves the levels as they are, and so does -1, which Qt uses for no
    // selection.
    if (preset < 1 || preset > 5)
        return;
    for (int i = 0; i < 6; ++i)
        SNDVolChannel[i]->setValue(volumePresets[preset - 1][i]);
}

// Rebuilds the palette list at each load, since its names come from the settings and not from
// fixed texts. Clearing first keeps a second load from listing the names twice.
void VideoTab::load(const Settings& s)
{
    Tab::load(s);
    VIDPalettes->clear();
    // Item 0 stands for no preset, so palette i of the settings is item i + 1. Being the first
    // item put into an empty list, it also becomes the current one.
    VIDPalettes->addItem(tr("User defined"));
    // The first empty name ends the list, so names have to be stored without gaps: with slots 0, 1
    // and 3 filled, only the first two are shown.
    for (int i = 0; i < Settings::maxPalettes && !s.paletteNames[size_t(i)].empty(); ++i)
        VIDPalettes->addItem(QString::fromStdString(s.paletteNames[size_t(i)]));
}

// Adjusts the reset list before the base class selects an item in it. The scheme relies on
// ResetRam being equal to the number of fixed items that retranslate puts in, so that an appended
// entry gets exactly the index ResetRam.
void SystemTab::load(const Settings& s)
{
    // Resetting into RAM has no entry of its own; while it is the setting the
    // list grows one, so the list says the truth and OK keeps it.
    while (SYSResetTo->count() > ResetRam)
        SYSResetTo->removeItem(ResetRam);
    if (s.resetTo == ResetRam)
        SYSResetTo->addItem(tr("RAM"));
    // Has to follow the lines above: the list is bound by index, and an index without an item
    // could not be selected.
    Tab::load(s);
}

// Lays out one row of widgets per drive above the controller's settings. Only the write-protect
// boxes are bound to settings; the image and eject buttons get no binding here.
BetaDiskTab::BetaDiskTab(QWidget* parent) : Tab(parent, "Widget2")
{
    groupBox1 = named<QGroupBox>(this, "groupBox1");
    auto* drives = new QGridLayout(groupBox1);
    // The image button's column takes the spare width, so file names gain room when the dialog is
    // widened.
    drives->setColumnStretch(1, 1);
    for (int d = 0; d < 4; ++d) {
        BETAState[d] = new QLabel(groupBox1);
        BETAState[d]->setObjectName(numbered("BETAState", d));
        // Has to be an ImageButton, because setImageName casts it to one.
        BETAImages[d] = new ImageButton(groupBox1);
        BETAImages[d]->setObjectName(numbered("BETAImages", d));
        BETAImages[d]->setCursor(Qt::PointingHandCursor);
        Eject[d] = new QPushButton(groupBox1);
        Eject[d]->setObjectName(numbered("Eject", d));
        // The width is measured in the button's own font, four letters and 12 pixels, so it
        // follows the font size while staying much narrower than an ordinary button.
        Eject[d]->setFixedWidth(Eject[d]->fontMetrics().horizontalAdvance(QStringLiteral("XXXX")) + 12);
        BETAWriteProtect[d] = new QCheckBox(groupBox1);
        BETAWriteProtect[d]->setObjectName(numbered("BETAWriteProtect", d));
        drives->addWidget(BETAState[d], d, 0);
        drives->addWidget(BETAImages[d], d, 1);
        drives->addWidget(Eject[d], d, 2);
        drives->addWidget(BETAWriteProtect[d], d, 3);
    }

    groupBox2 = named<QGroupBox>(this, "groupBox2");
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
    // Column 1 holds nothing and serves as a gap between the check boxes on the left and the
    // interleave controls on the right.
    wd->setColumnMinimumWidth(1, 24);
    // Column 4 is empty as well and takes up the spare width, so the controls stay together at the
    // left.
    wd->setColumnStretch(4, 1);

    auto* page = new QVBoxLayout(this);
    page->addWidget(groupBox1);
    page->addWidget(groupBox2);
    page->addStretch(1);

    // The four boxes share one settings row, and the last argument picks the drive's element in
    // it: d = 2 is drive C.
    for (int d = 0; d < 4; ++d)
        bindings.add(row("BETA", "WriteProtect"), BETAWriteProtect[d], Shows::Flag, d);
    bindings.add(row("BETA", "Traps"), BETATraps, Shows::Flag);
    bindings.add(row("BETA", "AutoBoot"), BETAAutoBoot, Shows::Flag);
    // The file's NoDelay 1 keeps the drive's delays; the box says what a user sees.
    bindings.add(row("BETA", "NoDelay"), BETANoDelay, Shows::FlagInverted);
    // The item's position is the stored value, so the order of the items in retranslate is part of
    // the settings format.
    bindings.add(row("BETA", "Interleave"), BETAInterleave, Shows::Index);
}

// Also resets both image buttons and the interleave list, so after a change of language the image
// names and the settings have to be put in again.
void BetaDiskTab::retranslate()
{
    groupBox1->setTitle(tr("Drives setup"));
    const QString driveNames[4] = {tr("Drive A"), tr("Drive B"), tr("Drive C"), tr("Drive D")};
    for (int d = 0; d < 4; ++d) {
        BETAState[d]->setText(driveNames[d]);
        BETAWriteProtect[d]->setText(tr("write protect"));
        BETAWriteProtect[d]->setToolTip(tr("Disable writing to image"));
        // Overwrites whatever file name the button was showing with the text for an empty drive.
        setImageName(BETAImages[d], tr("-no image-"));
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
    // Without clearing, a second call would add the three items again. Clearing also loses the
    // selection.
    BETAInterleave->clear();
    BETAInterleave->addItems({tr("1-2-3-4...15-16"), tr("1-9-2-10...8-16"), tr("1-12-7-2...11-6")});
    BETAInterleave->setToolTip(tr("Formatted tracks sectors order"));
}

// Builds the page in two columns, with the device, output and digital groups on the left and the
// AY/YM chip on the right.
SoundTab::SoundTab(QWidget* parent) : Tab(parent, "Widget3")
{

    groupBox5 = named<QGroupBox>(this, "groupBox5");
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

    buttonGroup2 = named<QGroupBox>(this, "buttonGroup2");
    auto* ay = new QGridLayout(buttonGroup2);
    // The two radio buttons exclude each other because they share the parent buttonGroup2; Qt does
    // this for radio buttons by default.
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
        // Each channel takes two grid rows below the chip row: A has 1 and 2, B has 3 and 4, C has
        // 5 and 6.
        const int row = 1 + 2 * c;
        Chan[c] = named<QLabel>(buttonGroup2, chanNames[c]);
        Chan[c]->setAlignment(Qt::AlignCenter);
        QFont bold = Chan[c]->font();
        bold.setBold(true);
        Chan[c]->setFont(bold);
        LR[c] = named<QLabel>(buttonGroup2, lrNames[c]);
        // The channel letter and the left/right label span both rows, so that they stand centred
        // beside the channel's pair of sliders.
        ay->addWidget(Chan[c], row, 0, 2, 1);
        ay->addWidget(LR[c], row, 1, 2, 1);
        for (int side = 0; side < 2; ++side) {
            // Channel B, c = 1, with its right side, side = 1, gives i = 3, the entry "SNDVolBR".
            const int i = 2 * c + side;
            SNDVolChannel[i] = volumeSlider(buttonGroup2, channelSliderNames[i]);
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
    // Row 7 is the first one free after channel C.
    ay->addLayout(presets, 7, 0, 1, 4);

    groupBox4 = named<QGroupBox>(this, "groupBox4");
    auto* digital = new QGridLayout(groupBox4);
    for (int i = 0; i < 4; ++i) {
        digitalLabel[i] = new QLabel(groupBox4);
        // Forms names such as "VolSDLabel", so the caption does not share the value label's name.
        digitalLabel[i]->setObjectName(QString::fromLatin1(digitalValueNames[i]) + QStringLiteral("Label"));
        SNDVolDigital[i] = volumeSlider(groupBox4, digitalSliderNames[i]);
        VolDigital[i] = valueLabel(groupBox4, digitalValueNames[i]);
        digital->addWidget(digitalLabel[i], i, 0);
        digital->addWidget(SNDVolDigital[i], i, 1);
        digital->addWidget(VolDigital[i], i, 2);
    }
    digital->setColumnStretch(1, 1);

    outputGroup = named<QGroupBox>(this, "outputGroup");
    auto* output = new QGridLayout(outputGroup);
    outputVolumeLabel = named<QLabel>(outputGroup, "outputVolumeLabel");
    SNDVolume = volumeSlider(outputGroup, "SNDVolume");
    VolOutput = valueLabel(outputGroup, "VolOutput");
    outputVolumeLabel->setBuddy(SNDVolume);
    SNDBandLimited = named<QCheckBox>(outputGroup, "SNDBandLimited");
    output->addWidget(outputVolumeLabel, 0, 0);
    output->addWidget(SNDVolume, 0, 1);
    output->addWidget(VolOutput, 0, 2);
    output->addWidget(SNDBandLimited, 1, 0, 1, 3);
    output->setColumnStretch(1, 1);
    // Keeps the number in step while the user drags. setNum exists for int and double, so
    // qOverload has to say which one is meant.
    connect(SNDVolume, &QSlider::valueChanged, VolOutput, qOverload<int>(&QLabel::setNum));

    auto* left = new QVBoxLayout;
    left->addWidget(groupBox5);
    left->addWidget(outputGroup);
    left->addWidget(groupBox4);
    left->addStretch(1);
    auto* page = new QHBoxLayout(this);
    // Equal stretch factors share the width evenly between the two columns.
    page->addLayout(left, 1);
    page->addWidget(buttonGroup2, 1, Qt::AlignTop);

    bindings.add(row("SOUND", "Device"), SNDDevice, Shows::Text);
    bindings.add(row("SOUND", "Frequency"), SNDFrequency, Shows::Digits);
    // Two buttons show one setting: the last argument is the value a button stands for, 0 for
    // SNDAY and 1 for SNDYM.
    bindings.add(row("SOUND", "AYYM"), SNDAY, Shows::Choice, 0, 0);
    bindings.add(row("SOUND", "AYYM"), SNDYM, Shows::Choice, 0, 1);
    bindings.add(row("SOUND", "AY35MHz"), SNDAY35, Shows::Flag);
    bindings.add(row("SOUND", "TurboSound"), SNDTurboSound, Shows::Flag);
    bindings.add(row("SOUND", "Volume"), SNDVolume, Shows::Number);
    bindings.add(row("SOUND", "BandLimited"), SNDBandLimited, Shows::Flag);
    // The six levels are elements of the one AYVolume row, whereas the digital devices below have
    // a key each and need no element number.
    for (int i = 0; i < 6; ++i)
        bindings.add(row("SOUND", "AYVolume"), SNDVolChannel[i], Shows::Number, i);
    for (int i = 0; i < 4; ++i)
        bindings.add(row("SOUND", digitalKeys[i]), SNDVolDigital[i], Shows::Number);
}

// Sets the texts and refills the preset list, which then stands on "User defined" until
// showVolumePreset runs again, whatever the sliders hold.
void SoundTab::retranslate()
{
    groupBox5->setTitle(tr("Sound device settings"));
    deviceLabel->setText(tr("Device"));
    SNDDevice->setToolTip(tr("Sound device (e.g. /dev/dsp)"));
    frequencyLabel->setText(tr("Freq"));
    // In a Qt input mask each 0 admits a digit without requiring one, and the character after the
    // semicolon fills the unused places. Up to five digits fit: 48000 can be typed, 192000 cannot.
    // As the mask goes through tr, a translation of it must remain a valid mask.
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
    // The line break puts one word on each line of a label that spans two rows, so "Left" stands
    // near the upper slider and "Right" near the lower.
    for (QLabel* l : LR)
        l->setText(tr("Left\nRight"));
    // The order is that of channelSliderNames, left before right for A, B and C.
    const QString channelTips[6] = {
        tr("Channel A volume left"), tr("Channel A volume right"), tr("Channel B volume left"),
        tr("Channel B volume right"), tr("Channel C volume left"), tr("Channel C volume right"),
    };
    for (int i = 0; i < 6; ++i)
        SNDVolChannel[i]->setToolTip(channelTips[i]);
    volumePresetLabel->setText(tr("Presets"));
    SNDVol->clear();
    // After the first item the order must follow the rows of volumePresets, because
    // showVolumePreset and applyVolumePreset convert between the two by adding or subtracting one.
    SNDVol->addItems({tr("User defined"), tr("ABC"), tr("ACB"), tr("BAC"), tr("BCA"), tr("Mono")});
    groupBox4->setTitle(tr("Digital devices settings"));
    const QString digitalNames[4] = {tr("Soundrive"), tr("Covox #DD"), tr("Covox #FB"), tr("Beeper")};
    const QString digitalTips[4] = {tr("SounDrive volume"), tr("Covox #DD volume"), tr("Covox #FB volume"),
                                    tr("Beeper volume")};
    for (int i = 0; i < 4; ++i) {
        digitalLabel[i]->setText(digitalNames[i]);
        SNDVolDigital[i]->setToolTip(digitalTips[i]);
    }
}

// Creates the picture settings and the sixteen colour buttons on the left and the SDL group on the
// right. The palette list is left empty here, as its items come with load.
VideoTab::VideoTab(QWidget* parent) : Tab(parent, "TabPage")
{

    groupBox5_2 = named<QGroupBox>(this, "groupBox5_2");
    auto* other = new QGridLayout(groupBox5_2);
    VIDFullScreen = named<QCheckBox>(groupBox5_2, "VIDFullScreen");
    skipFramesLabel = named<QLabel>(groupBox5_2, "skipFramesLabel");
    VIDSkipFrames = named<QSpinBox>(groupBox5_2, "VIDSkipFrames");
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
        // Colours 0 to 7 fill the first column and 8 to 15 the second, below the headings in row
        // 0. Colour 10 lands in row 3, column 1, right beside its ordinary form, colour 2.
        colours->addWidget(VIDColor[n], 1 + n % 8, n / 8);
    }
    colours->setVerticalSpacing(3);
    other->addLayout(colours, 3, 0, 1, 2);
    scaleLabel = named<QLabel>(groupBox5_2, "scaleLabel");
    VIDScale = named<QSpinBox>(groupBox5_2, "VIDScale");
    screenshotFormatLabel = named<QLabel>(groupBox5_2, "screenshotFormatLabel");
    VIDScreenshotFormat = named<QComboBox>(groupBox5_2, "VIDScreenshotFormat");
    // Filled once here and not in retranslate, since the names of file formats are the same in
    // every language. The position is the stored value: 0 for BMP, 1 for PNG.
    VIDScreenshotFormat->addItems({"BMP", "PNG"});
    addRow(other, 4, scaleLabel, VIDScale, Qt::AlignLeft);
    addRow(other, 5, screenshotFormatLabel, VIDScreenshotFormat, Qt::AlignLeft);
    other->setColumnStretch(1, 1);

    buttonGroup1 = named<QGroupBox>(this, "buttonGroup1");
    auto* sdl = new QVBoxLayout(buttonGroup1);
    VIDAsyncBlit = named<QCheckBox>(buttonGroup1, "VIDAsyncBlit");
    VIDDoubleBuf = named<QCheckBox>(buttonGroup1, "VIDDoubleBuf");
    VIDHWSurface = named<QCheckBox>(buttonGroup1, "VIDHWSurface");
    videoRestartLabel = named<QLabel>(buttonGroup1, "videoRestartLabel");
    sdl->addWidget(VIDAsyncBlit);
    sdl->addWidget(VIDDoubleBuf);
    sdl->addWidget(VIDHWSurface);
    sdl->addWidget(videoRestartLabel);

    auto* page = new QHBoxLayout(this);
    // Only the left group has a stretch factor, so it takes the spare width while the SDL group
    // keeps its natural size.
    page->addWidget(groupBox5_2, 1);
    page->addWidget(buttonGroup1, 0, Qt::AlignTop);

    bindings.add(row("VIDEO", "FullScreen"), VIDFullScreen, Shows::Flag);
    bindings.add(row("VIDEO", "SkipFrames"), VIDSkipFrames, Shows::Number);
    bindings.add(row("VIDEO", "Scale"), VIDScale, Shows::Number);
    bindings.add(row("VIDEO", "ScreenshotFormat"), VIDScreenshotFormat, Shows::Index);
    // One settings row holds all sixteen colours; n picks the element that a button shows.
    for (int n = 0; n < 16; ++n)
        bindings.add(row("VIDEO", "Palette"), VIDColor[n], Shows::Colour, n);
    bindings.add(row("VIDEO", "AsyncBlit"), VIDAsyncBlit, Shows::Flag);
    bindings.add(row("VIDEO", "DoubleBuffer"), VIDDoubleBuf, Shows::Flag);
    bindings.add(row("VIDEO", "HWSurface"), VIDHWSurface, Shows::Flag);
}

void VideoTab::retranslate()
{
    groupBox5_2->setTitle(tr("Other video settings"));
    VIDFullScreen->setText(tr("Start fullscreen"));
    VIDFullScreen->setToolTip(tr("Start in fullscreen mode"));
    skipFramesLabel->setText(tr("Skip frames"));
    VIDSkipFrames->setToolTip(tr("Render every nth frame in fast mode"));
    scaleLabel->setText(tr("Window scale"));
    VIDScale->setToolTip(tr("The window shows the 320x240 picture this many times; so do recordings"));
    screenshotFormatLabel->setText(tr("Screenshots"));
    VIDScreenshotFormat->setToolTip(tr("The kind of file F8 writes"));
    palettePresetLabel->setText(tr("Presets"));
    usualLabel->setText(tr("Usual"));
    brightLabel->setText(tr("Bright"));
    // The order is the Spectrum's colour numbering: blue counts 1, red 2, green 4 and bright 8, so
    // 10 is "Red bright". It has to match the element numbers in the Palette bindings.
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
    // The box is switched off for the user but keeps its binding, so it still shows the stored
    // value.
    VIDAsyncBlit->setEnabled(false);
    VIDDoubleBuf->setText(tr("Double buffering"));
    VIDDoubleBuf->setToolTip(tr("Use double buffering"));
    VIDHWSurface->setText(tr("Hardware surface"));
    VIDHWSurface->setToolTip(tr("Draw a full-screen picture of another size with the graphics card"));
    videoRestartLabel->setText(tr("<b>Need restart to accept</b>"));
}

// Arranges memory above system settings in the left column and the ULA timings in the right one.
// Two of its lists are bound by position, the EAR bit list by the data its items carry.
SystemTab::SystemTab(QWidget* parent) : Tab(parent, "TabPage_2")
{

    groupBox7 = named<QGroupBox>(this, "groupBox7");
    auto* memory = new QGridLayout(groupBox7);
    memTypeLabel = named<QLabel>(groupBox7, "memTypeLabel");
    MEMMemType = named<QComboBox>(groupBox7, "MEMMemType");
    cacheLabel = named<QLabel>(groupBox7, "cacheLabel");
    MEMCacheSize = named<QLineEdit>(groupBox7, "MEMCacheSize");
    addRow(memory, 0, memTypeLabel, MEMMemType);
    addRow(memory, 1, cacheLabel, MEMCacheSize);

    groupBox6 = named<QGroupBox>(this, "groupBox6");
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

    groupBox8 = named<QGroupBox>(this, "groupBox8");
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

    auto* page = new QGridLayout(this);
    page->addWidget(groupBox7, 0, 0);
    page->addWidget(groupBox8, 1, 0);
    // Spans both rows of the left column, so its height does not force a gap between the two
    // groups there.
    page->addWidget(groupBox6, 0, 1, 2, 1, Qt::AlignTop);
    // Row 2 is empty and absorbs the spare height, keeping the groups at the top.
    page->setRowStretch(2, 1);

    bindings.add(row("MEMORY", "Type"), MEMMemType, Shows::Index);
    bindings.add(row("MEMORY", "Cache"), MEMCacheSize, Shows::Digits);
    bindings.add(row("ULA", "TicksPerFrame"), ULATicksPerFrame, Shows::Digits);
    bindings.add(row("ULA", "TicksPerLine"), ULATicksPerLine, Shows::Digits);
    bindings.add(row("ULA", "TicksBeforePaper"), ULATicksBeforePaper, Shows::Digits);
    bindings.add(row("ULA", "EvenM1"), ULAEvenM1, Shows::Flag);
    bindings.add(row("ULA", "RealClock"), ULARealClock, Shows::Flag);
    bindings.add(row("SYSTEM", "ExtCommands"), SYSExtCommands, Shows::Flag);
    bindings.add(row("SYSTEM", "ExactZ80"), SYSExactZ80, Shows::Flag);
    bindings.add(row("INPUT", "Gamepad"), INPUTGamepad, Shows::Flag);
    // Stored by position, which is why load must have appended the "RAM" item before this binding
    // is shown.
    bindings.add(row("SYSTEM", "ResetTo"), SYSResetTo, Shows::Index);
    // The values 0, 2 and 3 leave out 1, so the position would not do: "Issue 2" is item 1 but
    // stands for 2.
    bindings.add(row("INPUT", "EarBit"), INPUTEarBit, Shows::ItemData);
}

// Fills three lists besides the texts. Clearing the reset list also removes a "RAM" entry, which
// only the next load can put back.
void SystemTab::retranslate()
{
    groupBox7->setTitle(tr("Memory"));
    memTypeLabel->setText(tr("Model (mem size)"));
    MEMMemType->clear();
    // The position is the stored model number, so a new model belongs at the end; inserting one
    // earlier would change what existing settings mean.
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
    // One digit more than the cache size gets, so up to 999999 ticks can be entered.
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
    // These five items are the fixed part of the list. Adding or removing one shifts the place
    // where load appends "RAM", so ResetRam would have to change with it.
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

// Puts the deck's image and eject buttons above five check boxes. The boxes are bound to settings;
// the two buttons get no binding here.
TapeTab::TapeTab(QWidget* parent) : Tab(parent, "TapePage")
{
    tapeGroup = named<QGroupBox>(this, "tapeGroup");
    auto* deck = new QGridLayout(tapeGroup);
    deck->setColumnStretch(0, 1);
    // Created directly as an ImageButton, since setImageName relies on that type.
    TAPEImage = new ImageButton(tapeGroup);
    TAPEImage->setObjectName(QStringLiteral("TAPEImage"));
    TAPEImage->setCursor(Qt::PointingHandCursor);
    TAPEEject = named<QPushButton>(tapeGroup, "TAPEEject");
    // Measured the same way as the drives' eject buttons, so both pages look alike in any font.
    TAPEEject->setFixedWidth(TAPEEject->fontMetrics().horizontalAdvance(QStringLiteral("XXXX")) + 12);
    deck->addWidget(TAPEImage, 0, 0);
    deck->addWidget(TAPEEject, 0, 1);

    tapeSettingsGroup = named<QGroupBox>(this, "tapeSettingsGroup");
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

    auto* page = new QVBoxLayout(this);
    page->addWidget(tapeGroup);
    page->addWidget(tapeSettingsGroup);
    page->addStretch(1);

    bindings.add(row("TAPE", "Traps"), TAPETraps, Shows::Flag);
    bindings.add(row("TAPE", "FastForward"), TAPEFastForward, Shows::Flag);
    bindings.add(row("TAPE", "AutoStart"), TAPEAutoStart, Shows::Flag);
    bindings.add(row("TAPE", "Sound"), TAPESound, Shows::Flag);
    bindings.add(row("TAPE", "DetectLoader"), TAPEDetectLoader, Shows::Flag);
}

// Puts the button back to the text for an empty deck, so the name of a tape in the deck must be
// set again after a change of language.
void TapeTab::retranslate()
{
    tapeGroup->setTitle(tr("Tape deck"));
    setImageName(TAPEImage, tr("-no tape-"));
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
}

// Builds four rows of label, file name and choose button, one for each ROM slot. Only the file
// names are bound; the choose buttons get no binding here.
RomTab::RomTab(QWidget* parent) : Tab(parent, "RomPage")
{
    romGroup = named<QGroupBox>(this, "romGroup");
    auto* grid = new QGridLayout(romGroup);
    // The file name's column takes the spare width, so long paths show more of themselves in a
    // wider dialog.
    grid->setColumnStretch(1, 1);
    for (int slot = 0; slot < 4; ++slot) {
        ROMLabel[slot] = new QLabel(romGroup);
        ROMLabel[slot]->setObjectName(numbered("ROMLabel", slot));
        ROMFile[slot] = new QLineEdit(romGroup);
        ROMFile[slot]->setObjectName(numbered("ROMFile", slot));
        ROMFile[slot]->setMinimumWidth(320);
        ROMChoose[slot] = new QPushButton(romGroup);
        ROMChoose[slot]->setObjectName(numbered("ROMChoose", slot));
        // Fills columns 0 and 1 and makes the file field the label's buddy; the choose button then
        // goes into column 2 of the same row.
        addRow(grid, slot, ROMLabel[slot], ROMFile[slot]);
        grid->addWidget(ROMChoose[slot], slot, 2);
    }
    romHelpLabel = named<QLabel>(this, "romHelpLabel");
    // Wrapping lets the long help text run over several lines; on one line it would stretch the
    // whole dialog.
    romHelpLabel->setWordWrap(true);
    auto* page = new QVBoxLayout(this);
    page->addWidget(romGroup);
    page->addWidget(romHelpLabel);
    page->addStretch(1);

    // Slot numbers index these keys and romNames in retranslate alike, so both lists must keep the
    // same order: slot 2 is "TRDos" here and "TR-DOS ROM" there.
    static const char* const keys[4] = {"Basic128", "Basic48", "TRDos", "System"};
    for (int slot = 0; slot < 4; ++slot)
        bindings.add(row("ROMS", keys[slot]), ROMFile[slot], Shows::Path);
}

// Touches only labels, tooltips and captions. The file names in the fields stay as they are, so
// this page loses nothing when the language changes.
void RomTab::retranslate()
{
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
}

}  // namespace options
