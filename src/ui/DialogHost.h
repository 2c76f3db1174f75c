#pragma once
// Holds the dialogs that live for the whole run.

#include <QString>

#include "disk/HostUi.h"

class OptionsDlg;
class QFileDialog;

// Also asks the disk code's questions, each in a modal box of its own.
class DialogHost : public HostUi {
public:
    DialogHost();
    ~DialogHost();
    DialogHost(const DialogHost&) = delete;
    DialogHost& operator=(const DialogHost&) = delete;

    Answer askSaveChanged(int drive, const std::string& imageName) override;
    std::string askSaveName(int drive, const std::string& imageName) override;
    void cannotSave(const std::string& path) override;

    QString startDir;
    // The open-file dialog, kept so that it remembers its last directory.
    QFileDialog* openFileDialog = nullptr;
    // F1's dialog, made once and kept.
    OptionsDlg* options = nullptr;
};
