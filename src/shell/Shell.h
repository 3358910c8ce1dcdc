// The program itself, on whatever machine it is given: the real terminal
// host from main, a scripted host in tests. Returns the exit status.
#pragma once

#include "host/Host.h"

namespace zeph {

int runProgram(Host& host);

}  // namespace zeph
