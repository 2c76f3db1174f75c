#pragma once
// The options dialog's tabs, one class each: a tab makes and lays out its
// controls, gives them their texts, and binds those that show a setting to
// the setting's row. What a tab does beyond that (the drives, the tape, the
// palette list, the volume presets) is the dialog's.

#include <QWidget>
#include <array>

#include "ui/SettingsBinding.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;

namespace options {

class Tab : public QWidget {
public:
    explicit Tab(QWidget* parent, const char* name);
    // Every caption, tool tip, list entry and input mask.
    virtual void retranslate() = 0;
    // Shows the settings; a tab whose lists depend on them fills those first.
    virtual void load(const Settings& s) { bindings.load(s); }
    void store(Settings& s) const { bindings.store(s); }
    // The texts are the dialog's, translated as its own.
    static QString tr(const char* text);

    Bindings bindings;
};

class BetaDiskTab : public Tab {
public:
    explicit BetaDiskTab(QWidget* parent);
    void retranslate() override;

    QGroupBox* groupBox1;
    std::array<QLabel*, 4> BETAState;
    std::array<QCheckBox*, 4> BETAWriteProtect;
    std::array<QPushButton*, 4> BETAImages;
    std::array<QPushButton*, 4> Eject;
    QGroupBox* groupBox2;
    QCheckBox* BETATraps;
    QCheckBox* BETAAutoBoot;
    QCheckBox* BETANoDelay;
    QLabel* interleaveLabel;
    QComboBox* BETAInterleave;
};

class SoundTab : public Tab {
public:
    explicit SoundTab(QWidget* parent);
    void retranslate() override;
    void load(const Settings& s) override;
    // Names the preset the six channel sliders match, or "User defined".
    void showVolumePreset();
    // A stereo layout for the three channels; 0 ("User defined") keeps them.
    void applyVolumePreset(int preset);

    QGroupBox* groupBox5;
    QLabel* deviceLabel;
    QLineEdit* SNDDevice;
    QLabel* frequencyLabel;
    QLineEdit* SNDFrequency;
    QLabel* soundRestartLabel;
    QGroupBox* buttonGroup2;
    QRadioButton* SNDAY;
    QRadioButton* SNDYM;
    QCheckBox* SNDAY35;
    std::array<QLabel*, 3> Chan;  // ChanA, ChanB, ChanC
    std::array<QLabel*, 3> LR;    // LRA, LRB, LRC
    // AL, AR, BL, BR, CL, CR: the order of SOUND/AYVolume.
    std::array<QSlider*, 6> SNDVolChannel;
    std::array<QLabel*, 6> VolChannel;
    QLabel* volumePresetLabel;
    QComboBox* SNDVol;
    QGroupBox* groupBox4;
    // Soundrive, Covox #DD, Covox #FB, beeper.
    std::array<QLabel*, 4> digitalLabel;
    std::array<QSlider*, 4> SNDVolDigital;
    std::array<QLabel*, 4> VolDigital;
    QCheckBox* SNDTurboSound;
    // What every back-end hears.
    QGroupBox* outputGroup;
    QLabel* outputVolumeLabel;
    QSlider* SNDVolume;
    QLabel* VolOutput;
    QCheckBox* SNDBandLimited;
};

class VideoTab : public Tab {
public:
    explicit VideoTab(QWidget* parent);
    void retranslate() override;
    void load(const Settings& s) override;

    QGroupBox* groupBox5_2;
    QCheckBox* VIDFullScreen;
    QLabel* skipFramesLabel;
    QSpinBox* VIDSkipFrames;
    QLabel* scaleLabel;
    QSpinBox* VIDScale;
    QLabel* screenshotFormatLabel;
    QComboBox* VIDScreenshotFormat;
    QLabel* palettePresetLabel;
    QComboBox* VIDPalettes;
    QLabel* usualLabel;
    QLabel* brightLabel;
    std::array<QPushButton*, 16> VIDColor;
    QGroupBox* buttonGroup1;
    QCheckBox* VIDAsyncBlit;
    QCheckBox* VIDDoubleBuf;
    QCheckBox* VIDHWSurface;
    QLabel* videoRestartLabel;
};

class SystemTab : public Tab {
public:
    explicit SystemTab(QWidget* parent);
    void retranslate() override;
    void load(const Settings& s) override;

    QGroupBox* groupBox7;
    QLabel* memTypeLabel;
    QComboBox* MEMMemType;
    QLabel* cacheLabel;
    QLineEdit* MEMCacheSize;
    QGroupBox* groupBox6;
    QLabel* ticksPerFrameLabel;
    QLineEdit* ULATicksPerFrame;
    QLabel* ticksPerLineLabel;
    QLineEdit* ULATicksPerLine;
    QLabel* ticksBeforePaperLabel;
    QLineEdit* ULATicksBeforePaper;
    QCheckBox* ULAEvenM1;
    QCheckBox* ULARealClock;
    QGroupBox* groupBox8;
    QCheckBox* SYSExtCommands;
    QCheckBox* SYSExactZ80;
    QCheckBox* INPUTGamepad;
    QLabel* resetToLabel;
    QComboBox* SYSResetTo;
    QLabel* earBitLabel;
    QComboBox* INPUTEarBit;
};

class TapeTab : public Tab {
public:
    explicit TapeTab(QWidget* parent);
    void retranslate() override;

    QGroupBox* tapeGroup;
    QPushButton* TAPEImage;
    QPushButton* TAPEEject;
    QGroupBox* tapeSettingsGroup;
    QCheckBox* TAPETraps;
    QCheckBox* TAPEFastForward;
    QCheckBox* TAPEAutoStart;
    QCheckBox* TAPESound;
    QCheckBox* TAPEDetectLoader;
};

// Basic128, Basic48, TRDos, System: each a file name (":N" for a page of a
// larger file) and a button to choose one.
class RomTab : public Tab {
public:
    explicit RomTab(QWidget* parent);
    void retranslate() override;

    QGroupBox* romGroup;
    std::array<QLabel*, 4> ROMLabel;
    std::array<QLineEdit*, 4> ROMFile;
    std::array<QPushButton*, 4> ROMChoose;
    QLabel* romHelpLabel;
};

// A drive's or the deck's image button: the whole file name when it fits,
// else its middle left out, so that a long path neither widens the dialog
// nor loses its end.
void setImageName(QPushButton* button, const QString& name);

}  // namespace options
