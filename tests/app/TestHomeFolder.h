#pragma once
// $HOME pointed at a fresh folder while the object lives: the window's local pane starts there
// unless told otherwise, so that no test reads the home folder of the machine it runs on.

#include <filesystem>
#include <string>

#include <QByteArray>
#include <QtGlobal>

#include "TempDir.h"

class TTestHomeFolder {
public:
    TTestHomeFolder()
        : FOld(qgetenv("HOME"))
        , FHadHome(qEnvironmentVariableIsSet("HOME"))
    {
        qputenv("HOME", QByteArray::fromStdString(FDir.Path().string()));
    }
    ~TTestHomeFolder()
    {
        if (FHadHome)
            qputenv("HOME", FOld);
        else
            qunsetenv("HOME");
    }
    TTestHomeFolder(const TTestHomeFolder&) = delete;
    TTestHomeFolder& operator=(const TTestHomeFolder&) = delete;

    const std::filesystem::path& Path() const { return FDir.Path(); }
    std::filesystem::path operator/(const std::string& relative) const { return FDir / relative; }

private:
    TTempDir FDir { "nyftp-home" };
    QByteArray FOld;
    bool FHadHome;
};
