/*
 * Holds the tool's fixed texts as constant pointers to string literals, set before any dynamic
 * initialization runs. Some are whole lines with the program's name and a line feed; others are
 * bare steps and reasons that go into the slots of a line, or pieces of a longer text. Slots are
 * filled by position, so a new wording must keep their number, order and kind in step with the
 * callers. The include is needed for linking: a const at namespace scope is internal to its source
 * file unless an extern declaration comes first.
 */
#include "NyFtpMessages.h"

namespace NyFtpMessages {
// Has to be printed as it stands: the %2F in it is URL text, which a printf-like formatter would
// take for a conversion.
const char* const UsageHead
    = "Usage: nyftp [options] COMMAND ARGUMENTS\n"
      "\n"
      "Commands:\n"
      "  ls URL             list a remote directory with details (LIST); with --json one\n"
      "                     JSON object per entry (MLSD where the server has it, else LIST)\n"
      "  nlst URL           list the names in a remote directory (NLST)\n"
      "  get URL [LOCAL]    download a file; LOCAL defaults to the remote base name in the\n"
      "                     current folder, - writes to standard output\n"
      "  get URL...         download several files under their base names, one session a server\n"
      "                     (--parallel N: up to N side by side)\n"
      "  put LOCAL URL      upload a file, FIFO or device until its end (LOCAL - reads standard\n"
      "                     input); a URL ending in / stores under LOCAL's base name\n"
      "  put LOCAL... URL/  upload several files into the URL's folder in one session\n"
      "                     (--parallel N: up to N side by side)\n"
      "  rm URL             delete a remote file\n"
      "  rmdir URL          remove a remote directory\n"
      "  mkdir URL          make a remote directory (the URL may end in /)\n"
      "  rename URL NAME    rename the remote file or directory to NAME, in the same folder\n"
      "  size URL           print the size of a remote file\n"
      "  mirror URL/ LOCALDIR\n"
      "                     download the server folder's tree into LOCALDIR: the missing files\n"
      "                     and those that differ in size or time, folders made as needed\n"
      "  mirror --reverse LOCALDIR URL/\n"
      "                     upload LOCALDIR's tree to the server folder in the same way\n"
      "\n"
      "URL: ftp[s]://[user[:password]@]host[:port]/path[;type=a|i|d], percent-encoded, an IPv6\n"
      "host in brackets ([::1]); ftps:// is TLS from the connect on (implicit, port 990 by\n"
      "default); without a user the login is anonymous. The path is relative\n"
      "to the login directory: one CWD per directory, then the command on the last name;\n"
      "/%2F at its start means the root (CWD / first), %2F inside a name is part of it.\n"
      ";type=a is --ascii, ;type=i binary and ;type=d a name listing of the path.\n"
      "Each URL of a get keeps its own server (host, port, user, ftps:// or not) and its\n"
      "own ;type=: the first URL's settings are no other URL's.\n"
      "site:NAME/path takes the server of a site saved in the window (NySites.json, or\n"
      "--sites FILE): its host, port, TLS, user and passive or active mode; a path without /%2F\n"
      "starts in the site's remote folder. The password is --password-file's, else the one\n"
      "saved in the desktop keyring.\n"
      "\n"
      "Options:\n";
// The leading line feed leaves a blank line after the options. The statuses also rank, since
// TNyFtpMirror::Run joins them with std::max: a run that met 1 and 3 ends with 3, so renumbering
// would change which failure wins.
const char* const UsageTail = "\n"
                              "A get writes into a temporary file that replaces LOCAL only when the whole file came;\n"
                              "what came of a failed get is kept as LOCAL.part.\n"
                              "\n"
                              "Exit status, each failure with one line on standard error:\n"
                              "  0  success\n"
                              "  1  the server refused the operation (a 4xx or 5xx reply)\n"
                              "  2  usage: the command line, an option or the URL\n"
                              "  3  a local file: exists, cannot be read or written, does not fit a resume;\n"
                              "     a closed standard output or input that the command needs\n"
                              "  4  the network, a timeout, the proxy, or a server that broke the protocol\n"
                              "  5  the server refused the login\n"
                              "  6  TLS: the handshake failed or the server's certificate is not trusted\n"
                              "  130 after SIGINT, 143 after SIGTERM\n";
// The step comes first, then the reason. For a link at a/b on the server, a downloading mirror
// prints "nyftp: mirror a/b: skipped: a link on the server" and the line feed.
const char* const ErrorLine = "nyftp: %s: %s\n";
const char* const StepFailure = "%s: %s";
const char* const UnknownFailure = "unknown failure";

const char* const NotAnFtpUrl = "not an ftp:// or ftps:// URL";
const char* const BadPercentEscape = "bad percent escape in the URL";
const char* const NoHostInUrl = "no host in the URL";
const char* const BadHostInUrl = "bad host in the URL (an IPv6 address goes in brackets: [::1])";
// An FTP command ends at its line break, so a CR or LF inside a name would cut the command short
// and make the rest look like another one.
const char* const ControlCharInPath = "the URL's path holds CR, LF or NUL, which cannot go into an FTP command";
const char* const ControlCharInUserPart
    = "the URL's user or password holds CR, LF or NUL, which cannot go into an FTP command";
// Take the user me with the password a/b: the first / ends the host part of a URL, so what stands
// before it reads as host me and port a. Hence the hint about %2F in a message on host and port.
const char* const SlashInUserPart = "bad host or port in the URL (a / in a user or password is written %2F)";
const char* const BadPort = "bad port: %s";
const char* const BadUrlType = "bad ;type= in the URL (a, i or d expected): %s";
const char* const NameListingOnlyForListings = ";type=d goes with ls, nlst and get only";
const char* const BadProxyAddress = "bad proxy address (HOST:PORT expected): %s";
const char* const BadProxyUrl
    = "bad proxy URL (socks4://, socks4a://, socks5:// or socks5h:// [user[:password]@]host:port expected): %s";
const char* const OneProxyOnly = "only one proxy can be given";
// In active mode the server opens the data connection towards the client, so a proxy that carries
// the client's outgoing connections is not on its way.
const char* const ActiveThroughProxy
    = "--active cannot go through a proxy: the server would connect to this host past it; use passive mode";
const char* const OneTLSModeOnly = "--tls and --tls-if-available exclude each other";
// Implicit TLS starts before the first FTP command, whereas AUTH TLS upgrades a session that began
// in plain text, so one connection cannot use both.
const char* const ImplicitTLSAlready
    = "an ftps:// URL is TLS from the connect on: --tls and --tls-if-available go with ftp://";
const char* const SiteTLSAlready = "a site saved with TLS always uses it: --tls-if-available cannot go with it";
// The same conflict as ActiveThroughProxy, but here the mode comes from the saved site, so the
// text does not blame an --active that nobody typed.
const char* const SiteActiveThroughProxy
    = "a site saved in active mode cannot go through a proxy: the server would connect to this host past it";
const char* const NoSiteName = "no site name after site:";
const char* const UnknownSite = "no site named \"%s\" in %s";
const char* const SiteWithoutHost = "the site \"%s\" has no host";
const char* const SiteKeyringUnavailable = "the password of the site \"%s\": %s; give it with --password-file";
const char* const NoSavedPassword
    = "no password of the site \"%s\" is saved in the desktop keyring; give it with --password-file";
const char* const NoKeyringInThisBuild
    = "this nyftp was built without the desktop keyring: give a site's password with --password-file";
const char* const BadTLSVersion = "bad --tls-min (1.2 or 1.3 expected): %s";
// The options are spelled out by hand, so a renamed or added one needs a change here too.
const char* const TLSOptionWithoutTLS
    = "--cacert, --pin-sha256, --trust-store, --insecure, --tls-min and --tls-clear-data need --tls, "
      "--tls-if-available or an ftps:// URL";
const char* const InsecureWithCACert
    = "--insecure checks no certificate: --cacert, --pin-sha256 and --trust-store would change nothing";
const char* const BadPinnedFingerprint
    = "bad --pin-sha256 (a SHA-256 fingerprint of 64 hex digits, in pairs joined by colons or not, expected): %s";
// A whole line with its own prefix and line feed: passing it through ErrorLine would double both.
const char* const InsecureWarning = "nyftp: warning: --insecure: the server's certificate and name are not checked\n";
const char* const NotEncryptedWarning = "nyftp: warning: the server refused AUTH TLS: the session is not encrypted\n";
// Keeps the system's verdict next to the reason for trust, so a trace shows both. Like the pinned
// variant below, it has no line feed of its own.
const char* const RememberedCertificateTraceLine
    = "TLS: the server's certificate is trusted as the one remembered for %s in %s; the system's check: %s";
const char* const PinnedCertificateTraceLine
    = "TLS: the server's certificate is trusted as pinned by --pin-sha256 %s; the system's check: %s";
// The limits here and in the next four texts are plain words, not slots, so a changed range must
// be changed in the wording as well.
const char* const BadTimeout = "bad --timeout (whole seconds from 1 to 2000000 expected): %s";
const char* const BadMaxTime = "bad --max-time (whole seconds from 1 to 2000000 expected): %s";
const char* const BadParallel = "bad --parallel (a number of sessions from 1 to 16 expected): %s";
const char* const BadRetries = "bad --retries (a number from 0 to 100 expected): %s";
const char* const BadRetryDelay = "bad --retry-delay (seconds from 0 to 3600, to the millisecond, expected): %s";
const char* const ParallelOnlyForTransfers = "--parallel goes with get, put and mirror only";
const char* const UnknownOption = "unknown option: %s";
const char* const OptionNeedsValue = "option %s needs a value";
const char* const NoCommand = "no command given";
const char* const UnknownCommand = "unknown command: %s";
const char* const WrongArgumentCount = "wrong number of arguments for %s";
const char* const JsonOnlyForList = "--json goes with ls only";
const char* const ContinueOnlyForTransfers = "--continue goes with get and put only";
const char* const ParentsOnlyForMkdir = "--parents goes with mkdir only";
const char* const CreateDirsOnlyForPut = "--create-dirs goes with put only";
const char* const BadNewName = "the new name must not be empty nor hold CR, LF or NUL";
const char* const OutputDirOnlyForGet = "--output-dir goes with get only";
const char* const OutputDirOrLocal = "--output-dir takes the place of LOCAL";
const char* const SeveralSourcesNeedFolder = "several files go to a folder: the URL must end in /";
const char* const InputOnlyAlone = "standard input (-) goes only as the one file";
// Has no line feed, because the two pieces below may follow it on the same line; each brings its
// own leading comma, as in ", 1 failed, 2 not started".
const char* const Summary = "nyftp: %d of %d files, %d bytes in %s s, %s/s";
// For a mirror the failures include those outside the transfers: the callback that
// TNyFtpMirror::Transfer passes on runs the removals first and then returns FFailures.
const char* const SummaryFailed = ", %d failed";
const char* const SummaryNotStarted = ", %d not started";
const char* const ProgressFiles = "%d/%d files";
// The trailing blank separates the number from the text that follows, as in "[2] ".
const char* const TracePrefix = "[%d] ";
const char* const RetryLine = "nyftp: %s: %s\n";
const char* const SessionRefused = "nyftp: warning: %s; the sessions logged in there take its files\n";
const char* const OtherSessionTimedOut = "stopped: another session timed out (nothing moved for %d s)";
// ASCII transfers may convert line ends, so the length of a partial file need not match the same
// place in the other copy.
const char* const ContinueNotInAscii = "--continue goes with binary transfers only, not with --ascii";
const char* const ContinueNeedsFile = "--continue needs a local file, not -";
const char* const NoRemoteFile = "the URL names no remote file";
// LOCAL defaults to the last name in the URL's path, and a path that ends in / has none.
const char* const NoLocalName = "no local file name in the URL's path; give LOCAL";
const char* const NoRemoteNameForInput = "standard input has no name: the URL must name the remote file";
const char* const StandardInputName = "standard input";
const char* const OutputClosed = "standard output is closed";
const char* const InputClosed = "standard input is closed";
const char* const CannotReadSecret = "cannot read %s: %s";
const char* const CannotWriteOutput = "cannot write output: %s";
const char* const OutputCannotSeek = "standard output cannot seek";
const char* const TimedOut = "timed out: nothing moved for %d s";
const char* const TimeLimitRanOut = "time limit ran out: the run took longer than %d s";
const char* const Interrupted = "interrupted by %s";

// ReasonText picks between this and the next text by direction: the source of an upload is the
// local tree, that of a download the server's.
const char* const LocalLinkSkipped = "skipped: a symbolic link (--follow-links follows it)";
const char* const RemoteLinkSkipped = "skipped: a link on the server";
// For a link on the target side the choice turns round: a download gets this text, an upload the
// next one.
const char* const LocalLinkInTheWay = "refused: a symbolic link in the local tree is not written through";
const char* const RemoteLinkInTheWay = "refused: a link on the server is not written through";
// Speaks of source and target instead of local and server, so this text and the next serve both
// directions unchanged.
const char* const FileWhereFolder = "refused: a folder on the source side, a file on the target side";
const char* const FolderWhereFile = "refused: a file on the source side, a folder on the target side";
// Filled with LOCALDIR when Run finds something else there, or nothing for an upload, and with an
// entry's path when create_directory makes no folder yet reports no error.
const char* const NotALocalFolder = "%s is no folder";
const char* const MirrorOptionsOnlyForMirror
    = "--reverse, --all, --delete, --dry-run and --follow-links go with mirror only";
// TNyFtpMirror::Plan keeps to the same rule by itself: it follows links only when Reverse and
// FollowLinks are both set.
const char* const FollowLinksOnlyForReverse
    = "--follow-links goes with mirror --reverse: a download never follows a link of the local tree";
const char* const MirrorNotInAscii = "mirror goes with binary transfers only, not with --ascii: the sizes would differ "
                                     "and every file be sent each run";
const char* const MirrorNeedsLocalFolder = "mirror needs a local folder, not - or an empty name";
// RFC 3339 in UTC (2026-12-30T10:00:00Z); see TNyListingText::UtcTimeText.
const char* const JsonTime = "%04d-%02u-%02uT%02d:%02d:%02dZ";
// Filled with an entry's path, or "." for the root: the remote walk's empty path is turned into
// "." so that both walks name it alike.
const char* const StepMirror = "mirror %s";
// This and the next four serve twice in a mirror, as the lines --dry-run prints and as the step of
// an error line, so a new wording shows in both. The path is relative to the mirrored root and has
// its control characters escaped.
const char* const MirrorMakeFolder = "mkdir %s";
const char* const MirrorGet = "get %s";
const char* const MirrorPut = "put %s";
const char* const MirrorRemoveFile = "rm %s";
const char* const MirrorRemoveFolder = "rmdir %s";

// Has neither the program's name nor a line feed, so it can only serve as a part of a line.
const char* const ProxyFailure = "SOCKS proxy %s: %s";

const char* const StepUsage = "usage";
const char* const StepSites = "sites";
const char* const StepConnect = "connect %s";
// Two slots joined by @, the user's before the host's.
const char* const StepLogin = "login %s@%s";
const char* const StepCommand = "%s %s";
const char* const AnonymousUser = "anonymous";
// By custom an anonymous FTP login sends something shaped like a mail address as its password.
const char* const AnonymousPassword = "nyftp@localhost";
}
