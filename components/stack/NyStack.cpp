/*
 * Holds the one stack object of the process and the stack's general logic: error checks, host
 * lookup and address text. Linking it registers the hooks through which components create and free
 * GlobalStack. A failed call runs from CheckSocketResult through ThrowSocketError, which adds the
 * text from the sorted message table and raises ENySocketError. Host lookup settles localhost and
 * literal addresses itself and passes only other names to the resolver.
 */
#include "NyStack.h"

#include <algorithm>

#include <arpa/inet.h>

#include "NyComponent.h"
#include "NyFormat.h"
#include "NyMessages.h"
#include "NyStackPosix.h"
#include "NyUtils.h"

// Owns the stack; empty until the Create hook has run and again after the Free hook, so pointers
// taken from it end with Free.
std::unique_ptr<TNyStack> GlobalStack;

namespace {
// Components create the stack through the foundation's hooks, which this
// library fills whenever it is linked, that is whenever GlobalStack is used.
const bool GStackRegistered = [] {
    // Repeated calls keep the existing stack. They are not counted, so a single Free destroys it
    // however often Create ran.
    TNyComponentStack::Create = [] {
        if (!GlobalStack)
            GlobalStack = TNyStack::CreatePlatformStack();
    };
    TNyComponentStack::Free = [] { GlobalStack.reset(); };
    return true;
}();
}

namespace {

bool PartIsByte(const std::string& part)
{
    int64_t value = 0;
    return TryParseInt64(part, value) && value >= 0 && value <= 255;
}

// `bytes` is meaningful only when the result is true.
bool ReadAddress6(const std::string& text, TNyAddress6Bytes& bytes)
{
    return inet_pton(AF_INET6, text.c_str(), bytes.data()) == 1;
}
}

const char* SocketErrorText(int32_t errorCode)
{
    // The binary search needs SocketErrorTexts sorted by ascending Code. It finds the first entry
    // not below the code, hence the check for equality before its text is used.
    auto it = std::lower_bound(NyMessages::SocketErrorTexts.begin(), NyMessages::SocketErrorTexts.end(), errorCode,
        [](const NyMessages::TSocketErrorText& entry, int32_t code) { return entry.Code < code; });
    return (it != NyMessages::SocketErrorTexts.end() && it->Code == errorCode) ? it->Text : "";
}

std::unique_ptr<TNyStack> TNyStack::CreatePlatformStack()
{
    return std::make_unique<TNyStackPosix>();
}

std::string TNyStack::LocalAddress()
{
    const TNyStringList& addresses = LocalAddresses();
    return addresses.empty() ? std::string() : addresses.front();
}

// Calls PopulateLocalAddresses on every request. The reference is to the stack's own list, so a
// caller that wants to keep the addresses should copy them.
const TNyStringList& TNyStack::LocalAddresses()
{
    PopulateLocalAddresses();
    return FLocalAddresses;
}

std::string TNyStack::SockErrorMessage(int32_t errorCode)
{
    return Format(NyMessages::SocketErrorFormat, { errorCode, SocketErrorText(errorCode) });
}

std::string TNyStack::SockAddressToText(const TNyAddressBytes& address)
{
    std::string text;
    text.reserve(15);
    for (size_t i = 0; i < address.size(); ++i) {
        if (i > 0)
            text += '.';
        text += std::to_string(address[i]);
    }
    return text;
}

// Keeps the low eight bits of each part without a range check, so 300 becomes 44. IsDottedAddress
// is the test for well-formed text.
TNyAddressBytes TNyStack::SockTextToAddress(const std::string& text)
{
    std::string rest = text;
    TNyAddressBytes address {};
    for (uint8_t& byte : address)
        byte = static_cast<uint8_t>(ParseInt64(CutToken(rest, ".", true)) & 0xFF);
    return address;
}

bool TNyStack::CheckSocketResult(int32_t result)
{
    return CheckSocketResult(result, {});
}

// False means the call succeeded, true that it failed with a tolerated code; any other failure
// raises ENySocketError.
bool TNyStack::CheckSocketResult(int32_t result, std::initializer_list<int32_t> tolerated)
{
    if (result != SocketError)
        return false;
    const int32_t code = SockGetLastError();
    if (std::find(tolerated.begin(), tolerated.end(), code) != tolerated.end())
        return true;
    ThrowSocketError(code);
}

void TNyStack::ThrowSocketError(int32_t errorCode)
{
    throw ENySocketError(errorCode, SockErrorMessage(errorCode));
}

TNySocket TNyStack::NewSocket(int32_t type, int32_t protocol, int32_t family)
{
    TNySocket socket = SockSocket(family, type, protocol);
    if (socket == InvalidSocket)
        throw ENyInvalidSocket(NyMessages::InvalidSocket);
    return socket;
}

// Relies on the list holding at least one address, since front() of an empty one is undefined.
std::string TNyStack::ResolveHostAddress(const std::string& host)
{
    return ResolveHostAddresses(host).front();
}

TNyStringList TNyStack::ResolveHostAddresses(const std::string& host)
{
    // Answered without the resolver, so localhost is IPv4 here whatever the system's configuration
    // says.
    if (SameTextNoCase(host, "localhost"))
        return { "127.0.0.1" };
    if (IsDottedAddress(host) || IsIPv6Address(host))
        return { host };
    return SockGetHostAddresses(host);
}

// Three parts are cut off and the whole remainder must be the fourth: 1.2.3.4.5 leaves 4.5, which
// is not a number from 0 to 255.
bool TNyStack::IsDottedAddress(const std::string& text)
{
    std::string rest = text;
    for (int part = 0; part < 3; ++part)
        if (!PartIsByte(CutToken(rest, ".", true)))
            return false;
    return PartIsByte(rest);
}

bool TNyStack::IsIPv6Address(const std::string& text)
{
    TNyAddress6Bytes bytes;
    return ReadAddress6(text, bytes);
}

// Whatever is not an IPv6 literal counts as IPv4, even a host name.
int32_t TNyStack::AddressFamilyOf(const std::string& ip)
{
    return IsIPv6Address(ip) ? AddressFamilyInet6 : AddressFamilyInet;
}

// Comparing bytes makes ::1 equal to 0:0:0:0:0:0:0:1. Unless both texts are IPv6 literals, they
// must match exactly.
bool TNyStack::SameAddress(const std::string& first, const std::string& second)
{
    TNyAddress6Bytes firstBytes;
    TNyAddress6Bytes secondBytes;
    if (ReadAddress6(first, firstBytes) && ReadAddress6(second, secondBytes))
        return firstBytes == secondBytes;
    return first == second;
}

TNyAddress6Bytes TNyStack::ParseAddress6(const std::string& text)
{
    TNyAddress6Bytes bytes;
    if (!ReadAddress6(text, bytes))
        throw EConvertError(Format(NyMessages::InvalidIPv6Address, { text }));
    return bytes;
}

uint32_t TNyStack::ParseAddress(const std::string& text)
{
    const TNyAddressBytes address = SockTextToAddress(text);
    uint32_t value = 0;
    static_assert(sizeof(value) == sizeof(address));
    std::copy(address.begin(), address.end(), reinterpret_cast<uint8_t*>(&value));
    return value;
}
