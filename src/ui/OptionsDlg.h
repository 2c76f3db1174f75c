#pragma once
// The options dialog: the settings a user changes by hand, the images in the
// four drives, and reloading or saving tovel.ini. The settings are copied
// into the controls when it opens and back only when it closes with OK;
// the drive buttons, Reload and Save act at once.

#include <QDialog>
#include <array>
#include <string>

#include "ui/OptionsTabs.h"

class Computer;
struct Settings;
class QFileDialog;
class QLabel;
class QPushButton;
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
    // The image went into drive A, and there is no TR-DOS ROM to boot it.
    bool lacksTrDosRom = false;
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

    // One class a tab, in the order they are shown.
    options::BetaDiskTab* betaTab;
    options::SoundTab* soundTab;
    options::VideoTab* videoTab;
    options::SystemTab* systemTab;
    options::TapeTab* tapeTab;
    options::RomTab* romTab;
    std::array<options::Tab*, 6> tabs() const { return {betaTab, soundTab, videoTab, systemTab, tapeTab, romTab}; }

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
    // The controls' values into s.
    void storeToSettings(Settings& s);

    Computer* machine_ = nullptr;
    QFileDialog& openFileDialog_;
};
