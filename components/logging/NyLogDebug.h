#pragma once
// A traffic log that delivers its lines to a file, to the debugger output or
// only to OnLogItem.

#include <functional>
#include <memory>
#include <string>

#include "FileStream.h"
#include "NyException.h"
#include "NyLogBase.h"

NY_DECLARE_EXCEPTION(ENyCanNotChangeTarget, ENyException);

enum TNyLogDebugTarget : uint8_t { ltFile, ltDebugOutput, ltEvent };

// The handler may change the text; the changed text is what the target gets.
using TLogItemEvent = std::function<void(TComponent* sender, std::string& text)>;

class TNyLogDebug : public TNyLogBase {
public:
    explicit TNyLogDebug(TComponent* owner)
        : TNyLogBase(owner)
    {
    }
    ~TNyLogDebug() override;

    std::string Filename;
    TLogItemEvent OnLogItem;
    TNyLogDebugTarget Target() const { return FTarget; }
    // Raises ENyCanNotChangeTarget while active, unless loading or designing.
    void SetTarget(TNyLogDebugTarget target);
    // With ltFile, true opens (or creates) Filename for appending and false closes it.
    void SetActive(bool active) override;

protected:
    void OutputLogLine(std::string& text) override;
    void Loaded() override;

private:
    // Opens Filename for appending, creating it when missing.
    void OpenLogFile();

    TNyLogDebugTarget FTarget = ltFile;
    std::unique_ptr<TFileStream> FLogFile;
};
