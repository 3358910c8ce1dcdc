#include "host/ErrorTrap.h"

namespace zeph {

void retryFailedStep(ErrorState& errors) {
    errors.code = ErrorCode::None;
    errors.handlerActive = false;
    throw RetryStep{};
}

void passErrorOn(ErrorState& errors) {
    errors.handler = nullptr;
    throw NumberedError(errors.code, errors.location);
}

void reportError(ErrorState& errors, const NumberedError& error) {
    errors.code = error.code;
    errors.location = error.location;
    if (errors.report) errors.report(error);
    throw ProgramEnded{};
}

void trapError(ErrorState& errors, const NumberedError& error) {
    errors.code = error.code;
    errors.location = error.location;
    if (!errors.handler || errors.handlerActive) reportError(errors, error);

    errors.handlerActive = true;
    // A copy: the handler may disarm the trap while it runs.
    const std::function<void()> handler = errors.handler;
    try {
        handler();
    } catch (const RetryStep&) {
        return;
    } catch (const NumberedError& inner) {
        // Raised inside the handler, or passed on by it: not trapped again.
        reportError(errors, inner);
    }
    // The handler came back without deciding: there is nothing to go on with.
    reportError(errors, error);
}

}  // namespace zeph
