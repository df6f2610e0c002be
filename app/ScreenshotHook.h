#pragma once
// For the project's screenshot script, not a setting of the client: with
// NYFTP_SCREENSHOT naming a PNG file, the shown window is saved into it and
// the application quits. With NYFTP_SCREENSHOT_CONNECT set as well, the window
// clicks Connect first (host, user and password as the window has them).

class TfrmMain;

void InstallScreenshotHook(TfrmMain& window);
