#include "QtWindowDialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

TQtWindowDialogs::TQtWindowDialogs(
    QWidget* window, std::function<std::string()> lastFolder, std::function<void(const std::string&)> rememberFolder)
    : FWindow(window)
    , FLastFolder(std::move(lastFolder))
    , FRememberFolder(std::move(rememberFolder))
    , FSaveDialog1(new QFileDialog(window))
    , FUploadOpenDialog1(new QFileDialog(window))
    , FFolderDialog1(new QFileDialog(window))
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

    FFolderDialog1->setObjectName(QStringLiteral("FolderDialog1"));
    FFolderDialog1->setWindowTitle(QStringLiteral("Choose a folder"));
    FFolderDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    FFolderDialog1->setFileMode(QFileDialog::Directory);
    FFolderDialog1->setOption(QFileDialog::ShowDirsOnly);
}

std::vector<std::string> TQtWindowDialogs::Run(QFileDialog* dialog, const QString& presetName)
{
    // Qt's own start is the program's working folder, which says nothing of the user's files.
    const QString remembered = QString::fromStdString(FLastFolder());
    dialog->setDirectory(!remembered.isEmpty() && QFileInfo(remembered).isDir() ? remembered : QDir::homePath());
    if (!presetName.isEmpty())
        dialog->selectFile(presetName);
    std::vector<std::string> chosen;
    if (dialog->exec() != QDialog::Accepted)
        return chosen;
    for (const QString& file : dialog->selectedFiles())
        chosen.push_back(file.toStdString());
    if (!chosen.empty())
        FRememberFolder(QFileInfo(dialog->selectedFiles().constFirst()).absolutePath().toStdString());
    return chosen;
}

std::optional<std::string> TQtWindowDialogs::ChooseSaveFile(const std::string& fileName)
{
    std::vector<std::string> chosen = Run(FSaveDialog1, QString::fromStdString(fileName));
    if (chosen.empty())
        return std::nullopt;
    return chosen.front();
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
    return Run(FUploadOpenDialog1);
}

std::optional<std::string> TQtWindowDialogs::ChooseFolder()
{
    // The folder chosen is remembered by its parent, where the next dialog starts beside it.
    std::vector<std::string> chosen = Run(FFolderDialog1);
    if (chosen.empty())
        return std::nullopt;
    return chosen.front();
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

bool TQtWindowDialogs::ConfirmDeleteMany(int count)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Delete?"),
        QStringLiteral("Delete the %1 selected entries on the server, folders with all they hold?").arg(count),
        QMessageBox::NoButton, FWindow);
    QPushButton* remove = box.addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    // As for one entry: a second press of the Delete key, or Enter, must not remove them.
    box.setDefaultButton(box.addButton(QMessageBox::Cancel));
    box.exec();
    return box.clickedButton() == remove;
}

std::optional<std::string> TQtWindowDialogs::AskNewName(const std::string& name)
{
    bool accepted = false;
    const QString text = QInputDialog::getText(FWindow, QStringLiteral("Rename"), QStringLiteral("New name:"),
        QLineEdit::Normal, QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())), &accepted);
    if (!accepted)
        return std::nullopt;
    return text.toStdString();
}

std::optional<std::string> TQtWindowDialogs::AskNewFolderName()
{
    bool accepted = false;
    const QString text = QInputDialog::getText(
        FWindow, QStringLiteral("New folder"), QStringLiteral("Folder name:"), QLineEdit::Normal, {}, &accepted);
    if (!accepted)
        return std::nullopt;
    return text.toStdString();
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
