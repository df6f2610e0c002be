#include "NyLogDebug.h"

#include <sys/stat.h>

#include "NyMessages.h"
#include "NyUtils.h"

namespace {
bool FileExists(const std::string& fileName)
{
    struct stat info { };
    return ::stat(fileName.c_str(), &info) == 0;
}
}

TNyLogDebug::~TNyLogDebug()
{
    SetActive(false);
}

void TNyLogDebug::SetTarget(TNyLogDebugTarget target)
{
    if (Active() && !IsLoading() && !IsDesigning())
        throw ENyCanNotChangeTarget(NyMessages::CanNotChangeTarget);
    FTarget = target;
}

void TNyLogDebug::SetActive(bool active)
{
    if (active) {
        // While loading, Loaded opens the file once every property is known.
        if (FTarget == ltFile && !IsLoading() && !FLogFile)
            OpenLogFile();
    } else {
        FLogFile.reset();
    }
    TNyLogBase::SetActive(active);
}

void TNyLogDebug::Loaded()
{
    TNyLogBase::Loaded();
    if (!Active() || FTarget != ltFile || FLogFile)
        return;
    try {
        OpenLogFile();
    } catch (...) {
        TNyLogBase::SetActive(false);
        throw;
    }
}

void TNyLogDebug::OpenLogFile()
{
    auto mode = FileExists(Filename) ? TFileStream::TMode::fmOpenReadWrite : TFileStream::TMode::fmCreate;
    auto file = std::make_unique<TFileStream>(Filename, mode);
    file->SetPosition(file->Size());
    FLogFile = std::move(file);
}

void TNyLogDebug::OutputLogLine(std::string& text)
{
    if (OnLogItem)
        OnLogItem(this, text);
    switch (FTarget) {
    case ltFile:
        // Without an open file (a target switched in the designer) the line goes nowhere.
        if (FLogFile) {
            FLogFile->Write(text.data(), static_cast<int64_t>(text.size()));
            FLogFile->Write("\r\n", 2);
        }
        break;
    case ltDebugOutput:
        WriteDebugText(text + "\r\n");
        break;
    case ltEvent:
        break;
    }
}
