/*
 * Runs the options dialog: each tab loads its controls from the settings record and stores them
 * back on OK, while this class joins the tabs to the machine, the settings file and the shared
 * file dialog. exec drives a run: it fills the controls, waits, stores and sanitizes on OK, then
 * configures the machine. Disk and tape buttons work on the machine directly, so Cancel does not
 * undo them. The three choosers share one file dialog, so the ROM and tape choosers put the drive
 * filter back after using their own. Messages for the caller gather in failure during the run.
 */
#include "ui/OptionsDlg.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "io/Outcome.h"
#include "config/Settings.h"
#include "config/SettingsFile.h"
#include "devices/Keyboard.h"
#include "formats/DiskBoot.h"
#include "formats/FileFormats.h"
#include "machine/Computer.h"
#include "ui/DialogHost.h"

namespace {

// Makes a child widget that its Qt parent will delete, and gives it an object name by which it can
// be found or styled.
template <class W>
W* named(QWidget* parent, const char* name)
{
    auto* w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

}  // namespace

// Builds the widgets first, then captions them, then connects the signals. Both later steps
// dereference the tabs and buttons, so they must stay after the creation of all of them.
OptionsDlg::OptionsDlg(QFileDialog& fileDialog, QWidget* parent) : QDialog(parent), openFileDialog_(fileDialog)
{
    setObjectName(QStringLiteral("OptionsDlg"));
    setSizeGripEnabled(true);

    tabWidget = named<QTabWidget>(this, "tabWidget");
    betaTab = new options::BetaDiskTab(tabWidget);
    soundTab = new options::SoundTab(tabWidget);
    videoTab = new options::VideoTab(tabWidget);
    systemTab = new options::SystemTab(tabWidget);
    tapeTab = new options::TapeTab(tabWidget);
    romTab = new options::RomTab(tabWidget);
    // Captions start empty because languageChange sets them by position; the order of tabs() must
    // therefore match the indexes used there.
    for (options::Tab* tab : tabs())
        tabWidget->addTab(tab, QString());

    settingsFileLabel = named<QLabel>(this, "settingsFileLabel");
    settingsFileLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    settingsFileLabel->setWordWrap(true);
    buttonReload = named<QPushButton>(this, "buttonReload");
    buttonOk = named<QPushButton>(this, "buttonOk");
    // Enter presses OK unless another button has the focus.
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

// Puts the chosen path into the slot's text field and nothing more; like the other fields, it
// reaches the settings through storeToSettings.
void OptionsDlg::chooseRom(int slot)
{
    openFileDialog_.setNameFilter(tr("ROM images (*.rom *.ROM *.bin *.BIN)") + QStringLiteral(";;") + tr("All files (*)"));
    openFileDialog_.setFileMode(QFileDialog::ExistingFile);
    openFileDialog_.setAcceptMode(QFileDialog::AcceptOpen);
    const bool chosen = openFileDialog_.exec() == QDialog::Accepted && !openFileDialog_.selectedFiles().isEmpty();
    // Restored whether or not a file was chosen, because chooseImage sets no filter of its own and
    // relies on the drive list being there.
    openFileDialog_.setNameFilter(formatFilters("OptionsDlg", &FileFormat::driveName));
    if (chosen)
        romTab->ROMFile[slot]->setText(openFileDialog_.selectedFiles().first());
}

// Called once, at the end of construction; a second call would connect each signal again and run
// its slot twice per click.
void OptionsDlg::connectSlots()
{
    connect(tapeTab->TAPEImage, &QPushButton::clicked, this, &OptionsDlg::chooseTape);
    connect(tapeTab->TAPEEject, &QPushButton::clicked, this, &OptionsDlg::ejectTape);
    connect(buttonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(buttonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(buttonReload, &QPushButton::clicked, this, &OptionsDlg::buttonReload_clicked);
    connect(buttonSave, &QPushButton::clicked, this, &OptionsDlg::buttonSave_clicked);

    using Slot = void (OptionsDlg::*)(int);
    // The order must be that of SNDVolChannel, since slider i is connected to entry i. For
    // example, entry 3 is the right side of channel B, and its slot passes 3 on to
    // channelVolumeChanged.
    static constexpr Slot channelSlots[6] = {
        &OptionsDlg::SNDVolAL_valueChanged, &OptionsDlg::SNDVolAR_valueChanged, &OptionsDlg::SNDVolBL_valueChanged,
        &OptionsDlg::SNDVolBR_valueChanged, &OptionsDlg::SNDVolCL_valueChanged, &OptionsDlg::SNDVolCR_valueChanged,
    };
    // Paired by index with SNDVolDigital in the same way: Soundrive, Covox DD, Covox FB, beeper.
    static constexpr Slot digitalSlots[4] = {
        &OptionsDlg::SNDVolSoundrv_valueChanged,
        &OptionsDlg::SNDVolCovDD_valueChanged,
        &OptionsDlg::SNDVolCovFB_valueChanged,
        &OptionsDlg::SNDVolBeepr_valueChanged,
    };
    for (int i = 0; i < 6; ++i)
        connect(soundTab->SNDVolChannel[i], &QSlider::valueChanged, this, channelSlots[i]);
    for (int i = 0; i < 4; ++i)
        connect(soundTab->SNDVolDigital[i], &QSlider::valueChanged, this, digitalSlots[i]);
    // QComboBox emits activated when the user picks an entry, not when code calls setCurrentIndex.
    // The code can thus move either preset box without having the preset applied over the sliders
    // or colours.
    connect(soundTab->SNDVol, &QComboBox::activated, this, &OptionsDlg::SNDVol_activated);
    connect(videoTab->VIDPalettes, &QComboBox::activated, this, &OptionsDlg::VIDPalettes_activated);

    using Click = void (OptionsDlg::*)();
    static constexpr Click ejectSlots[4] = {&OptionsDlg::Eject0_clicked, &OptionsDlg::Eject1_clicked,
                                            &OptionsDlg::Eject2_clicked, &OptionsDlg::Eject3_clicked};
    static constexpr Click imageSlots[4] = {&OptionsDlg::BETAImages0_clicked, &OptionsDlg::BETAImages1_clicked,
                                            &OptionsDlg::BETAImages2_clicked, &OptionsDlg::BETAImages3_clicked};
    for (int d = 0; d < 4; ++d) {
        connect(betaTab->Eject[d], &QPushButton::clicked, this, ejectSlots[d]);
        connect(betaTab->BETAImages[d], &QPushButton::clicked, this, imageSlots[d]);
    }
    // The lambda copies the button pointer, so each connection keeps its own button after the loop
    // variable moves on.
    for (QPushButton* button : videoTab->VIDColor)
        connect(button, &QPushButton::clicked, this, [this, button] { changeColor(button); });
    for (int slot = 0; slot < 4; ++slot)
        connect(romTab->ROMChoose[slot], &QPushButton::clicked, this, [this, slot] { chooseRom(slot); });
}

// Sets the texts of the frame and asks each tab to redo its own. It can run again on a live
// dialog, as it creates no widgets.
void OptionsDlg::languageChange()
{
    setWindowTitle(tr("Options"));
    tabWidget->setTabText(0, tr("BetaDisk"));
    tabWidget->setTabText(1, tr("Sound"));
    tabWidget->setTabText(2, tr("Video"));
    tabWidget->setTabText(3, tr("System"));
    tabWidget->setTabText(4, tr("Tape"));
    tabWidget->setTabText(5, tr("ROMs"));
    for (options::Tab* tab : tabs())
        tab->retranslate();
    buttonReload->setText(tr("&Reload"));
    buttonReload->setShortcut(QKeySequence(tr("Alt+R")));
    buttonOk->setText(tr("&OK"));
    buttonSave->setText(tr("Save"));
    buttonSave->setToolTip(tr("Write the settings in use to tovel.ini; changes made in this dialog count once OK is pressed"));
    buttonCancel->setText(tr("&Cancel"));
}

// The array must hold 16 entries, one for each colour button; getColors writes as many.
void OptionsDlg::setColors(const unsigned* pPalette)
{
    for (int n = 0; n < 16; ++n)
        options::paintColour(videoTab->VIDColor[n], pPalette[n]);
}

// The button itself holds the colour, so what is read back is whatever was last painted on it,
// from a palette or from the chooser.
void OptionsDlg::getColors(unsigned* pPalette)
{
    for (int n = 0; n < 16; ++n)
        pPalette[n] = options::paintedColour(videoTab->VIDColor[n]);
}

// Overwrites whatever the user has typed but not stored, both at the start of exec and after a
// reload. Image and tape names come from the machine, not from the settings record.
void OptionsDlg::loadFromSettings()
{
    for (options::Tab* tab : tabs())
        tab->load(settings);
    for (int d = 0; d < 4; ++d)
        showImageName(d);
    showTapeName();
    settingsFileLabel->setText(settingsFile.empty() ? tr("No settings file: the built-in settings")
                                                    : tr("Settings file: %1").arg(QString::fromLocal8Bit(settingsFile.c_str())));
}

// Writes into the record it is given: exec passes the live settings, while Save passes a copy.
void OptionsDlg::storeToSettings(Settings& s)
{
    for (const options::Tab* tab : tabs())
        tab->store(s);
}

int OptionsDlg::exec()
{
    // Messages are for one run of the dialog, so those from the previous run are dropped before
    // any button can set new ones.
    failure.clear();
    lacksTrDosRom = false;
    loadFromSettings();
    // Must be in place before the dialog opens, because chooseImage uses the filter as it finds
    // it.
    openFileDialog_.setNameFilter(formatFilters("OptionsDlg", &FileFormat::driveName));
    const int result = QDialog::exec();
    if (result == QDialog::Accepted) {
        storeToSettings(settings);
        // A value the machine cannot work with (an emptied field, a cache
        // larger than its RAM) never reaches it; the user sees which.
        std::vector<std::string> replaced;
        // Sanitizing comes after storing and before configure, so the machine is configured from
        // the corrected record. The warning lists the replaced values one per line.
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

// Runs when code moves a slider as well as when the user does, since valueChanged fires for both.
// The number is updated, and then the preset box is matched anew to the sliders.
void OptionsDlg::channelVolumeChanged(int channel, int value)
{
    soundTab->VolChannel[channel]->setNum(value);
    soundTab->showVolumePreset();
}

void OptionsDlg::digitalVolumeChanged(int device, int value) { soundTab->VolDigital[device]->setNum(value); }

void OptionsDlg::SNDVol_activated(int preset) { soundTab->applyVolumePreset(preset); }

void OptionsDlg::VIDPalettes_activated(int index)
{
    // Entry 0 is "User defined", so the palettes start at 1: index 1 takes namedPalettes[0], and
    // index maxPalettes takes the last one allowed.
    if (index < 1 || index > Settings::maxPalettes)
        return;
    setColors(settings.namedPalettes[size_t(index - 1)].data());
}

void OptionsDlg::changeColor(QPushButton* button)
{
    // The chooser opens on the button's present colour; cancelling leaves both the button and the
    // preset box alone.
    QColorDialog chooser(button->palette().color(QPalette::Button), this);
    chooser.setObjectName(QStringLiteral("Select color"));
    if (chooser.exec() != QDialog::Accepted || !chooser.selectedColor().isValid())
        return;
    options::paintColour(button, chooser.selectedColor().rgb());
    // An edited colour makes the set the user's own. Setting the index from code does not emit
    // activated, so the colours just painted stay.
    videoTab->VIDPalettes->setCurrentIndex(0);
}

// Asks the machine for the name; with no machine the button gets an empty one.
void OptionsDlg::showImageName(int drive)
{
    const QString name = machine_ ? QString::fromLocal8Bit(machine_->betaDisk.disks.imageName[size_t(drive)]) : QString();
    options::setImageName(betaTab->BETAImages[drive], name);
}

void OptionsDlg::ejectImage(int drive)
{
    if (machine_)
        machine_->betaDisk.disks.ejectDisk(drive);
    // Read back from the drive instead of being blanked, so the button shows what the drive holds
    // after the call.
    showImageName(drive);
}

// Picks a file, finds the format that reads it, loads it into the drive at once and, for drive 0,
// may boot it. Without a machine it does nothing.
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
    // Looks for a row whose extension ends the file name, ignoring case, and keeps a fallback on
    // the way. The first row with a drive name becomes the fallback, and a later row replaces it
    // if its pattern is in the selected filter. With rows .aaa and .bbb, "x.BBB" takes the second
    // by name, while "x" picked under the "*.bbb" filter takes it through the fallback.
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
    Outcome loaded = format->load(*machine_, path.constData(), drive);
    // Only drive 0 is booted, and only if the load was not refused; a load that ended neither Done
    // nor Refused still goes on to boot. The boot gets the outcome and can add its notes, so
    // printing waits until after it.
    const Boot boot = loaded.kind != Outcome::Refused && drive == 0 ? bootOpenedDisk(*machine_, loaded) : Boot::Quiet;
    loaded.print();
    // What the boot says is the last of the notes.
    if (boot != Boot::Quiet)
        failure = loaded.notes.back();
    else if (loaded.kind != Outcome::Done)
        failure = loaded.message;
    // Set afresh by each image loaded, so the caller sees the state after the last one.
    lacksTrDosRom = boot == Boot::NoTrDosRom;
    showImageName(drive);
}

// Shows the deck's present tape, or a placeholder when there is no machine or the name is empty.
void OptionsDlg::showTapeName()
{
    const QString name = machine_ ? QString::fromLocal8Bit(machine_->tape.name()) : QString();
    options::setImageName(tapeTab->TAPEImage, name.isEmpty() ? tr("-no tape-") : name);
}

void OptionsDlg::ejectTape()
{
    if (machine_)
        machine_->tape.eject();
    showTapeName();
}

// Offers the tape formats alone, loads the chosen file into the deck at once, and leaves any
// message in failure. Unlike chooseImage, it has no fallback by filter: a name without a tape
// extension is turned down.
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
    // Comes before the early return, so cancelling also leaves the drive list ready for
    // chooseImage.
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
    // Disk and tape formats share one loader signature with a drive argument; a tape passes 0.
    const Outcome loaded = format->load(*machine_, path.constData(), 0);
    loaded.print();
    if (loaded.kind != Outcome::Done)
        failure = loaded.message;
    showTapeName();
}

// Reads the settings file into the live record, not just into the controls, so a later Cancel does
// not bring the old values back. The machine gets them when exec ends.
void OptionsDlg::buttonReload_clicked()
{
    std::string layout;
    const QString file = QString::fromLocal8Bit(settingsFile.c_str());
    // The empty name is tested first, so loadSettings is never called without a file. On failure
    // the controls are not refilled.
    if (settingsFile.empty() || loadSettings(settingsFile.c_str(), layout) != 0) {
        QMessageBox::warning(this, tr("Error"), tr("Cannot read %1").arg(settingsFile.empty() ? tr("a settings file: there is none") : file),
                             QMessageBox::Ok);
        return;
    }
    // The keyboard layout is loaded here because neither the controls nor configure pass it on; an
    // empty name keeps the layout in use.
    if (!layout.empty())
        Keyboard::loadLayout(layout);
    loadFromSettings();
}

// What the dialog shows goes into the file; the machine gets it with OK.
void OptionsDlg::buttonSave_clicked()
{
    // Works on a copy, so saving and then cancelling leaves the live record as it was. Starting
    // from the live settings carries over values that have no control here. The copy is sanitized
    // without a message, so the file may differ from what the controls show.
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
