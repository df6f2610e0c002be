// The client application: one main window on Qt's event loop.
//
//     nyftp-client [HOST]      HOST presets the host field: host, host:port, [v6] or [v6]:port

#include <exception>

#include <QApplication>
#include <QCommandLineParser>

#include "MainForm.h"
#include "NyUtils.h"
#include "QtWindowDialogs.h"

int main(int argc, char* argv[])
{
    OpenNullOnClosedStandardDescriptors();
    QApplication application(argc, argv);
    QCommandLineParser arguments;
    arguments.addHelpOption();
    arguments.addPositionalArgument(QStringLiteral("host"),
        QStringLiteral("The host field's text: host, host:port, [v6] or [v6]:port (port 21 when none)."),
        QStringLiteral("[host]"));
    arguments.process(application);
    try {
        TfrmMain frmMain;
        if (!arguments.positionalArguments().isEmpty())
            frmMain.PresetHost(arguments.positionalArguments().constFirst());
        frmMain.show();
        application.exec();
    } catch (const std::exception& error) {
        TQtWindowDialogs::ShowExceptionMessage(nullptr, QString::fromStdString(error.what()));
    }
    return 0;
}
