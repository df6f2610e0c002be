#pragma once
// What the main window asks of the user outside its own controls: the save
// and open dialogs of the transfers, what to do with a download target that
// exists, and the display of an exception that ended a handler. The window
// uses Qt's dialogs (TQtWindowDialogs); a test answers them with its own
// implementation.

#include <cstdint>
#include <optional>
#include <string>

enum class TResumeChoice { Resume, Replace, Cancel };

class TWindowDialogs {
public:
    virtual ~TWindowDialogs() = default;
    // The save dialog, preset with `fileName`; the chosen full path, nullopt when cancelled.
    // It does not ask about an existing file: the window does, with the answers below.
    virtual std::optional<std::string> ChooseSaveFile(const std::string& fileName) = 0;
    // The chosen target `fileName` holds `localSize` bytes of the remote file's
    // `remoteSize`: append the rest, download it whole over the file, or nothing.
    virtual TResumeChoice AskResume(const std::string& fileName, int64_t localSize, int64_t remoteSize) = 0;
    // The chosen target `fileName` exists and cannot be resumed: true to replace it.
    virtual bool ConfirmReplace(const std::string& fileName) = 0;
    // The open dialog of the upload; the chosen full path, nullopt when cancelled.
    virtual std::optional<std::string> ChooseOpenFile() = 0;
    // Shows the message text of an exception; the window goes on afterwards.
    virtual void ShowException(const std::string& message) = 0;
};
