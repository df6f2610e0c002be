#pragma once
// Text bound for a terminal. Bytes from a server may hold control
// characters that a terminal would obey; these helpers show them as escapes.

#include <string>
#include <string_view>

// The C0 controls and DEL as \r, \n, \t or \xNN, and the C1 controls in their
// UTF-8 form (C2 80 to C2 9F) as \xc2\xNN; every other byte as it stands.
std::string EscapeControlChars(std::string_view text);
// The same for a text shown as text: LF and TAB stand as they are.
std::string EscapeTerminalText(std::string_view text);
// A message on one line: each CR LF that joins the parts of a message (as in
// a socket error) becomes a blank, then the control characters are escaped.
std::string OneLineText(std::string_view message);
