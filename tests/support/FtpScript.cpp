#include "FtpScript.h"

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
