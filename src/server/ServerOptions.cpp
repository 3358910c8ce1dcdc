/*
 * Turns the server's arguments into a ServerCommandLine, holds the help text and reads the first
 * line of a password file. The parser goes through the arguments once, left to right, and the
 * first mistake or request for help or version ends it. Numbers are checked against their ranges
 * before they are stored, while paths are stored without being opened. Conditions on the options
 * as a whole, such as a required one, are checked after the last argument.
 */
#include "server/ServerOptions.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

#include "host/Error.h"
#include "host/FileIo.h"

namespace zeph::server {

namespace {

// Accepts text only if all of it is a decimal integer from low to high, both included. from_chars
// takes no leading space or plus sign and reports overflow through ec; the end check turns away a
// tail, as in "80x". On failure out keeps its old value.
bool parseInt(std::string_view text, int low, int high, int& out) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) return false;
    out = value;
    return true;
}

// "ADDR:PORT", "[V6ADDR]:PORT" or ":PORT" (every address).
bool parseListen(std::string_view text, ServerOptions& options) {
    // The last colon splits off the port, so those inside an IPv6 address stay with it:
    // "[::1]:8080" gives "[::1]" and 8080, and the brackets come off below.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return false;
    std::string_view address = text.substr(0, colon);
    int port = 0;
    if (!parseInt(text.substr(colon + 1), 0, 65535, port)) return false;
    if (address.size() >= 2 && address.front() == '[' && address.back() == ']') {
        address = address.substr(1, address.size() - 2);
    }
    // An empty address, as in ":8080", becomes the IPv4 wildcard. The fields are set only after
    // the port has passed, so a refused value changes neither.
    options.listenAddress = address.empty() ? "0.0.0.0" : std::string(address);
    options.port = static_cast<unsigned short>(port);
    return true;
}

}  // namespace

ServerCommandLine parseServerCommandLine(std::span<const char* const> args) {
    ServerCommandLine line;
    ServerOptions& o = line.options;
    // Returns a copy of line that still holds the options set before the mistake, so a caller must
    // look at action first.
    auto refuse = [&line](std::string why) {
        line.action = ServerAction::Refuse;
        line.error = std::move(why);
        return line;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        // Answered on the spot, so it works without the required --dir.
        if (arg == "--help") {
            line.action = ServerAction::ShowHelp;
            return line;
        }
        if (arg == "--version") {
            line.action = ServerAction::ShowVersion;
            return line;
        }
        if (arg == "--allow-word-files") {
            o.allowWordFiles = true;
            continue;
        }
        if (!arg.starts_with("--")) return refuse("unexpected argument '" + std::string(arg) + "'");
        std::string_view name = arg;
        std::string value;
        bool hasValue = false;
        // Splits at the first equals sign, so the value may hold more of them. "--dir=" has an
        // empty value and takes nothing from the next argument.
        if (const std::size_t eq = arg.find('='); eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            hasValue = true;
        }
        // A name added here needs a branch or a Limit row below as well: without one its value
        // would be passed over in silence.
        static constexpr std::string_view kWithValue[] = {
            "--dir",       "--listen",      "--site",         "--password-file", "--teacher-password-file",
            "--origin",    "--max-players", "--idle-seconds", "--grace-seconds", "--keys-per-second",
            "--key-burst", "--cert",        "--key"};
        bool known = false;
        for (std::string_view k : kWithValue) known = known || k == name;
        if (!known) return refuse("unknown option '" + std::string(name) + "'");
        if (!hasValue) {
            if (i + 1 == args.size()) return refuse("option '" + std::string(name) + "' needs a value");
            // The next argument is the value whatever it looks like: "--dir --help" names a
            // directory called --help.
            value = args[++i];
        }
        int number = 0;
        if (name == "--dir") {
            o.gameDirectory = value;
        } else if (name == "--listen") {
            if (!parseListen(value, o)) return refuse("--listen wants ADDRESS:PORT, not '" + value + "'");
        } else if (name == "--site") {
            o.siteDirectory = value;
        } else if (name == "--password-file") {
            o.passwordFile = value;
        } else if (name == "--teacher-password-file") {
            o.teacherPasswordFile = value;
        } else if (name == "--origin") {
            while (!value.empty() && value.back() == '/') value.pop_back();
            // originAllowed compares whole strings and a browser's Origin header ends without a
            // slash, so one left here would keep the origin from matching.
            o.origins.push_back(value);
        } else if (name == "--cert") {
            o.certFile = value;
        } else if (name == "--key") {
            o.keyFile = value;
        } else if (name == "--keys-per-second") {
            // Kept out of the Limit table because its field is a double and the table points to
            // int.
            if (!parseInt(value, 1, 10000, number)) return refuse("--keys-per-second wants 1 to 10000");
            o.keysPerSecond = number;
        } else {
            struct Limit {
                std::string_view name;
                int low;
                int high;
                int* field;
            };
            const Limit limits[] = {{"--max-players", 1, 10000, &o.maxPlayers},
                                    {"--idle-seconds", 1, 7 * 86400, &o.idleSeconds},
                                    {"--grace-seconds", 0, 86400, &o.graceSeconds},
                                    {"--key-burst", 1, 100000, &o.keyBurst}};
            for (const Limit& limit : limits) {
                if (limit.name != name) continue;
                if (!parseInt(value, limit.low, limit.high, *limit.field)) {
                    return refuse(std::string(name) + " wants a number from " + std::to_string(limit.low) + " to " +
                                  std::to_string(limit.high));
                }
            }
        }
    }
    // Also catches "--dir=", whose value is empty.
    if (o.gameDirectory.empty()) return refuse("--dir DIR is required: the game directory every session shares");
    if (o.certFile.empty() != o.keyFile.empty()) return refuse("--cert and --key go together");
    return line;
}

// The defaults in this text repeat the initial values in ServerOptions by hand, so both must
// change together.
std::string serverUsageText() {
    return "Usage: zephorandum-server --dir DIR [OPTION]...\n"
           "Serves the Zephorandum page and runs a game for each player who opens it;\n"
           "every game plays on the one game directory DIR.\n"
           "\n"
           "  --dir DIR                    the shared game directory (word files, TOPTEN)\n"
           "  --listen ADDR:PORT           where to listen (default 127.0.0.1:8080;\n"
           "                               :PORT for every address of the machine)\n"
           "  --password-file FILE         players give the password on FILE's first line\n"
           "  --teacher-password-file FILE the teacher's password: that session may change\n"
           "                               the word files\n"
           "  --allow-word-files           every session may change the word files\n"
           "  --cert FILE --key FILE       serve https and wss with this certificate\n"
           "  --origin URL                 also accept pages of this origin (repeatable)\n"
           "  --max-players N              sessions at once (default 50)\n"
           "  --idle-seconds N             end a session after N s without a key (1800)\n"
           "  --grace-seconds N            keep a dropped session N s for its page (120)\n"
           "  --keys-per-second N          keys beyond this pace are held back (20)\n"
           "  --key-burst N                keys allowed at once above the pace (300)\n"
           "  --site DIR                   the page's files (default: the installed ones)\n"
           "  --help                       show this help and exit\n"
           "  --version                    show the version and exit\n";
}

bool readPasswordFile(const std::string& path, std::string& password, std::string& error) {
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    std::string text;
    try {
        text = readAll(file.get(), 4096);
    } catch (const NumberedError& e) {
        // A directory opens but does not read.
        error = path + ": " + e.reason;
        return false;
    }
    // Without a line end, find gives npos and the whole text is kept. One carriage return is then
    // dropped, so a file with CRLF line ends gives the same password; spaces stay part of it.
    password = text.substr(0, text.find('\n'));
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (password.empty()) {
        error = path + ": the first line holds no password";
        return false;
    }
    return true;
}

}  // namespace zeph::server
