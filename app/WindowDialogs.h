#pragma once
// What the main window asks of the user outside its own controls: the save
// and open dialogs of the transfers, and the display of an exception that
// ended a handler. The window uses Qt's dialogs (TQtWindowDialogs); a test
// answers them with its own implementation.

#include <optional>
#include <string>

class TWindowDialogs {
public:
    virtual ~TWindowDialogs() = default;
    // The save dialog, preset with `fileName`; the chosen full path, nullopt when cancelled.
    virtual std::optional<std::string> ChooseSaveFile(const std::string& fileName) = 0;
    // The open dialog of the upload; the chosen full path, nullopt when cancelled.
    virtual std::optional<std::string> ChooseOpenFile() = 0;
    // Shows the message text of an exception; the window goes on afterwards.
    virtual void ShowException(const std::string& message) = 0;
};
