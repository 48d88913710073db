#pragma once

// For fuzz targets that check properties of what a reader gives back.

#include <cstdio>
#include <cstdlib>

namespace fuzzcheck {

// Ends the run with the broken property, so the fuzzer keeps the input.
[[noreturn]] inline void fail(const char* what)
{
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
}

} // namespace fuzzcheck
