#pragma once
// The window's local pane: the user's own files beside the remote listing, a folder at a time
// (a path field and Up above a sortable list of name, size, type and modified time). It starts in
// the folder of last time, kept in FtpHost.ini, else in the home folder, never the working folder
// of the process. Selected rows drag out as file URLs (text/uri-list); remote entries dropped
// onto it are announced with the local folder they are to go to, for the window to download.

#include <QString>
#include <QWidget>

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPoint;
class QPushButton;
class QTreeView;
class TLocalSortModel;

class TLocalPane : public QWidget {
    Q_OBJECT

public:
    // The folder is remembered in `iniFileName` (FtpHost.ini).
    explicit TLocalPane(QString iniFileName, QWidget* parent = nullptr);

    // The absolute path of the folder shown.
    QString CurrentFolder() const;
    // Shows `folder` (a relative path counts from the current folder) and remembers it for the
    // next start; a folder that is not there is refused in the pane's status line.
    void SetFolder(const QString& folder);

    // Puts the pane's controls into the focus chain right after `previous`, in their order on screen.
    void ChainFocusAfter(QWidget* previous);

signals:
    // Remote entries were dropped: onto a folder's row (`localFolder` is that folder) or anywhere
    // else on the pane (the current folder).
    void RemoteEntriesDropped(QString localFolder);

protected:
    // The list's keys (Enter opens a folder, Backspace goes up) and the drops onto its rows.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The remembered folder while it is there, else the home folder.
    QString StartFolder() const;
    // `folder`, absolute and clean, shown when it is a folder; false (and nothing changes) when not.
    bool ShowFolder(const QString& folder);
    void RememberFolder();
    void OpenRow(const QModelIndex& index);
    void GoUp();
    // A drag of remote entries is taken as a copy; any other is refused.
    static bool TakeDrag(QDropEvent* event);
    // The folder a drop at `position` of the list's viewport goes to.
    QString DropFolder(const QPoint& position) const;
    void ShowStatus(const QString& text);

    QString FIniFileName;
    QString FFolder;
    // Owned by the pane as their Qt parent.
    QFileSystemModel* FModel;
    TLocalSortModel* FSortModel;
    QLineEdit* FFolderEdit;
    QPushButton* FUpButton;
    QTreeView* FView;
    QLabel* FStatus;
};
