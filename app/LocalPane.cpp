/*
 * Shows one local folder in a sorted tree view and passes on drops of remote entries. The path
 * field, a double click, Enter, Backspace and Up all lead to SetFolder, which shows the folder
 * through ShowFolder and then stores it. The constructor calls ShowFolder directly, so starting up
 * writes nothing to the ini file. FFolder is set in ShowFolder alone, together with the view's
 * root and the path field, and is the target of a drop that hits no folder row.
 */
#include "LocalPane.h"

#include <exception>

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "IniFile.h"
#include "LocalSortModel.h"
#include "RemoteListingModel.h"

namespace {
const char* const IniSection = "LocalPane";
const char* const FolderKey = "LocalFolder";
const char* const NoSuchFolderText = "No such folder: %1";
const char* const NotRememberedText = "The folder is not remembered: %1";
}

// FSortModel is built from FModel, so FModel must stay declared before it in the class: members
// are initialised in the order of their declaration, not of this list.
TLocalPane::TLocalPane(QString iniFileName, QWidget* parent)
    : QWidget(parent)
    , FIniFileName(std::move(iniFileName))
    , FModel(new QFileSystemModel(this))
    , FSortModel(new TLocalSortModel(FModel, this))
    , FFolderEdit(new QLineEdit(this))
    , FUpButton(new QPushButton(QStringLiteral("Up"), this))
    , FView(new QTreeView(this))
    , FStatus(new QLabel(this))
{
    FFolderEdit->setObjectName(QStringLiteral("LocalFolderEdit"));
    FFolderEdit->setAccessibleName(QStringLiteral("Local folder"));
    FUpButton->setObjectName(QStringLiteral("LocalUpButton"));
    FUpButton->setAccessibleName(QStringLiteral("Up"));
    FView->setObjectName(QStringLiteral("LocalListView"));
    FView->setAccessibleName(QStringLiteral("Local files"));
    FStatus->setObjectName(QStringLiteral("LocalStatus"));
    FStatus->setAccessibleName(QStringLiteral("Local status"));

    auto* folderRow = new QHBoxLayout;
    folderRow->setContentsMargins(0, 0, 0, 0);
    folderRow->addWidget(FFolderEdit, 1);
    folderRow->addWidget(FUpButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addLayout(folderRow);
    layout->addWidget(FView, 1);
    layout->addWidget(FStatus);

    // One folder at a time, as a list: a folder is walked into, not unfolded.
    FView->setModel(FSortModel);
    FView->setRootIsDecorated(false);
    FView->setItemsExpandable(false);
    FView->setExpandsOnDoubleClick(false);
    FView->setUniformRowHeights(true);
    FView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FView->setSelectionBehavior(QAbstractItemView::SelectRows);
    FView->setSortingEnabled(true);
    // Enabling sorting takes over whatever order the header indicates, so the start order, names
    // ascending, is set after it.
    FView->sortByColumn(0, Qt::AscendingOrder);
    // The last column gives up the spare width so that the name column can take it.
    FView->header()->setStretchLastSection(false);
    FView->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    FView->setDragEnabled(true);
    FView->setDefaultDropAction(Qt::CopyAction);
    // The list takes the remote listing's rows (eventFilter); the rest of the pane takes them too.
    FView->viewport()->setAcceptDrops(true);
    // An item view gets its drag events on the viewport but its keys on the view itself, hence a
    // filter on both.
    FView->viewport()->installEventFilter(this);
    FView->installEventFilter(this);
    // The path field takes dropped text as any field does, and remote entries as the pane does.
    FFolderEdit->installEventFilter(this);
    setAcceptDrops(true);

    connect(FView, &QTreeView::doubleClicked, this, &TLocalPane::OpenRow);
    connect(FUpButton, &QPushButton::clicked, this, &TLocalPane::GoUp);
    connect(FFolderEdit, &QLineEdit::returnPressed, this, [this] { SetFolder(FFolderEdit->text()); });

    // A home folder that is not there leaves the root, never the working folder.
    if (!ShowFolder(StartFolder()))
        ShowFolder(QDir::rootPath());
}

QString TLocalPane::CurrentFolder() const
{
    return FFolder;
}

QString TLocalPane::StartFolder() const
{
    const QString remembered
        = QString::fromStdString(TIniFile(FIniFileName.toStdString()).ReadString(IniSection, FolderKey, ""));
    // A relative path in the file is passed over, since QFileInfo would resolve it against the
    // process's working folder.
    if (!remembered.isEmpty() && QDir::isAbsolutePath(remembered) && QFileInfo(remembered).isDir())
        return remembered;
    return QDir::homePath();
}

void TLocalPane::SetFolder(const QString& folder)
{
    // ShowFolder clears the status when it succeeds, so messages about the change are set after
    // it. On a refusal the path field keeps the text typed.
    if (!ShowFolder(folder)) {
        ShowStatus(QString::fromLatin1(NoSuchFolderText).arg(folder));
        return;
    }
    RememberFolder();
}

void TLocalPane::ChainFocusAfter(QWidget* previous)
{
    // Each call places its second widget right after its first, so the chain is built from the
    // front.
    QWidget::setTabOrder(previous, FFolderEdit);
    QWidget::setTabOrder(FFolderEdit, FUpButton);
    QWidget::setTabOrder(FUpButton, FView);
}

bool TLocalPane::ShowFolder(const QString& folder)
{
    // A typed relative path is taken from the folder shown, not from the process's working folder.
    const QString path = QDir::cleanPath(QDir(FFolder.isEmpty() ? QDir::homePath() : FFolder).absoluteFilePath(folder));
    // Empty text needs its own test, as it resolves to the base folder and would pass as a valid
    // one. From "/home/a", "../b" gives "/home/b", but "" gives "/home/a".
    if (folder.isEmpty() || !QFileInfo(path).isDir())
        return false;
    FFolder = path;
    FModel->setRootPath(path);
    // The view works on the sort model's indexes, so the file model's index is mapped before it
    // becomes the root.
    FView->setRootIndex(FSortModel->mapFromSource(FModel->index(path)));
    FView->scrollToTop();
    FFolderEdit->setText(path);
    FUpButton->setEnabled(!QDir(path).isRoot());
    ShowStatus(QString());
    return true;
}

void TLocalPane::RememberFolder()
{
    // A folder that cannot be remembered is still shown; the status line tells why it will not come back.
    try {
        // The settings folder may not exist before the first write; mkpath leaves an existing one
        // as it is.
        QDir().mkpath(QFileInfo(FIniFileName).path());
        TIniFile(FIniFileName.toStdString()).WriteString(IniSection, FolderKey, FFolder.toStdString());
    } catch (const std::exception& error) {
        ShowStatus(QString::fromLatin1(NotRememberedText).arg(QString::fromUtf8(error.what())));
    }
}

void TLocalPane::OpenRow(const QModelIndex& index)
{
    const QModelIndex source = FSortModel->mapToSource(index);
    // Enter can arrive with no current row, which gives an invalid index. Files are left alone.
    if (source.isValid() && FModel->isDir(source))
        SetFolder(FModel->filePath(source));
}

void TLocalPane::GoUp()
{
    QDir folder(FFolder);
    // cdUp fails at the root. The test matters for Backspace, which gets here even while the Up
    // button is disabled.
    if (folder.cdUp())
        SetFolder(folder.path());
}

void TLocalPane::ShowStatus(const QString& text)
{
    FStatus->setText(text);
}

bool TLocalPane::TakeDrag(QDropEvent* event)
{
    // Enter and move events derive from QDropEvent, so this one test serves all three stages of a
    // drag.
    if (!event->mimeData()->hasFormat(QLatin1String(TRemoteListingModel::EntriesMimeType))) {
        event->ignore();
        return false;
    }
    // The action is set before accepting, so that a source proposing a move is answered with a
    // copy.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

QString TLocalPane::DropFolder(const QPoint& position) const
{
    // indexAt expects viewport coordinates. Over blank space it gives an invalid index, which
    // stays invalid when mapped, so the drop goes to the current folder.
    const QModelIndex source = FSortModel->mapToSource(FView->indexAt(position));
    return source.isValid() && FModel->isDir(source) ? FModel->filePath(source) : FFolder;
}

bool TLocalPane::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FView->viewport()) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
            // Local files dropped onto their own list go nowhere: only remote entries are taken.
            TakeDrag(static_cast<QDropEvent*>(event));
            // True also for a refused drag: otherwise the tree view's own drag handling would see
            // the event and could answer differently.
            return true;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (TakeDrag(drop))
                emit RemoteEntriesDropped(DropFolder(drop->position().toPoint()));
            return true;
        }
        default:
            return QWidget::eventFilter(watched, event);
        }
    }
    if (watched == FFolderEdit) {
        const bool drag
            = event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove || event->type() == QEvent::Drop;
        // Only the three drag types are cast; for any other event the pointer stays null and the
        // field handles the event itself.
        auto* drop = drag ? static_cast<QDropEvent*>(event) : nullptr;
        if (!drop || !drop->mimeData()->hasFormat(QLatin1String(TRemoteListingModel::EntriesMimeType)))
            return QWidget::eventFilter(watched, event);
        TakeDrag(drop);
        if (event->type() == QEvent::Drop)
            emit RemoteEntriesDropped(FFolder);
        return true;
    }
    if (watched == FView && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Enter on the number pad carries KeypadModifier, so that flag is masked out and the key
        // still opens a folder. Shift+Enter or Ctrl+Backspace goes on to the view.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return QWidget::eventFilter(watched, event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            OpenRow(FView->currentIndex());
            return true;
        case Qt::Key_Backspace:
            GoUp();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TLocalPane::dragEnterEvent(QDragEnterEvent* event)
{
    TakeDrag(event);
}

void TLocalPane::dragMoveEvent(QDragMoveEvent* event)
{
    TakeDrag(event);
}

void TLocalPane::dropEvent(QDropEvent* event)
{
    if (TakeDrag(event))
        emit RemoteEntriesDropped(FFolder);
}
