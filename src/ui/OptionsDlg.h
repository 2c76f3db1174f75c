#pragma once
// The options dialog: the settings a user changes by hand, the images in the
// four drives, and reloading or saving tovel.ini. The settings are copied
// into the controls when it opens and back only when it closes with OK;
// the drive buttons, Reload and Save act at once.

#include <QDialog>
#include <array>
#include <string>

class Computer;
struct Settings;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;

class OptionsDlg : public QDialog {
    Q_OBJECT

public:
    // fileDialog: the shared open-file dialog, which must outlive this one.
    explicit OptionsDlg(QFileDialog& fileDialog, QWidget* parent = nullptr);

    // The machine whose drives and picture the dialog changes; set before exec.
    void setMachine(Computer* machine) { machine_ = machine; }
    // For the status line after the dialog: why the last image chosen in
    // it could not be loaded, or the program its boot ran instead of a boot
    // program; empty when there is nothing to say.
    std::string failure;
    // The settings file that Reload reads and Save writes, shown under the
    // tabs; empty when the program runs on its built-in settings.
    std::string settingsFile = "tovel.ini";

    // Loads the file the shared open-file dialog picks into the drive.
    virtual void chooseImage(int drive);
    // Shows the settings record in the controls.
    virtual void loadFromSettings();

    QTabWidget* tabWidget;
    QPushButton* buttonReload;
    QPushButton* buttonOk;
    QPushButton* buttonSave;
    QPushButton* buttonCancel;
    QLabel* settingsFileLabel;

    // ROMs: Basic128, Basic48, TRDos, System, each a file name (":N" for a
    // page of a larger file) and a button to choose one.
    QWidget* RomPage;
    QGroupBox* romGroup;
    std::array<QLabel*, 4> ROMLabel;
    std::array<QLineEdit*, 4> ROMFile;
    std::array<QPushButton*, 4> ROMChoose;
    QLabel* romHelpLabel;

    // BetaDisk
    QWidget* Widget2;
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

    // Sound
    QWidget* Widget3;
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

    // Video
    QWidget* TabPage;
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

    // System
    QWidget* TabPage_2;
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

    // Tape
    QWidget* TapePage;
    QGroupBox* tapeGroup;
    QPushButton* TAPEImage;
    QPushButton* TAPEEject;
    QGroupBox* tapeSettingsGroup;
    QCheckBox* TAPETraps;
    QCheckBox* TAPEFastForward;
    QCheckBox* TAPEAutoStart;
    QCheckBox* TAPESound;
    QCheckBox* TAPEDetectLoader;

public slots:
    // 16 colours 0x00RRGGBB onto the buttons, and back.
    void setColors(const unsigned* pPalette);
    void getColors(unsigned* pPalette);
    // Fills the controls, runs the dialog and on OK stores what it shows.
    int exec() override;

    void SNDVolAL_valueChanged(int value) { channelVolumeChanged(0, value); }
    void SNDVolAR_valueChanged(int value) { channelVolumeChanged(1, value); }
    void SNDVolBL_valueChanged(int value) { channelVolumeChanged(2, value); }
    void SNDVolBR_valueChanged(int value) { channelVolumeChanged(3, value); }
    void SNDVolCL_valueChanged(int value) { channelVolumeChanged(4, value); }
    void SNDVolCR_valueChanged(int value) { channelVolumeChanged(5, value); }
    void SNDVolSoundrv_valueChanged(int value) { digitalVolumeChanged(0, value); }
    void SNDVolCovDD_valueChanged(int value) { digitalVolumeChanged(1, value); }
    void SNDVolCovFB_valueChanged(int value) { digitalVolumeChanged(2, value); }
    void SNDVolBeepr_valueChanged(int value) { digitalVolumeChanged(3, value); }
    // A stereo layout for the three channels; 0 ("User defined") keeps them.
    void SNDVol_activated(int preset);
    // A named palette's colours onto the buttons; 0 ("User defined") keeps them.
    void VIDPalettes_activated(int index);
    void changeColor(QPushButton* button);
    void Eject0_clicked() { ejectImage(0); }
    void Eject1_clicked() { ejectImage(1); }
    void Eject2_clicked() { ejectImage(2); }
    void Eject3_clicked() { ejectImage(3); }
    void BETAImages0_clicked() { chooseImage(0); }
    void BETAImages1_clicked() { chooseImage(1); }
    void BETAImages2_clicked() { chooseImage(2); }
    void BETAImages3_clicked() { chooseImage(3); }
    void buttonReload_clicked();
    void buttonSave_clicked();

protected slots:
    // Every caption, tool tip, list entry and input mask.
    virtual void languageChange();

private:
    void buildBetaDiskTab();
    void buildSoundTab();
    void buildVideoTab();
    void buildSystemTab();
    void buildTapeTab();
    void buildRomTab();
    // The shared open-file dialog picks a ROM image for the slot's field.
    void chooseRom(int slot);
    // Opens a tape into the deck as F3 would; takes it out.
    void chooseTape();
    void ejectTape();
    void showTapeName();
    void connectSlots();
    void channelVolumeChanged(int channel, int value);
    void digitalVolumeChanged(int device, int value);
    void ejectImage(int drive);
    void showImageName(int drive);
    // Names the preset the six channel sliders match, or "User defined".
    void showVolumePreset();
    // The controls' values into s.
    void storeToSettings(Settings& s);

    Computer* machine_ = nullptr;
    QFileDialog& openFileDialog_;
};
