#pragma once
// When a failed transfer is tried again: only after a transient failure, up
// to a number of retries, each after a delay that doubles from the first one
// (1 s, 2 s, 4 s...) up to a cap.

#include <chrono>
#include <cstdint>
#include <string>

#include "NyFailure.h"

class TNyRetryPolicy {
public:
    static constexpr std::chrono::milliseconds DefaultCap { 60000 };

    // `retries` 0: every failure is final.
    TNyRetryPolicy(int32_t retries, std::chrono::milliseconds firstDelay, std::chrono::milliseconds cap = DefaultCap);

    int32_t Retries() const { return FRetries; }
    // True when a failure of `kind` may be tried again at all.
    static bool Retried(TNyFailureKind kind) { return kind == TNyFailureKind::Transient; }
    // True when retry number `retry` (from 1) may follow a failure of `kind`.
    bool Allows(TNyFailureKind kind, int32_t retry) const;
    // The wait before retry number `retry` (from 1).
    std::chrono::milliseconds DelayBefore(int32_t retry) const;
    // How both programs tell a retry: "REASON: retrying in 1 s (1 of 3)", the delay in
    // seconds as "1" or "0.25".
    static std::string RetryText(
        const std::string& reason, int32_t retry, int32_t retries, std::chrono::milliseconds delay);

private:
    int32_t FRetries;
    std::chrono::milliseconds FFirstDelay;
    std::chrono::milliseconds FCap;
};
