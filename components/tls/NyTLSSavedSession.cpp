/*
 * Each non-empty value owns one OpenSSL reference: a copy adds one, a move hands it over, and
 * assignment swaps with its by-value parameter, whose destructor drops the old session.
 */
#include "NyTLSSavedSession.h"

#include <utility>

#include <openssl/ssl.h>

TNyTLSSavedSession::TNyTLSSavedSession(const TNyTLSSavedSession& other)
    : FSession(other.FSession)
{
    if (FSession)
        SSL_SESSION_up_ref(FSession);
}

TNyTLSSavedSession::TNyTLSSavedSession(TNyTLSSavedSession&& other) noexcept
    : FSession(std::exchange(other.FSession, nullptr))
{
}

TNyTLSSavedSession& TNyTLSSavedSession::operator=(TNyTLSSavedSession other) noexcept
{
    std::swap(FSession, other.FSession);
    return *this;
}

TNyTLSSavedSession::~TNyTLSSavedSession()
{
    SSL_SESSION_free(FSession);
}
