// The client application: one main window on Qt's event loop.

#include <exception>

#include <QApplication>

#include "MainForm.h"
#include "NyUtils.h"
#include "QtWindowDialogs.h"
#include "ScreenshotHook.h"

int main(int argc, char* argv[])
{
    OpenNullOnClosedStandardDescriptors();
    QApplication application(argc, argv);
    try {
        TfrmMain frmMain;
        frmMain.show();
        InstallScreenshotHook(frmMain);
        application.exec();
    } catch (const std::exception& error) {
        TQtWindowDialogs::ShowExceptionMessage(nullptr, QString::fromStdString(error.what()));
    }
    return 0;
}
