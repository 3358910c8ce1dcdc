#include "terminal/TerminalType.h"

#include <curses.h>
#include <term.h>

#include <stdexcept>
#include <string>

namespace zeph {

void checkTerminalType(const char* type, int fd) {
    if (type == nullptr || type[0] == '\0') {
        throw std::runtime_error(std::string("no terminal type: TERM is not set; ") + kTerminalTypeHint);
    }
    int status = 0;
    if (setupterm(type, fd, &status) != OK) {
        throw std::runtime_error(std::string("unknown terminal type ") + type + "; " + kTerminalTypeHint);
    }
    const char* cup = tigetstr("cup");
    // A generic or hard-copy type has no screen to draw on, whatever it says.
    const bool addressable = cup != nullptr && cup != reinterpret_cast<char*>(-1) && cup[0] != '\0' &&
                             tigetflag("gn") <= 0 && tigetflag("hc") <= 0;
    del_curterm(cur_term);
    if (!addressable) {
        throw std::runtime_error(std::string("the terminal type ") + type + " cannot position the cursor; " +
                                 kTerminalTypeHint);
    }
}

}  // namespace zeph
