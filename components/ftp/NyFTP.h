#pragma once
// The FTP client: the control connection with login and single-reply
// commands, and transfers over passive (EPSV or PASV) or active (PORT or
// EPRT) data connections. Every call blocks until the server has answered.
//
// A reply code outside the allowed set raises ENyProtocolReplyError (code
// and last reply line); socket failures and a server close raise the
// connection's exceptions. A 421 reply, to any command and wherever it is
// read, is the server closing the session: the control connection and any
// data connection are closed before its ENyProtocolReplyError passes on,
// even where any code is accepted, so that nothing more is sent there. A command argument (name, path, user, password,
// listing specification) holding CR, LF or NUL raises ENyFTPInvalidArgument
// before anything is sent.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "NyException.h"
#include "NyFTPFeatures.h"
#include "NyListingEntry.h"
#include "NyPartFile.h"
#include "NyTCPClient.h"
#include "NyTLSContext.h"
#include "Stream.h"

// A command argument holding CR, LF or NUL, which would end the command line early.
NY_DECLARE_EXCEPTION(ENyFTPInvalidArgument, ENyException);
// No active-mode data connection came: the control connection closed or the
// time limit ran out while the listener waited.
NY_DECLARE_EXCEPTION(ENyFTPDataConnectionFailed, ENyException);
// A directory listing larger than MaxListingSize.
NY_DECLARE_EXCEPTION(ENyFTPListingTooLong, ENyException);
// A TLS data connection that ended without close-notify in a session whose
// server sent close-notify on an earlier one: someone may have cut it.
NY_DECLARE_EXCEPTION(ENyFTPDataConnectionCut, ENyTLSConnectionError);
// The server refused the transfer command itself (not the PASV or PORT before it).
class ENyFTPTransferRefused : public ENyProtocolReplyError {
public:
    using ENyProtocolReplyError::ENyProtocolReplyError;
};
// A reply line holding a NUL byte, which no FTP reply may hold.
NY_DECLARE_EXCEPTION(ENyFTPBadReply, ENyTCPConnectionError);
// A command was asked for while a transfer or listing runs (from a handler
// nested inside its waits): one operation at a time on the control connection.
NY_DECLARE_EXCEPTION(ENyFTPBusy, ENyException);

enum TNyFTPTransferType : uint8_t { ftBinary, ftASCII };
// TLS of a session: none, explicit (AUTH TLS on the plain port), implicit
// (TLS from the connect on), or explicit where the server offers it and plain
// text where it refuses AUTH TLS.
enum TNyFTPTLSMode : uint8_t { tmNone, tmExplicit, tmImplicit, tmExplicitIfAvailable };

// The text between the first double quote and the next one; empty without both.
std::string ExtractQuoted(const std::string& text);

class TNyFTP : public TNyTCPClient {
public:
    explicit TNyFTP(TComponent* owner);
    ~TNyFTP() override;

    std::string User;
    std::string Password;
    bool Passive = false;
    // Block sizes of the data connections: each block is one socket call, one
    // wait and one work event, so blocks larger than a connection's default
    // cut the calls per byte. A sent block is read from the file and then
    // copied into the socket, and a smaller one is still in the cache for the
    // second copy: uploads measured fastest at 64 KiB, downloads at 256 KiB.
    int32_t DataReceiveBlockSize = 256 * 1024;
    int32_t DataSendBlockSize = 64 * 1024;
    // How long an active-mode transfer waits for the server's data connection, in ms.
    int32_t DataConnectionTimeout = 60000;
    // How long the connect of a passive data connection may take, in ms. A
    // server answers one at once; a port that a firewall drops never does.
    // Kept well below the usual inactivity limits of callers, so that an
    // EPSV port that does not answer leaves time for PASV (see the transfers).
    int32_t PassiveConnectTimeout = 20000;
    // A listing is held in memory: 256 MiB is millions of entries, more than
    // any server lists for one folder, and still fits a desktop's memory.
    static constexpr int64_t DefaultMaxListingSize = 256 * 1024 * 1024;
    int64_t MaxListingSize = DefaultMaxListingSize;
    const std::string& SystemDescription() const { return FSystemDescription; }
    // ASCII transfers convert line ends: downloads turn CR LF into LF,
    // uploads send CR LF for each LF; binary moves the bytes unchanged.
    TNyFTPTransferType TransferType() const { return FTransferType; }
    // Sends "type " with the letter when the value changes while connected;
    // dropped while a transfer runs.
    void SetTransferType(TNyFTPTransferType type);
    // The data connection of the running transfer; null otherwise. Owned by the transfer.
    TNyTCPConnection* DataConnection() const { return FDataConnection.get(); }
    // With TLS, OpenSession sends "AUTH TLS" (234) right after the greeting
    // (explicit) or shakes hands right after the connect (implicit), so that
    // nothing, "user " included, goes in plain text: a server that refuses
    // AUTH TLS ends the login with ENyProtocolReplyError. After the login
    // "PBSZ 0" (200) and "PROT P" (200) follow, and from then on every data
    // connection is TLS too, resuming the control connection's session and
    // closed with close-notify before the final reply is read. A download's
    // data connection that the server ends without close-notify is taken as
    // whole while the server has sent close-notify on none of the session's
    // data connections; once it has, such an end fails the download with
    // ENyFTPDataConnectionCut (after its final reply is read), since anyone on
    // the path can end a TCP connection. OnStatus tells which rule holds, once
    // each: when the first data connection ends without close-notify, and
    // when the first ends with it. The server is
    // verified as Host by TLSContext's rules. Setting tmImplicit moves a Port
    // of 21 to 990, setting another mode moves 990 back to 21. With
    // tmExplicitIfAvailable a refusal of AUTH TLS (4xx, 5xx) leaves the whole
    // session in plain text; TLS() then tells which it became.
    TNyFTPTLSMode TLSMode() const { return FTLSMode; }
    void SetTLSMode(TNyFTPTLSMode mode);
    // False asks for clear data connections ("PROT C") in a TLS session: the
    // login and commands stay encrypted, the files do not.
    bool ProtectData = true;
    // Verification, CA file and lowest version of the session's TLS; the data
    // connections resume its latest session. Made at the first call, so that
    // sessions without TLS never load the CA store; raises ENyTLSSetupError
    // when it cannot be made.
    TNyTLSContext& TLSContext();
    // True from the start of a transfer or listing to its end. Meanwhile every
    // command raises ENyFTPBusy and sends nothing; AbortTransfer,
    // DropDataConnection, EndSession and CloseConnection stay allowed.
    bool TransferRunning() const { return FTransferRunning; }

    // Connects and reads the 220 greeting (a 230 greeting: logged in
    // already), then "AUTH TLS" with explicit TLS (see TLSMode); with login
    // sends "user " (any 2xx: logged in, no password needed; 331), "pass "
    // only after 331 (230; logged masked), with TLS "PBSZ 0" and "PROT P" (or
    // "PROT C", see ProtectData), "type " (200),
    // "syst" (200, 215 or 500, which gives "Unknown") and "FEAT" (211; any
    // other answer: no features), then "OPTS UTF8 ON" (any answer) when the
    // features list UTF8. Any failure closes the connection and passes on
    // unchanged.
    void OpenSession(bool login = true);
    // "Quit" and close, when connected; the reply is not read.
    void EndSession();
    // "type I" or "type A", 200.
    void ApplyTransferType();
    // "CWD " and the directory, 250.
    void ChangeRemoteDir(const std::string& directory);
    // "PWD", 257; the quoted path of the reply.
    std::string QueryCurrentDir();
    // "RMD " and the directory, 250.
    void RemoveRemoteDir(const std::string& directory);
    // "DELE " and the name, 250.
    void DeleteRemoteFile(const std::string& fileName);
    // "SIZE " and the name, any code: the size of a 213 reply, -1 for any
    // other code or a text that is not a number.
    int64_t QueryFileSize(const std::string& fileName);
    // "NOOP", 200: traffic on an idle control connection, so that the server
    // (or a router on the way) does not end the session for silence; a
    // session the server has ended meanwhile fails here.
    void KeepSessionAlive();
    // "MKD " and the directory, 257.
    void MakeRemoteDir(const std::string& directory);
    // "RNFR " and `from` (350), then "RNTO " and `to` (250). Both names are
    // checked before the first line is sent; a refused RNFR sends no RNTO.
    void RenameRemote(const std::string& from, const std::string& to);
    // "MDTM " and the name, any code: the time (UTC) of a 213 reply whose
    // text is YYYYMMDDHHMMSS with optional fractions, nullopt for any other
    // code or text.
    std::optional<std::chrono::sys_seconds> QueryModifiedTime(const std::string& fileName);
    // "MFMT ", the time as YYYYMMDDHHMMSS in UTC, a blank and the name; 213.
    void SetModifiedTime(const std::string& fileName, std::chrono::sys_seconds time);
    // "ABOR" while a transfer runs, then DropDataConnection; reads no reply.
    // The running transfer reads the replies (426 then 226) when it unwinds.
    // Without a transfer nothing is sent.
    virtual void AbortTransfer();
    // Closes the running transfer's data connection without destroying it.
    virtual void DropDataConnection();
    // Ends whatever runs, from a handler inside its waits (a time limit, a
    // signal): an active-mode accept gives up, the data connection and the
    // control connection close, and the running call ends with an error.
    void Interrupt();

    // The transfers open a data connection of their own: passive sends "EPSV"
    // (229) and connects to the control connection's server (through a proxy,
    // to Host) on the announced port. Over IPv4 a server that answers EPSV
    // with anything but 229 (a 421 aside, which ends the session) gets "PASV"
    // (227) instead, and so does one whose EPSV port does not answer the
    // connect within PassiveConnectTimeout: the connect is tried once more on
    // the port PASV names. Either way PASV is used from then on in the
    // session. Over IPv6, where PASV cannot name the address, the refusal or
    // the timeout passes on. A 229 whose text is malformed raises
    // EConvertError (see RequestExtendedPassivePort). Active listens on the control
    // connection's local address, sends "PORT " (IPv4) or "EPRT " (IPv6, 200)
    // and accepts only the control connection's peer. While it waits, an error reply to the command
    // raises ENyProtocolReplyError; the control connection closing raises
    // ENyFTPDataConnectionFailed, and so does DataConnectionTimeout running
    // out, which closes the control connection, as the server may still answer.
    // A refusal of the command itself raises ENyFTPTransferRefused.
    // After the data, the final reply: 225, 226 or 250; after an abort also
    // 426 followed by 226 or 225. A 426 without an abort raises ENyProtocolReplyError:
    // the server cut the transfer.
    // When moving the data fails, the data connection is closed and the
    // server's answer to the cut transfer is read (after an abort, 426 and the
    // answer to ABOR) before the failure passes on, so that the control
    // connection stays in step; a socket error or a closed data connection
    // gives way to the server's error reply, which tells why.

    // "retr " and the name; preliminary 125 or 150.
    void DownloadToStream(const std::string& remoteName, TStream& destination);
    // Resumes a download: "REST " and `offset` (350) right before "retr ",
    // and the bytes from there on written at the destination's position. A
    // refused REST raises ENyProtocolReplyError with nothing written.
    void DownloadToStream(const std::string& remoteName, TStream& destination, int64_t offset);
    // As DownloadToStream, into a temporary file in the local file's folder
    // that takes the local file's place only when the transfer ended whole:
    // no shorter than `announcedSize`, what SIZE gave (-1: no size, as in
    // ASCII type, where every length is whole). A failed or short transfer
    // leaves the local file as it was and what came beside it as NAME.part
    // (nothing without a byte); a short one raises ENyFTPIncompleteDownload.
    // A whole one removes a NAME.part that was there. An existing file
    // without overwrite raises ENyFTPFileAlreadyExists and sends nothing.
    void DownloadToFile(
        const std::string& remoteName, const std::string& localFileName, bool overwrite, int64_t announcedSize = -1);
    // Replaces `lines` with the listing ("list" with details, "nlst" without,
    // the specification appended and the line trimmed); unchanged on failure.
    // A listing past MaxListingSize raises ENyFTPListingTooLong.
    void ListDirectory(std::vector<std::string>& lines, const std::string& specification, bool details);
    // The same command, with the listing written into `destination` as the
    // server sends it, line breaks included; the stream sets its own limit.
    void ListDirectoryToStream(TStream& destination, const std::string& specification, bool details);
    // What the server's FEAT reply listed; empty before login.
    const TNyFTPFeatures& Features() const { return FFeatures; }
    // True when the server lists MLST among its features. A session opened
    // without login asks "FEAT" here, once.
    bool SupportsMachineListing();
    // Takes each entry of a listing as its line arrives; it may move from it.
    using TNyListingHandler = std::function<void(TNyListingEntry&& entry)>;
    // The directory's entries, handed to `take` one by one as they arrive:
    // "MLSD" and the specification when the server has it, else "list" with
    // one entry per line, parsed where its format is known (otherwise only
    // RawLine is set). An MLSD refused with 500, 501 or 502 is not asked
    // again in this session and the listing falls back to "list". Only one
    // line at a time is held, at most MaxLineLength bytes (ENyLineTooLong).
    void ListEntries(const TNyListingHandler& take, const std::string& specification);
    // The same for a caller that holds the entries: a listing past `limit` bytes raises
    // ENyFTPListingTooLong, after `take` had the entries that came within it.
    void ListEntries(const TNyListingHandler& take, const std::string& specification, int64_t limit);
    // The same into `entries`, which is replaced; unchanged on failure. A
    // listing past MaxListingSize raises ENyFTPListingTooLong.
    void ListEntries(std::vector<TNyListingEntry>& entries, const std::string& specification);
    // The last ListEntries came from MLSD.
    bool LastListingWasMachine() const { return FLastListingMachine; }
    // "STOU " for an empty name, else "APPE " or "STOR " and the name;
    // preliminary 110 (passive only), 125 or 150. Passive sends from the
    // stream's position, active from its start.
    void UploadFromStream(TStream& source, const std::string& remoteName, bool append);
    // Resumes an upload: "REST " and `offset` (350) right before "STOR " and
    // the name, and the source sent from `offset` on, in both modes. A refused
    // REST raises ENyProtocolReplyError with nothing sent.
    void ResumeUpload(TStream& source, const std::string& remoteName, int64_t offset);
    void UploadFromFile(const std::string& localFileName, const std::string& remoteName, bool append);

    // A 225 or 226 that answers a late ABOR (see FAbortAnswerMayFollow) is passed over when the
    // command asked for another code.
    int16_t ReadReply(const TNyReplyCodes& allowed) override;

protected:
    // A multi-line reply ends at a line of its code and a blank (RFC 959);
    // lines in between may look like anything, even other codes.
    bool EndsMultiLineReply(const std::string& first, const std::string& line) override;
    // A NUL byte in a reply raises ENyFTPBadReply, which closes the connection.
    void CheckReplyLine(const std::string& line) override;
    // A 421 closes the data and control connections, then raises.
    int16_t CheckReplyCode(int16_t code, const TNyReplyCodes& allowed) override;
    void TransferIn(const std::string& commandLine, TStream& destination);
    void TransferOut(const std::string& commandLine, TStream& source);
    // "PASV", 227: the host text and port of the reply. Port parts that are
    // not integers from 0 to 255 raise EConvertError naming the reply.
    void RequestPassiveEndpoint(std::string& host, int32_t& port);
    // "EPSV", 229: the port of the reply, "(|||port|)" with any delimiter;
    // -1 for any other code. A 229 of another form or a port outside 1 to
    // 65535 raises EConvertError naming the reply: a server that says yes and
    // names no usable port is not to be guessed at.
    int32_t RequestExtendedPassivePort();
    // "PORT " (IPv4) or "EPRT " (IPv6) with the handle's address and port, 200.
    void AnnounceDataPort(const TNySocketHandle& handle);
    // Gives the data connection the component's three work handlers.
    void ShareWorkEvents();
    // Gives the data connection DataReceiveBlockSize and DataSendBlockSize.
    void ApplyDataBlockSizes();

private:
    // Raises ENyFTPInvalidArgument when the argument would end the command line early.
    static void CheckArgument(const std::string& argument);
    // Raises ENyFTPBusy while a transfer runs: a command from a handler nested
    // in its waits would read the transfer's replies and could free its data
    // connection under it.
    void CheckIdle() const;
    // FEAT once, at login or at the first question about a feature.
    void QueryFeatures();
    // The port to connect a passive data connection to: EPSV, or PASV where EPSV is refused.
    int32_t RequestPassivePort();
    // Connects `client` (its Host set) to the port of RequestPassivePort; an
    // EPSV port that times out is tried once more through PASV.
    void OpenPassiveDataConnection(TNyTCPClient& client);
    // The transfer of TransferIn and TransferOut in the data connection's mode, then the final replies.
    void Transfer(const std::string& commandLine, TStream& stream, bool upload);
    void TransferPassive(const std::string& commandLine, TStream& stream, bool upload);
    void TransferActive(const std::string& commandLine, TStream& stream, bool upload);
    // Sends or receives the stream over the open data connection, in TLS
    // after PROT P; a failure closes it and reads the server's answer before
    // it passes on.
    void MoveData(TNyTCPConnection& data, TStream& stream, bool upload, bool passive);
    // Closes the data connection and reads the server's answer to the cut
    // transfer (after an abort also the answer to ABOR); raises that answer
    // when it is an error and preferred over the failure being handled.
    void ReadAnswerToCutTransfer(TNyTCPConnection& data, bool preferServerError);
    // After a protected download: how the server ended the data connection,
    // against what it did before in the session (see TLSMode).
    void CheckDataConnectionEnd(const TNyTCPConnection& data);
    // Called after each accept wait: raises for an error reply to the command,
    // a closed control connection or a deadline that passed.
    void CheckAcceptWait(std::chrono::steady_clock::time_point deadline);
    void ReadFinalReplies();

    // ListEntries with a limit on the listing's bytes (-1: none).
    void ListEntriesWithin(const TNyListingHandler& take, const std::string& specification, int64_t limit);
    // The preliminary reply to the transfer command; a refusal raises ENyFTPTransferRefused.
    void ReadTransferReply(const TNyReplyCodes& allowed);
    // "REST" with the restart offset (350) when a transfer resumes; then the command line.
    void WriteTransferCommand(const std::string& commandLine);

    std::string FSystemDescription;
    TNyFTPTransferType FTransferType = ftBinary;
    std::unique_ptr<TNyTCPConnection> FDataConnection;
    // ABOR was written during the running transfer: a 426 is followed by its answer.
    bool FAbortSent = false;
    // The server saw the aborted transfer end (226) before the ABOR, which some servers then
    // answer on their own (225 or 226) and others not at all: the next reply may be that answer.
    bool FAbortAnswerMayFollow = false;
    bool FTransferRunning = false;
    // Sent as "REST" right before the command of the next transfer; 0: none.
    int64_t FRestartOffset = 0;
    // What FEAT told of this session: unknown until asked.
    bool FFeaturesKnown = false;
    TNyFTPFeatures FFeatures;
    // MLST is listed and MLSD was not refused.
    bool FMachineListing = false;
    // The server refused EPSV in this session: PASV from then on.
    bool FExtendedPassiveRefused = false;
    bool FLastListingMachine = false;
    TNyFTPTLSMode FTLSMode = tmNone;
    // Null until TLSContext is first called.
    std::unique_ptr<TNyTLSContext> FTLSContext;
    // PROT P was accepted in this session: data connections are TLS.
    bool FDataProtected = false;
    // The server ended a data connection of this session with close-notify.
    bool FDataCloseNotifySeen = false;
    // The rule for data connections that end without close-notify was told.
    bool FDataEndRuleTold = false;
};
