// A caller's broken rule of use (never the player's doing nor a file's): the
// native builds throw E with the words joined, as their tests expect; the
// page's module is built without exceptions, where a throw could only trap,
// so there it traps at once and carries none of the exceptions' machinery
// (their type records and the runtime that walks them, over 1 KB gzipped).
#pragma once

#include <cstdlib>
#include <string>

namespace device {

template <class E, class... Words>
[[noreturn]] void misuse(const Words&... words) {
#if defined(__cpp_exceptions)
    throw E((std::string() + ... + words));
#else
    (static_cast<void>(words), ...);
    std::abort();
#endif
}

}  // namespace device
