#include "ScreenshotHook.h"

#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include "MainForm.h"
#include "NyFTP.h"

namespace {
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
    QString server = qEnvironmentVariable("NYFTP_SCREENSHOT_CONNECT");
    QTimer::singleShot(SettleMs, &window, [&window, fileName, server] {
        int colon = server.lastIndexOf(QLatin1Char(':'));
        if (colon > 0) {
            window.findChild<QLineEdit*>(QStringLiteral("FtpServerEdit"))->setText(server.left(colon));
            window.NyFTP1()->Port = server.mid(colon + 1).toInt();
            window.findChild<QPushButton*>(QStringLiteral("ConnectButton"))->click();
        }
        QTimer::singleShot(SettleMs, &window, [&window, fileName] { SaveAndQuit(window, fileName); });
    });
}
