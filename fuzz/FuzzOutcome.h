#pragma once
// What a fuzz target calls its code through: the failures that the code
// raises on purpose for bad input end the call quietly; any other exception
// escapes the target and libFuzzer reports it as a finding.

#include <cstdio>
#include <cstdlib>

#include "Exception.h"
#include "NyException.h"

template <class F> void ExpectFailures(F&& run)
{
    try {
        run();
    } catch (const ENyException&) {
    } catch (const EConvertError&) {
    } catch (const ERangeError&) {
    }
}

// A broken promise of the code under test: reported as a crash, with the reason.
inline void Require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
        std::abort();
    }
}
