#include "shell/Program.h"

#include "shell/ErrorHandler.h"

namespace zeph {

Program::Program(Host& h) : host(h), console(h), tunePlayer(h.speaker()) {
    errors.report = [this](const NumberedError& error) { writeStandardReport(*this, error); };
}

}  // namespace zeph
