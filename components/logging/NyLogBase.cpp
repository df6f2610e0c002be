#include "NyLogBase.h"

#include <ctime>

namespace {
// The local date and time as the locale writes them: short date, a blank, long time.
std::string TimeStamp()
{
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char text[128];
    size_t length = std::strftime(text, sizeof text, "%x %X", &local);
    return std::string(text, length);
}

// Every CR LF pair becomes "<EOL>"; a lone CR or LF stays.
void MarkLineEnds(std::string& text)
{
    size_t found = text.find("\r\n");
    if (found == std::string::npos)
        return;
    std::string marked;
    marked.reserve(text.size() + text.size() / 8);
    size_t from = 0;
    while (found != std::string::npos) {
        marked.append(text, from, found - from);
        marked.append("<EOL>");
        from = found + 2;
        found = text.find("\r\n", from);
    }
    marked.append(text, from, std::string::npos);
    text = std::move(marked);
}

std::string Prefixed(const char* prefix, const char* bytes, int32_t count)
{
    std::string line(prefix);
    if (count > 0)
        line.append(bytes, static_cast<size_t>(count));
    return line;
}
}

void TNyLogBase::InterceptConnect(TNySocketHandle* binding)
{
    if (OnProgress)
        OnProgress();
    TNyConnectionIntercept::InterceptConnect(binding);
    LogText("Connected.");
}

void TNyLogBase::InterceptReceive(const char* bytes, int32_t count)
{
    NoteBytes(count);
    LogText(Prefixed("Recv: ", bytes, count));
}

void TNyLogBase::InterceptSend(const char* bytes, int32_t count)
{
    NoteBytes(count);
    LogText(Prefixed("Sent: ", bytes, count));
}

void TNyLogBase::InterceptDisconnect()
{
    LogText("Disconnected.");
    TNyConnectionIntercept::InterceptDisconnect();
}

void TNyLogBase::NoteBytes(int32_t count)
{
    if (count > 0 && OnProgress)
        OnProgress();
}

void TNyLogBase::SetActive(bool active)
{
    FActive = active;
}

void TNyLogBase::LogText(std::string text)
{
    if (!FActive)
        return;
    if (LogTime)
        text.insert(0, TimeStamp() + ": ");
    MarkLineEnds(text);
    OutputLogLine(text);
}
