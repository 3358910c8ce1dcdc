// The numbered error a step raises, for tests that expect one.
#pragma once

#include <ostream>

#include "host/Error.h"

namespace zeph {

// Shown as its number and text in test failures.
inline std::ostream& operator<<(std::ostream& os, ErrorCode code) {
    return os << errorNumber(code) << " (" << errorText(code) << ")";
}

namespace testing {

// The code `step` raised, ErrorCode::None when it raised none.
template <class Step>
ErrorCode errorCodeOf(Step&& step) {
    try {
        step();
    } catch (const NumberedError& e) {
        return e.code;
    }
    return ErrorCode::None;
}

}  // namespace testing
}  // namespace zeph
