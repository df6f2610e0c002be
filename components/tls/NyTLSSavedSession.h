#pragma once
// A TLS session kept for a later connection to resume (an OpenSSL
// SSL_SESSION). Copies share the one session by its reference count; an
// empty value resumes nothing.

// As <openssl/ssl.h> declares it, without the whole header.
typedef struct ssl_session_st SSL_SESSION;

class TNyTLSSavedSession {
public:
    TNyTLSSavedSession() = default;
    // Takes over the one reference the caller holds.
    explicit TNyTLSSavedSession(SSL_SESSION* session)
        : FSession(session)
    {
    }
    TNyTLSSavedSession(const TNyTLSSavedSession& other);
    TNyTLSSavedSession(TNyTLSSavedSession&& other) noexcept;
    TNyTLSSavedSession& operator=(TNyTLSSavedSession other) noexcept;
    ~TNyTLSSavedSession();

    bool Empty() const { return FSession == nullptr; }
    SSL_SESSION* Handle() const { return FSession; }

private:
    SSL_SESSION* FSession = nullptr;
};
