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
    FUploadOpenDialog1->setFileMode(QFileDialog::ExistingFiles);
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
        QStringLiteral(
            "%1 holds %2 of the remote file's %3 bytes.\n\nResume the download from there, or replace the file?")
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
        QStringLiteral("%1 already exists.\n\nReplace it?").arg(QString::fromStdString(fileName)),
        QMessageBox::NoButton, FWindow);
    QPushButton* replace = box.addButton(QStringLiteral("Replace"), QMessageBox::AcceptRole);
    box.setDefaultButton(box.addButton(QMessageBox::Cancel));
    box.exec();
    return box.clickedButton() == replace;
}

std::vector<std::string> TQtWindowDialogs::ChooseOpenFiles()
{
    std::vector<std::string> files;
    if (FUploadOpenDialog1->exec() != QDialog::Accepted)
        return files;
    for (const QString& file : FUploadOpenDialog1->selectedFiles())
        files.push_back(file.toStdString());
    return files;
}

std::optional<std::string> TQtWindowDialogs::ChooseFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(FWindow, QStringLiteral("Choose a folder"));
    if (folder.isEmpty())
        return std::nullopt;
    return folder.toStdString();
}

TUploadChoice TQtWindowDialogs::AskOverwriteRemote(
    const std::string& remoteName, int64_t localSize, int64_t remoteSize, bool resumable)
{
    const QString name = QString::fromStdString(remoteName);
    QString text = remoteSize < 0
        ? QStringLiteral("The server already has %1.").arg(name)
        : QStringLiteral("The server already has %1, with %2 bytes; the file to upload has %3.")
              .arg(name, QLocale().toString(static_cast<qlonglong>(remoteSize)),
                  QLocale().toString(static_cast<qlonglong>(localSize)));
    text += resumable ? QStringLiteral("\n\nOverwrite it, or resume the upload from its end?")
                      : QStringLiteral("\n\nOverwrite it?");
    QMessageBox box(QMessageBox::Question, QStringLiteral("Overwrite?"), text, QMessageBox::NoButton, FWindow);
    QPushButton* overwrite = box.addButton(QStringLiteral("Overwrite"), QMessageBox::DestructiveRole);
    QPushButton* resume = resumable ? box.addButton(QStringLiteral("Resume"), QMessageBox::AcceptRole) : nullptr;
    box.setDefaultButton(box.addButton(QMessageBox::Cancel));
    box.exec();
    if (box.clickedButton() == overwrite)
        return TUploadChoice::Overwrite;
    return resume && box.clickedButton() == resume ? TUploadChoice::Resume : TUploadChoice::Cancel;
}

bool TQtWindowDialogs::ConfirmDelete(const std::string& name, TNyListingKind kind)
{
    const QString what = kind == TNyListingKind::Directory ? QStringLiteral("the folder")
        : kind == TNyListingKind::Link                     ? QStringLiteral("the link")
                                                           : QStringLiteral("the file");
    QMessageBox box(QMessageBox::Question, QStringLiteral("Delete?"),
        QStringLiteral("Delete %1 \u201c%2\u201d on the server?").arg(what, QString::fromStdString(name)),
        QMessageBox::NoButton, FWindow);
    QPushButton* remove = box.addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    // A second press of the Delete key, or Enter, must not remove what one press asked about.
    box.setDefaultButton(box.addButton(QMessageBox::Cancel));
    box.exec();
    return box.clickedButton() == remove;
}

bool TQtWindowDialogs::ConfirmCloseDuringTransfer()
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Close?"),
        QStringLiteral("A transfer is running.\n\nClose the window and cut it short? What came of a download is "
                       "kept as NAME.part, to be resumed."),
        QMessageBox::NoButton, FWindow);
    QPushButton* close = box.addButton(QStringLiteral("Close"), QMessageBox::DestructiveRole);
    box.setDefaultButton(box.addButton(QMessageBox::Cancel));
    box.exec();
    return box.clickedButton() == close;
}

bool TQtWindowDialogs::ConfirmCloseWithQueue(int jobs)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Close?"),
        QStringLiteral("%1 file(s) of the transfer queue are waiting or moving.\n\nClose the window and cancel "
                       "them? What came of a download is kept as NAME.part, to be resumed.")
            .arg(jobs),
        QMessageBox::NoButton, FWindow);
    QPushButton* close = box.addButton(QStringLiteral("Close"), QMessageBox::DestructiveRole);
    box.setDefaultButton(box.addButton(QMessageBox::Cancel));
    box.exec();
    return box.clickedButton() == close;
}

TCertificateChoice TQtWindowDialogs::AskTrustCertificate(
    const std::string& server, const TNyTLSCertificateInfo& certificate, const std::string& rememberedFingerprint)
{
    const bool changed = !rememberedFingerprint.empty();
    QString text = changed
        ? QStringLiteral("The certificate of %1 is not the one you chose to trust always.\n\n"
                         "Trusted fingerprint (SHA-256):\n%2\n\nNew certificate:\n")
              .arg(QString::fromStdString(server), QString::fromStdString(rememberedFingerprint))
        : QStringLiteral("The certificate of %1 is not trusted.\n\n").arg(QString::fromStdString(server));
    text += QStringLiteral("Reason: %1\nSubject: %2\nIssuer: %3\nValid from %4 to %5\nFingerprint (SHA-256):\n%6")
                .arg(QString::fromStdString(certificate.Reason), QString::fromStdString(certificate.Subject),
                    QString::fromStdString(certificate.Issuer), QString::fromStdString(certificate.NotBefore),
                    QString::fromStdString(certificate.NotAfter), QString::fromStdString(certificate.SHA256));
    QMessageBox box(changed ? QMessageBox::Warning : QMessageBox::Question,
        changed ? QStringLiteral("Certificate changed") : QStringLiteral("Untrusted certificate"), text,
        QMessageBox::NoButton, FWindow);
    QPushButton* once = box.addButton(QStringLiteral("Accept once"), QMessageBox::AcceptRole);
    QPushButton* always = box.addButton(QStringLiteral("Always"), QMessageBox::AcceptRole);
    box.setDefaultButton(box.addButton(QMessageBox::Cancel));
    box.exec();
    if (box.clickedButton() == once)
        return TCertificateChoice::AcceptOnce;
    return box.clickedButton() == always ? TCertificateChoice::Always : TCertificateChoice::Cancel;
}

void TQtWindowDialogs::ShowException(const std::string& message)
{
    ShowExceptionMessage(FWindow, QString::fromStdString(message));
}

void TQtWindowDialogs::ShowExceptionMessage(QWidget* parent, const QString& message)
{
    QMessageBox::critical(parent, QCoreApplication::applicationName(), message);
}
