#pragma once
// Holds the dialogs that live for the whole run.

#include <QString>

class QFileDialog;

// The open-file dialog, kept so that it remembers its last directory.
extern QFileDialog* openFileDialog;

class DialogHost {
public:
    DialogHost();
    ~DialogHost();
    DialogHost(const DialogHost&) = delete;
    DialogHost& operator=(const DialogHost&) = delete;

    QString startDir;
};
