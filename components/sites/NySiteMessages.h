#pragma once
// The texts of the site store's failures, the same in the window and in nyftp.

namespace NySiteMessages {
extern const char* const NotJson;
extern const char* const NotASiteList;
extern const char* const BadField;
extern const char* const BadPort;
extern const char* const BadTls;
extern const char* const NoName;
extern const char* const SlashInName;
extern const char* const RepeatedName;
extern const char* const ControlChar;
extern const char* const NotUtf8;
extern const char* const CannotWrite;
extern const char* const CannotRead;
extern const char* const KeyringUnavailable;
extern const char* const KeyringNeedsApplication;
}
