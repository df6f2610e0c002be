// Dotted IPv4 addresses as a user or a server writes them: the check, the
// conversions and the resolver's short cut. Only texts that the check
// accepts, and "localhost", reach the resolver (which never looks a name up
// here: the memory peer stops the run if it is asked).

#include <cstring>
#include <string>

#include "FuzzOutcome.h"
#include "FuzzPeer.h"
#include "NyComponent.h"
#include "NyStack.h"
#include "NyUtils.h"

namespace {
void Convert(const std::string& text, bool dotted)
{
    const TNyAddressBytes bytes = GlobalStack->SockTextToAddress(text);
    const uint32_t word = GlobalStack->ParseAddress(text);
    Require(std::memcmp(&word, bytes.data(), sizeof word) == 0, "ParseAddress keeps the bytes in text order");
    if (dotted) {
        const std::string canonical = GlobalStack->SockAddressToText(bytes);
        Require(TNyStack::IsDottedAddress(canonical), "the text of an address is dotted");
        Require(GlobalStack->SockTextToAddress(canonical) == bytes, "an address survives its text");
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TNyComponent stackOwner(nullptr);
    TFuzzPeer peer(nullptr, 0);
    const std::string text(reinterpret_cast<const char*>(data), size);
    const bool dotted = TNyStack::IsDottedAddress(text);
    // A text that passes the check converts without failure.
    if (dotted)
        Convert(text, true);
    else
        ExpectFailures([&] { Convert(text, false); });
    if (dotted || SameTextNoCase(text, "localhost")) {
        const std::string address = GlobalStack->ResolveHostAddress(text);
        Require(address == (dotted ? text : "127.0.0.1"), "a dotted text resolves to itself");
    }
    return 0;
}
