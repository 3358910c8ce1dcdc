// Bytes as a terminal sends them, through the real terminal host's keyboard
// on a pseudo-terminal: the keys the program gets from them, up to the end of
// the input.
#pragma once

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <vector>

#include "host/Key.h"
#include "terminal/TerminalHost.h"

namespace zeph::fuzzing {

// What a terminal's input queue holds unread for certain; longer inputs are
// not typed.
constexpr std::size_t kMaxTyped = 4000;

inline std::vector<Key> keysTyped(std::string_view bytes) {
    static const bool localeSet = [] {
        // Typed text arrives in UTF-8, as in the terminals the game runs in.
        ::setenv("LC_ALL", "C.UTF-8", 1);
        ::unsetenv("ESCDELAY");
        return true;
    }();
    (void)localeSet;
    if (bytes.size() > kMaxTyped) std::abort();

    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) std::abort();
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    if (slave < 0) std::abort();
    // Raw from the start, so the bytes typed before the host starts reach it
    // as they are.
    termios modes{};
    if (::tcgetattr(slave, &modes) != 0) std::abort();
    ::cfmakeraw(&modes);
    if (::tcsetattr(slave, TCSANOW, &modes) != 0) std::abort();
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(master, bytes.data() + done, bytes.size() - done);
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
    // The bytes reach the terminal's side a moment after they are written.
    for (int unread = 0; static_cast<std::size_t>(unread) < bytes.size();) {
        if (::ioctl(slave, FIONREAD, &unread) != 0) std::abort();
        if (static_cast<std::size_t>(unread) < bytes.size())
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    // Once the host has read everything, the other side goes away, so its
    // next read finds the end of the input.
    std::thread typist([&] {
        int unread = 1;
        while (::ioctl(slave, FIONREAD, &unread) == 0 && unread > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::close(master);
    });

    std::FILE* input = ::fdopen(slave, "r");
    std::FILE* output = ::fdopen(::dup(slave), "w");
    if (input == nullptr || output == nullptr) std::abort();
    std::vector<Key> keys;
    {
        TerminalHost::Options options;
        options.input = input;
        options.output = output;
        options.terminalType = "xterm-256color";
        options.restoreOnSignals = false;
        TerminalHost host(options);
        try {
            // Every key takes at least one byte: more keys than bytes means
            // the host made some up.
            while (keys.size() <= bytes.size()) keys.push_back(host.nextKey());
            std::abort();
        } catch (const InputClosed&) {
        }
    }
    typist.join();
    std::fclose(input);
    std::fclose(output);
    return keys;
}

// A key as the program may see it: a known name, and a character only on
// character keys, never the NUL byte.
inline bool wellFormed(const Key& key) {
    if (key.name > KeyName::Other) return false;
    return key.isChar() ? key.ch != 0 : key.ch == 0;
}

}  // namespace zeph::fuzzing
