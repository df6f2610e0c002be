#include "QtWindowDialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace {
std::optional<std::string> Run(QFileDialog* dialog)
{
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    return dialog->selectedFiles().constFirst().toStdString();
}
}

TQtWindowDialogs::TQtWindowDialogs(QWidget* window)
    : FWindow(window)
    , FSaveDialog1(new QFileDialog(window))
    , FUploadOpenDialog1(new QFileDialog(window))
{
    // Qt's dialog asks before an existing file is replaced and is resizable;
    // it has no read-only check box to hide.
    FSaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    FSaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    FSaveDialog1->setFileMode(QFileDialog::AnyFile);

    FUploadOpenDialog1->setObjectName(QStringLiteral("UploadOpenDialog1"));
    FUploadOpenDialog1->setWindowTitle(QStringLiteral("Upload file...."));
    FUploadOpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    FUploadOpenDialog1->setFileMode(QFileDialog::ExistingFile);
    // Labelled "All files(*.*)"; the pattern is "*", since Qt's "*.*" would skip names without a dot.
    FUploadOpenDialog1->setNameFilter(QStringLiteral("All files(*.*) (*)"));
}

std::optional<std::string> TQtWindowDialogs::ChooseSaveFile(const std::string& fileName)
{
    FSaveDialog1->selectFile(QString::fromStdString(fileName));
    return Run(FSaveDialog1);
}

std::optional<std::string> TQtWindowDialogs::ChooseOpenFile()
{
    return Run(FUploadOpenDialog1);
}

void TQtWindowDialogs::ShowException(const std::string& message)
{
    ShowExceptionMessage(FWindow, QString::fromStdString(message));
}

void TQtWindowDialogs::ShowExceptionMessage(QWidget* parent, const QString& message)
{
    QMessageBox::critical(parent, QCoreApplication::applicationName(), message);
}
