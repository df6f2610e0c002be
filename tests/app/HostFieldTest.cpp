/*
 * Runs ParseHostField over two tables: fields that give a host, port and TLS mode, and fields that
 * must raise EHostFieldError. Each table feeds a parameterised suite, so each row is a test of its
 * own.
 */
#include <gtest/gtest.h>

#include "HostField.h"

namespace {
struct THostCase {
    const char* Field;
    const char* Host;
    uint16_t Port;
    bool ImplicitTLS = false;
};

// GoogleTest finds this by the argument's namespace, so it must stay beside THostCase; without it
// a failing row prints as raw bytes.
void PrintTo(const THostCase& row, std::ostream* out)
{
    *out << '"' << row.Field << '"';
}

const THostCase HostCases[] = {
    { "ftp.example.com", "ftp.example.com", 21 },
    { "ftp.example.com:2121", "ftp.example.com", 2121 },
    { "127.0.0.1:1", "127.0.0.1", 1 },
    { "127.0.0.1:65535", "127.0.0.1", 65535 },
    { "host:00021", "host", 21 },
    { "  host:990 ", "host", 990 },
    { "[::1]", "::1", 21 },
    { "[::1]:2121", "::1", 2121 },
    { "[fe80::1%lo]:21000", "fe80::1%lo", 21000 },
    { "[127.0.0.1]:50", "127.0.0.1", 50 },
    // Without brackets, more than one colon is an IPv6 literal and names no port.
    { "::1", "::1", 21 },
    { "2001:db8::21", "2001:db8::21", 21 },
    { "host:21:22", "host:21:22", 21 },
    { "", "", 21 },
    { "ftp://host", "host", 21 },
    { "FTP://host:2121", "host", 2121 },
    { "ftps://host", "host", 990, true },
    { "FTPS://host:2990", "host", 2990, true },
    { " ftps://[::1] ", "::1", 990, true },
    { "ftps://[::1]:21", "::1", 21, true },
    { "ftps://::1", "::1", 990, true },
};

class HostFieldTest : public ::testing::TestWithParam<THostCase> { };

TEST_P(HostFieldTest, GivesHostAndPort)
{
    const THostCase& row = GetParam();
    THostField field = ParseHostField(row.Field);
    EXPECT_EQ(field.Host, row.Host);
    EXPECT_EQ(field.Port, row.Port);
    EXPECT_EQ(field.ImplicitTLS, row.ImplicitTLS);
}

INSTANTIATE_TEST_SUITE_P(Fields, HostFieldTest, ::testing::ValuesIn(HostCases));

struct TBadFieldCase {
    const char* Field;
    // What the message must quote: the bad port, or the field.
    const char* Quoted;
};

void PrintTo(const TBadFieldCase& row, std::ostream* out)
{
    *out << '"' << row.Field << '"';
}

// A port is digits only, from 1 to 65535. The twenty-digit row does not fit in 64 bits and must be
// refused, not wrapped. "ftps:/host" is read as host "ftps" with port "/host".
const TBadFieldCase BadFieldCases[] = {
    { "host:0", "\"0\"" },
    { "host:65536", "\"65536\"" },
    { "host:99999999999999999999", "\"99999999999999999999\"" },
    { "host:", "\"\"" },
    { "host:ftp", "\"ftp\"" },
    { "host:+21", "\"+21\"" },
    { "host:-1", "\"-1\"" },
    { "host: 21", "\" 21\"" },
    { "[::1]:0", "\"0\"" },
    { "[::1]:", "\"\"" },
    { "[::1]:x", "\"x\"" },
    { "[::1", "\"[::1\"" },
    { "[::1]21", "\"[::1]21\"" },
    { "[::1]x:21", "\"[::1]x:21\"" },
    { "ftps://host:0", "\"0\"" },
    { "ftp://host:x", "\"x\"" },
    // A scheme only counts whole.
    { "ftps:/host", "\"/host\"" },
};

class HostFieldErrorTest : public ::testing::TestWithParam<TBadFieldCase> { };

TEST_P(HostFieldErrorTest, RaisesWithTheBadPart)
{
    const TBadFieldCase& row = GetParam();
    try {
        ParseHostField(row.Field);
        ADD_FAILURE() << "no error";
    } catch (const EHostFieldError& error) {
        // The quotation marks are part of the search: for "host:0" a message quoting the whole
        // field would not contain "0" in its own quotes, and the row would fail.
        EXPECT_NE(std::string(error.what()).find(row.Quoted), std::string::npos) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, HostFieldErrorTest, ::testing::ValuesIn(BadFieldCases));
}
