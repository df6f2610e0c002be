#include "QtWindowDialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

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
    // The window asks about an existing file itself, as it may offer to resume
    // it; Qt's dialog is resizable and has no read-only check box to hide.
    FSaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    FSaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    FSaveDialog1->setFileMode(QFileDialog::AnyFile);
    FSaveDialog1->setOption(QFileDialog::DontConfirmOverwrite);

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

TResumeChoice TQtWindowDialogs::AskResume(const std::string& fileName, int64_t localSize, int64_t remoteSize)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Resume?"),
        QStringLiteral("%1 holds %2 of the remote file's %3 bytes.\n\nResume the download from there, or replace the file?")
            .arg(QString::fromStdString(fileName), QLocale().toString(static_cast<qlonglong>(localSize)),
                QLocale().toString(static_cast<qlonglong>(remoteSize))),
        QMessageBox::NoButton, FWindow);
    QPushButton* resume = box.addButton(QStringLiteral("Resume"), QMessageBox::AcceptRole);
    QPushButton* replace = box.addButton(QStringLiteral("Replace"), QMessageBox::DestructiveRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(resume);
    box.exec();
    if (box.clickedButton() == resume)
        return TResumeChoice::Resume;
    return box.clickedButton() == replace ? TResumeChoice::Replace : TResumeChoice::Cancel;
}

bool TQtWindowDialogs::ConfirmReplace(const std::string& fileName)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Replace?"),
        QStringLiteral("%1 already exists.\n\nReplace it?").arg(QString::fromStdString(fileName)), QMessageBox::NoButton,
        FWindow);
    QPushButton* replace = box.addButton(QStringLiteral("Replace"), QMessageBox::AcceptRole);
    box.setDefaultButton(box.addButton(QMessageBox::Cancel));
    box.exec();
    return box.clickedButton() == replace;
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
