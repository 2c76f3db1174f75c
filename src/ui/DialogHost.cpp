/*
 * Creates the open-file dialog and the options dialog that uses it, keeps both for the object's
 * lifetime, and answers the disk code's questions in modal boxes that block until the user
 * replies. The options dialog keeps a reference to the file dialog, which fixes the order in which
 * the two are made and destroyed. The format table supplies the filter lists, and image paths
 * cross between Qt strings and byte strings on the way in and out.
 */
#include "ui/DialogHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QStringList>

#include "config/Settings.h"
#include "ui/OptionsDlg.h"

namespace {

// The images folder when there is one. The shipped default rarely exists,
// and a file dialog sent to a missing folder opens wherever one last was.
QString imagesStartDir()
{
    const QString dir = QString::fromStdString(settings.imagesDir);
    // QDir takes an empty path for the current directory, which exists, so emptiness needs its own
    // test.
    return !dir.isEmpty() && QDir(dir).exists() ? dir : QDir::currentPath();
}

}  // namespace

// The member pointer picks which of a format's names is listed, so one loop serves the drive list
// and the save list. Rows with a null name are left out, and ";;" is the separator Qt expects
// between filters.
QString formatFilters(const char* context, const char* FileFormat::*name)
{
    QStringList filters;
    for (const FileFormat& format : fileFormats())
        if (const char* shown = format.*name)
            filters << QCoreApplication::translate(context, nameFilter(shown, format.extension).c_str());
    return filters.join(QStringLiteral(";;"));
}

DialogHost::DialogHost() : startDir(imagesStartDir())
{
    openFileDialog = new QFileDialog(nullptr, QString(), startDir, QStringLiteral("*.*"));
    openFileDialog->setObjectName(QStringLiteral("Open file"));
    options = new OptionsDlg(*openFileDialog);
}

// Reverse order of creation: the options dialog goes first because it refers to the file dialog.
// Neither has a parent widget to delete it.
DialogHost::~DialogHost()
{
    delete options;
    delete openFileDialog;
}

HostUi::Answer DialogHost::askSaveChanged(int drive, const std::string& imageName)
{
    // Drive 0 is shown as A and drive 3 as D.
    QMessageBox box(QMessageBox::Question, QCoreApplication::translate("BetaDisk", "Warning!"),
                    QCoreApplication::translate("BetaDisk", "Drive %1 changed. Save?").arg(QChar('A' + drive)),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Yes);
    // Which disk it is, when it came from a file.
    if (!imageName.empty())
        box.setInformativeText(QFile::decodeName(imageName.c_str()));
    const int answer = box.exec();
    // Escape or closing the box counts as Cancel, since Qt picks the Cancel button for both.
    return answer == QMessageBox::Yes ? Answer::Yes : answer == QMessageBox::No ? Answer::No : Answer::Cancel;
}

std::string DialogHost::askSaveName(int, const std::string& imageName)
{
    // The disk's own file is what a user most often means to update.
    const QString proposed = imageName.empty() ? QStringLiteral(".") : QFile::decodeName(imageName.c_str());
    // Cancelling gives an empty name, which is returned as an empty string.
    const QString name = QFileDialog::getSaveFileName(
        nullptr, QCoreApplication::translate("BetaDisk", "Save changed file"), proposed,
        formatFilters("BetaDisk", &FileFormat::diskSaveName));
    return QFile::encodeName(name).toStdString();
}

void DialogHost::cannotSave(const std::string& path)
{
    QMessageBox::warning(nullptr, QCoreApplication::translate("BetaDisk", "Error"),
                         QCoreApplication::translate("BetaDisk", "Cannot save %1").arg(QString::fromLocal8Bit(path)),
                         QMessageBox::Ok);
}

int DialogHost::askProgram(const std::vector<std::string>& names, std::vector<std::string>&)
{
    QStringList items;
    for (const std::string& n : names)
        items << QString::fromLocal8Bit(n.c_str());
    bool ok = false;
    // The list is not editable, so the text returned is one of the items. The first is
    // preselected, and its position in names is the answer; cancelling gives -1.
    const QString chosen = QInputDialog::getItem(
        nullptr, QCoreApplication::translate("BetaDisk", "Run from disk"),
        QCoreApplication::translate("BetaDisk", "The disk has no boot but several programs. Run:"), items, 0, false,
        &ok);
    return ok ? int(items.indexOf(chosen)) : -1;
}
