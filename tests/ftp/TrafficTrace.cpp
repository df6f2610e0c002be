/*
 * Collects an FTP component's traffic as text lines, with the log set up before it becomes the
 * component's intercept.
 */
#include "TrafficTrace.h"

#include "NyFTP.h"
#include "NyLogDebug.h"

void TraceTraffic(TNyLogDebug& log, TNyFTP& ftp, std::string& trace)
{
    log.LogTime = false;
    log.SetTarget(ltEvent);
    log.OnLogItem = [&trace](TComponent*, std::string& text) { trace += text + "\n"; };
    log.SetActive(true);
    ftp.SetIntercept(&log);
    ftp.SetInterceptEnabled(true);
}
