/*
 * Builds the server's side of common FTP dialogues as chains of expect and send steps on a
 * scripted peer. The larger exchanges are put together from the smaller ones, and those that add
 * steps return the peer, so a test can go on chaining. The order of the steps is the order in
 * which the client must speak.
 */
#include "FtpScript.h"

#include <chrono>
#include <thread>

#include "BytePattern.h"

TScriptedPeer& TFtpScript::Login(TScriptedPeer& peer, const TFtpLogin& login)
{
    peer.Send(login.Greeting).ExpectLine("user " + login.User);
    if (!login.NoPassword) {
        peer.Send("331 Password required.\r\n");
        if (login.Password)
            peer.ExpectLine("pass " + *login.Password);
        else
            peer.ExpectLinePrefix("pass ");
    }
    return peer.Send("230 Logged in.\r\n")
        .ExpectLine("type " + login.Type)
        .Send("200 Type set to " + login.Type + ".\r\n")
        .ExpectLine("syst")
        .Send("215 UNIX Type: L8\r\n")
        .ExpectLine("FEAT")
        .Send(login.Features);
}

TScriptedPeer& TFtpScript::DataPort(TScriptedPeer& peer, bool passive)
{
    if (passive)
        return peer.ExpectLine("EPSV").Send(TScriptedPeer::ExtendedPassiveReply(peer.Port()));
    // Only the address part is compared, since the port in the command is the client's own choice.
    return peer.ExpectLinePrefix("PORT 127,0,0,1,").Send("200 PORT command successful.\r\n");
}

TScriptedPeer& TFtpScript::DataConnection(TScriptedPeer& peer, bool passive)
{
    return passive ? peer.Accept() : peer.ConnectToAnnounced();
}

TScriptedPeer& TFtpScript::OpenData(
    TScriptedPeer& peer, bool passive, const std::string& command, const std::string& preliminary)
{
    DataPort(peer, passive).ExpectLine(command).Send(preliminary);
    return DataConnection(peer, passive);
}

TScriptedPeer& TFtpScript::Retrieve(TScriptedPeer& peer, const std::string& name, int64_t size)
{
    peer.ExpectLine("SIZE " + name).Send("213 " + std::to_string(size) + "\r\n");
    return OpenData(peer, true, "retr " + name);
}

TScriptedPeer& TFtpScript::RetrieveRest(
    TScriptedPeer& peer, const std::string& name, int64_t offset, int64_t size, size_t data, size_t control)
{
    peer.ExpectLine("SIZE " + name).Send("213 " + std::to_string(size) + "\r\n");
    // Here the data connection is accepted before REST and the transfer command, unlike in
    // OpenData, so the script must switch back to `control` to read them.
    peer.ExpectLine("EPSV").Send(TScriptedPeer::ExtendedPassiveReply(peer.Port())).Accept().Use(control);
    peer.ExpectLine("REST " + std::to_string(offset)).Send("350 Restarting\r\n");
    peer.ExpectLine("retr " + name).Send("150 the rest\r\n").Use(data);
    // `offset` must not exceed `size`, as the difference becomes an unsigned length; size 1000 and
    // offset 400 send 600 bytes.
    return peer.Send(TBytePattern::Bytes(offset, static_cast<size_t>(size - offset))).Close().Use(control);
}

std::function<void()> TFtpScript::AwaitLocalBytes(const std::filesystem::path& folder, uintmax_t size)
{
    return [folder, size] {
        for (int n = 0; n < 1000; ++n) {
            std::error_code error;
            // With the error code, a folder that is not there yet gives an empty listing instead
            // of an exception, and the next round tries again.
            for (const auto& entry : std::filesystem::directory_iterator(folder, error))
                if (entry.is_regular_file(error) && entry.file_size(error) >= size)
                    return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
}
