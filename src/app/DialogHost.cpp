#include "app/DialogHost.h"

#include <QFileDialog>

#include "config/Settings.h"

QFileDialog* openFileDialog = nullptr;

DialogHost::DialogHost() : startDir(QString::fromStdString(settings.imagesDir))
{
    openFileDialog = new QFileDialog(nullptr, QString(), startDir, QStringLiteral("*.*"));
    openFileDialog->setObjectName(QStringLiteral("Open file"));
}

DialogHost::~DialogHost()
{
    delete openFileDialog;
    openFileDialog = nullptr;
}
