#include "terminal/TerminalType.h"

#include <term.h>

#include <stdexcept>
#include <string>

namespace zeph {

void loadTerminalType(const char* type, int fd) {
    if (type == nullptr || type[0] == '\0') {
        throw std::runtime_error(std::string("no terminal type: TERM is not set; ") + kTerminalTypeHint);
    }
    if (cur_term != nullptr) del_curterm(cur_term);
    int status = 0;
    if (setupterm(type, fd, &status) != 0) {
        throw std::runtime_error(std::string("unknown terminal type ") + type + "; " + kTerminalTypeHint);
    }
    // A generic or hard-copy type has no screen to draw on, whatever it says.
    if (capability("cup").empty() || hasFlag("gn") || hasFlag("hc")) {
        del_curterm(cur_term);
        throw std::runtime_error(std::string("the terminal type ") + type + " cannot position the cursor; " +
                                 kTerminalTypeHint);
    }
}

std::string capability(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
    return value;
}

bool hasFlag(const char* name) { return tigetflag(name) > 0; }

int number(const char* name) {
    const int n = tigetnum(name);
    return n >= 0 ? n : -1;
}

std::string withoutPadding(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '<') {
            const std::size_t close = s.find('>', i);
            if (close != std::string::npos) {
                i = close;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

}  // namespace zeph
