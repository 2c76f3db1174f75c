#pragma once
// Holds the dialogs that live for the whole run.

#include <QString>

#include "disk/HostUi.h"
#include "formats/FileFormats.h"

class OptionsDlg;
class QFileDialog;

// A file dialog's list of the formats that have a name for it, in the
// table's order, each entry passed through the translation of `context`.
QString formatFilters(const char* context, const char* FileFormat::*name);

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
    int askProgram(const std::vector<std::string>& names, std::vector<std::string>& notes) override;

    QString startDir;
    // The open-file dialog, kept so that it remembers its last directory.
    QFileDialog* openFileDialog = nullptr;
    // F1's dialog, made once and kept.
    OptionsDlg* options = nullptr;
};
