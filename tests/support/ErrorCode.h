// The numbered error a step raises, for tests that expect one.
#pragma once

#include "host/Error.h"

namespace zeph::testing {

// The code `step` raised, 0 when it raised none.
template <class Step>
int errorCodeOf(Step&& step) {
    try {
        step();
    } catch (const BasicError& e) {
        return e.code;
    }
    return 0;
}

}  // namespace zeph::testing
