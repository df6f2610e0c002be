/*
 * Holds the message templates that the site store fills through Format, with the values taken in
 * the order of the %s marks. Changing the number or order of the marks means changing the argument
 * lists that use them.
 */
#include "NySiteMessages.h"

namespace NySiteMessages {
const char* const NotJson = "The site file \"%s\" is damaged: %s";
const char* const NotASiteList = "The site file \"%s\" is damaged: it holds no list of sites";
// The site comes from SiteLabel, which brings its own quotes: site "Home" has a Passive that is
// not true or false.
const char* const BadField = "The site file \"%s\" is damaged: site %s has a %s that is not %s";
const char* const BadPort = "The site file \"%s\" is damaged: site %s has a Port that is not a number from 0 to 65535";
const char* const BadTls = "The site file \"%s\" is damaged: site %s has a Tls other than None, Explicit or Implicit";
// The name is empty here, so the label reads like number 3.
const char* const NoName = "The site file \"%s\": site %s has no name";
const char* const SlashInName = "The site file \"%s\": the site name \"%s\" holds a \"/\"";
const char* const RepeatedName = "The site file \"%s\": the site name \"%s\" is used twice";
const char* const ControlChar = "The site file \"%s\": site %s has a control character in its %s";
const char* const NotUtf8 = "The site file \"%s\": site %s has a %s that is not UTF-8 text";
const char* const CannotWrite = "The site file \"%s\" cannot be written: %s";
const char* const CannotRead = "The site file \"%s\" cannot be read: %s";
const char* const KeyringUnavailable = "The desktop keyring cannot be reached: %s";
const char* const KeyringNeedsApplication = "The desktop keyring cannot be reached without a running Qt application";
}
