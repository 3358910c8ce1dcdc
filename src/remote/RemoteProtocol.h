// The messages between the page, the server and a session's program. The
// page and the server speak WebSocket text messages; the server and the
// session speak packets over a socket pair (message boundaries kept).
//
// Page to server, one command a message, its first line the command:
//   "hello\n" then "name=value" lines: session=<token of a session to resume>,
//       mono=1 (a monochrome display), password=<the room's or the teacher's>
//   "keys\n" then one key a line: a key name (Enter, Left, F5, Break, Other,
//       ...) or "C" and the decimal Unicode code point of a typed character;
//       at most kMaxKeysPerMessage keys
// Server to session: "K" and the key lines of a keys message; "R", show the
// whole screen again (a page came back). The socket's end is the keyboard's.
// Session to server, forwarded to the page as they are, JSON objects whose
// "t" names them: "screen" (rows, columns, runs of changed cells as
// [first cell, code point, attribute, ...], the cursor as [row, column,
// shape]), "tone" (f Hz, starting "in" ms from now, lasting "ms"), "silence",
// "bell", "print" (text), "activity" (name: menu, game, word files,
// instructions), "failure" (the ending's error line). The server's own:
// "welcome" (session token, teacher, resumed), "password" (wrong), "refused"
// and "ended" (reason), after which the server closes the connection.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "host/Key.h"

namespace zeph::remote {

// The most keys one message may carry: an entry's longest text, so a paste
// or a phone keyboard's word arrives whole.
constexpr std::size_t kMaxKeysPerMessage = 255;
// The longest message a page may send, in bytes: 255 of the longest key
// lines, with room for a hello's password.
constexpr std::size_t kMaxClientMessage = 4096;

// Reads key lines (the body of a keys message). False, with the reason in
// `error`, for an empty body, a line that names no key, a code point that
// is not a character, or more than kMaxKeysPerMessage keys.
bool parseKeyLines(std::string_view body, std::vector<Key>& keys, std::string& error);

// The key line of a key, as parseKeyLines reads it back.
std::string keyLine(const Key& key);

struct Hello {
    std::string session;
    std::string password;
    bool monochrome = false;
};
// Reads the body of a hello message. Unknown names are refused, so a page
// of another version says so at once.
bool parseHello(std::string_view body, Hello& hello, std::string& error);

// `text` as a JSON string, quotes included.
std::string jsonString(std::string_view text);

}  // namespace zeph::remote
