#pragma once
// The traffic of an FTP component collected as its log writes it, for tests that look for the
// commands and replies that went by.

#include <string>

class TNyFTP;
class TNyLogDebug;

// Makes `log` the intercept of `ftp` and appends each line it writes, without times and with
// "\n", to `trace`. `log` and `trace` must outlive the traffic.
void TraceTraffic(TNyLogDebug& log, TNyFTP& ftp, std::string& trace);
