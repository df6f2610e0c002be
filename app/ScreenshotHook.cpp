/*
 * Reads the environment once at the call and, if a file name is set, chains two single-shot timers
 * that end in the save and quit.
 */
#include "ScreenshotHook.h"

#include <QApplication>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include "MainForm.h"

namespace {
// Waited twice, so the picture is taken no sooner than 1000 ms after the call, clicked or not.
constexpr int SettleMs = 500;

// The application's exit code stays 0; the script looks for the file.
void SaveAndQuit(TfrmMain& window, const QString& fileName)
{
    window.grab().save(fileName, "PNG");
    QCoreApplication::quit();
}
}

void InstallScreenshotHook(TfrmMain& window)
{
    QString fileName = qEnvironmentVariable("NYFTP_SCREENSHOT");
    if (fileName.isEmpty())
        return;
    const bool connect = !qEnvironmentVariable("NYFTP_SCREENSHOT_CONNECT").isEmpty();
    QTimer::singleShot(SettleMs, &window, [&window, fileName, connect] {
        if (connect)
            window.findChild<QPushButton*>(QStringLiteral("ConnectButton"))->click();
        QTimer::singleShot(SettleMs, &window, [&window, fileName] { SaveAndQuit(window, fileName); });
    });
}
