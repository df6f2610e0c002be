/*
 * Declares the texts that the tool's sources share, so that wording changes in one place without
 * recompiling the callers. The compiler cannot match a text's slots with the values a caller
 * passes: that agreement has to be kept by hand, and the notes below give it where it is easy to
 * miss.
 */
#pragma once
// The texts of the nyftp tool: usage, its own checks and the names of the
// steps that an error line reports. "%s" and "%d" are filled by Format.

namespace NyFtpMessages {
// --help: the head up to the options' heading, the options' lines, the tail.
extern const char* const UsageHead;
// Follows the last option line, which must end in a line feed for the blank line between them to
// appear.
extern const char* const UsageTail;
// Takes the step, then the reason, and ends the line itself.
extern const char* const ErrorLine;
// A failure as the queue holds it: the step, then the reason.
extern const char* const StepFailure;
extern const char* const UnknownFailure;

extern const char* const NotAnFtpUrl;
extern const char* const BadPercentEscape;
extern const char* const NoHostInUrl;
extern const char* const BadHostInUrl;
extern const char* const ControlCharInPath;
extern const char* const ControlCharInUserPart;
extern const char* const SlashInUserPart;
extern const char* const BadPort;
extern const char* const BadUrlType;
extern const char* const NameListingOnlyForListings;
extern const char* const BadProxyAddress;
extern const char* const BadProxyUrl;
extern const char* const OneProxyOnly;
// Covers the mode chosen on the command line; SiteActiveThroughProxy covers the one a site was
// saved with.
extern const char* const ActiveThroughProxy;
extern const char* const OneTLSModeOnly;
extern const char* const ImplicitTLSAlready;
extern const char* const SiteTLSAlready;
extern const char* const SiteActiveThroughProxy;
extern const char* const NoSiteName;
extern const char* const UnknownSite;
extern const char* const SiteWithoutHost;
extern const char* const SiteKeyringUnavailable;
extern const char* const NoSavedPassword;
extern const char* const NoKeyringInThisBuild;
extern const char* const BadTLSVersion;
extern const char* const TLSOptionWithoutTLS;
extern const char* const InsecureWithCACert;
extern const char* const BadPinnedFingerprint;
extern const char* const InsecureWarning;
extern const char* const NotEncryptedWarning;
// Takes three strings: whom the certificate is remembered for, where, and the result of the
// system's check.
extern const char* const RememberedCertificateTraceLine;
extern const char* const PinnedCertificateTraceLine;
extern const char* const BadTimeout;
extern const char* const BadMaxTime;
extern const char* const BadParallel;
extern const char* const BadRetries;
extern const char* const BadRetryDelay;
extern const char* const ParallelOnlyForTransfers;
extern const char* const UnknownOption;
extern const char* const OptionNeedsValue;
extern const char* const NoCommand;
extern const char* const UnknownCommand;
extern const char* const WrongArgumentCount;
extern const char* const JsonOnlyForList;
extern const char* const ContinueOnlyForTransfers;
extern const char* const ParentsOnlyForMkdir;
extern const char* const CreateDirsOnlyForPut;
extern const char* const BadNewName;
extern const char* const OutputDirOnlyForGet;
extern const char* const OutputDirOrLocal;
extern const char* const SeveralSourcesNeedFolder;
extern const char* const InputOnlyAlone;
// Takes five values: three numbers, then the seconds and the rate as ready text.
extern const char* const Summary;
extern const char* const SummaryFailed;
extern const char* const SummaryNotStarted;
extern const char* const ProgressFiles;
extern const char* const TracePrefix;
extern const char* const SessionRefused;
// A file's transient failure, before its next try: step, reason, delay, the retry and how many are allowed.
extern const char* const RetryLine;
// Takes the seconds as a number, as TimedOut and TimeLimitRanOut do.
extern const char* const OtherSessionTimedOut;
extern const char* const ContinueNotInAscii;
extern const char* const ContinueNeedsFile;
extern const char* const NoRemoteFile;
extern const char* const NoLocalName;
extern const char* const NoRemoteNameForInput;
extern const char* const StandardInputName;
extern const char* const OutputClosed;
extern const char* const InputClosed;
extern const char* const CannotReadSecret;
extern const char* const CannotWriteOutput;
extern const char* const OutputCannotSeek;
extern const char* const TimedOut;
extern const char* const TimeLimitRanOut;
extern const char* const Interrupted;

// "Local" and "Remote" in these four names tell where the link is, not which way the files go; the
// direction decides which one applies.
extern const char* const LocalLinkSkipped;
extern const char* const RemoteLinkSkipped;
extern const char* const LocalLinkInTheWay;
extern const char* const RemoteLinkInTheWay;
extern const char* const FileWhereFolder;
extern const char* const FolderWhereFile;
// Takes a path, unlike the refusals above, whose path is already in the step of their line.
extern const char* const NotALocalFolder;
extern const char* const MirrorOptionsOnlyForMirror;
extern const char* const FollowLinksOnlyForReverse;
extern const char* const MirrorNotInAscii;
extern const char* const MirrorNeedsLocalFolder;
extern const char* const StepMirror;
// Takes six integers from year to second, month and day unsigned and the others signed. The Z is
// fixed text, so the time passed in must already be UTC.
extern const char* const JsonTime;
// The step texts from here to MirrorRemoveFolder take one path each; TNyFtpMirror::Describe
// chooses among them by the action and, for a transfer, by the direction.
extern const char* const MirrorMakeFolder;
extern const char* const MirrorGet;
extern const char* const MirrorPut;
extern const char* const MirrorRemoveFile;
extern const char* const MirrorRemoveFolder;

extern const char* const ProxyFailure;

// Steps fill the first slot of ErrorLine, so they carry no prefix, colon or line feed. This one
// and StepSites are complete; the next three need their slots filled first.
extern const char* const StepUsage;
extern const char* const StepSites;
extern const char* const StepConnect;
extern const char* const StepLogin;
extern const char* const StepCommand;
extern const char* const AnonymousUser;
extern const char* const AnonymousPassword;
}
