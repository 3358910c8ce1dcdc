// The game server under load, on loopback, against a bare WebSocket echo
// server of the same library (Boost.Beast) on the same single-threaded loop:
//   server_bench echo PORT
//       the bare echo server: each keys message answered at once with one
//       screen message of an echo's size
//   server_bench load URL SESSIONS SECONDS [SERVER_PID]
//   server_bench load-bare URL SESSIONS SECONDS   (the same on the echo server)
//       SESSIONS clients at once, each typing a key and taking it back at a
//       person's pace (about four keys a second, with jitter) at the main
//       menu; prints key-to-echo percentiles, and with SERVER_PID the PSS of
//       the server and of its session processes
//   server_bench soak URL DIR GAMES SESSIONS
//       GAMES one-player games in rounds of SESSIONS at once over the four
//       word lengths; before each round the table in DIR is emptied, after it
//       the table must hold exactly the round's results; at the end every
//       drawn word is marked once and every file whole
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <utility>  // before Asio, whose awaitable.hpp needs std::exchange

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// Helpers count rows from 1, but a message's runs address cells by a 0-based offset into one flat
// string of 25 * 80 = 2000 characters: row 20 starts at 19 * 80 = 1520.
constexpr int kRows = 25;
constexpr int kColumns = 80;

double millisSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// --- the screen as the page keeps it -------------------------------------------

// Applies a screen message's runs (code points kept as single bytes where
// they are ASCII, '#' otherwise: enough to read prompts).
bool applyScreen(const std::string& m, std::string& screen) {
    // The prefix is exactly 13 characters long. Messages of other kinds leave the stored screen as
    // it was.
    if (m.compare(0, 13, R"({"t":"screen")") != 0) return false;
    // Skips the 8 characters of the key and its bracket, so the scan starts at the first run
    // inside the array.
    std::size_t at = m.find(R"("runs":[)") + 8;
    while (at < m.size() && m[at] != ']') {
        if (m[at] != '[') {
            ++at;
            continue;
        }
        ++at;
        // A run is a start offset followed by pairs, of which only the first number, the code
        // point, is used. With [0,72,31,105,31], k = 1 puts 'H' in cell 0 and k = 3 puts 'i' in
        // cell 1.
        std::vector<long> numbers;
        while (m[at] != ']') {
            char* end = nullptr;
            numbers.push_back(std::strtol(m.c_str() + at, &end, 10));
            // strtol reports where the number ended, and the scan resumes there; the comma after
            // it is stepped over, so the loop meets the closing bracket directly.
            at = static_cast<std::size_t>(end - m.c_str());
            if (m[at] == ',') ++at;
        }
        ++at;
        for (std::size_t k = 1; k + 1 < numbers.size(); k += 2) {
            const auto i = static_cast<std::size_t>(numbers[0]) + (k - 1) / 2;
            // One byte per cell whatever the code point, so offsets and columns stay aligned for
            // row() and promptIsEmpty().
            screen[i] = numbers[k] < 128 ? static_cast<char>(numbers[k]) : '#';
        }
    }
    return true;
}

std::string row(const std::string& screen, int r) {
    std::string text = screen.substr(static_cast<std::size_t>((r - 1) * kColumns), kColumns);
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text is
    // erased and the result is empty.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Looks within a single row, so a text that wraps onto the next row is not found.
bool contains(const std::string& screen, int r, const std::string& text) {
    return row(screen, r).find(text) != std::string::npos;
}

// Typed text as key lines; the game's Caps Lock swaps the case of letters.
std::string keys(const std::string& text) {
    // One message carries the whole text, a line for each key: "p1\n" becomes "keys", "C80",
    // "C49", "Enter", since 'p' (112) goes out as 'P' (80).
    std::string out = "keys";
    for (char c : text) {
        if (c == '\n') {
            out += "\nEnter";
            continue;
        }
        if (c == '\b') {
            out += "\nBackspace";
            continue;
        }
        char swapped = c;
        if (c >= 'a' && c <= 'z') swapped = static_cast<char>(c - 32);
        // Tests c, not swapped: testing the changed letter would turn a lower-case one straight
        // back.
        if (c >= 'A' && c <= 'Z') swapped = static_cast<char>(c + 32);
        out += "\nC" + std::to_string(static_cast<int>(swapped));
    }
    return out;
}

// --- one WebSocket client --------------------------------------------------------

struct Client : std::enable_shared_from_this<Client> {
    Client(net::io_context& io, std::string host, std::string port) : ws(io), resolver(io), host(host), port(port) {}

    websocket::stream<beast::tcp_stream> ws;
    tcp::resolver resolver;
    std::string host, port;
    beast::flat_buffer buffer;
    // Messages still to be sent. The front one is in the hands of async_write and must stay in
    // place until that write completes; push_back on a deque does not move existing elements.
    std::deque<std::string> out;
    std::string screen = std::string(kRows * kColumns, ' ');
    // The callbacks are optional, but have to be set before start() to see every event.
    std::function<void(const std::string&)> onMessage;
    std::function<void()> onOpen;
    std::function<void()> onClose;
    bool open = false;

    void start() {
        auto self = shared_from_this();
        resolver.async_resolve(host, port, [self](beast::error_code ec, tcp::resolver::results_type results) {
            if (ec) return self->closed();
            beast::get_lowest_layer(self->ws).async_connect(results, [self](beast::error_code e, auto) {
                if (e) return self->closed();
                beast::get_lowest_layer(self->ws).expires_never();
                // Key messages are tiny; without this the socket could hold them back to merge
                // them, and that wait would show up in the measured latencies.
                beast::get_lowest_layer(self->ws).socket().set_option(tcp::no_delay(true));
                // Has to be set before the handshake, because the decorator edits the upgrade
                // request: it adds an Origin made of the host and port being connected to, as a
                // page from that server would send.
                self->ws.set_option(websocket::stream_base::decorator([self](websocket::request_type& req) {
                    req.set(beast::http::field::origin, "http://" + self->host + ":" + self->port);
                }));
                self->ws.async_handshake(self->host + ":" + self->port, "/session", [self](beast::error_code e2) {
                    if (e2) return self->closed();
                    self->open = true;
                    if (self->onOpen) self->onOpen();
                    self->read();
                });
            });
        });
    }
    // Keeps exactly one read outstanding. The screen is updated before onMessage runs, so the
    // callback sees the state after the message, and the buffer is emptied so that the next
    // message starts clean.
    void read() {
        auto self = shared_from_this();
        ws.async_read(buffer, [self](beast::error_code ec, std::size_t) {
            if (ec) return self->closed();
            std::string m = beast::buffers_to_string(self->buffer.data());
            self->buffer.consume(self->buffer.size());
            applyScreen(m, self->screen);
            if (self->onMessage) self->onMessage(m);
            self->read();
        });
    }
    void send(std::string m) {
        out.push_back(std::move(m));
        // Starts a write only when the queue was empty. Otherwise one is already running, and its
        // completion handler takes the next message; the stream permits only one write at a time.
        if (out.size() == 1) write();
    }
    void write() {
        auto self = shared_from_this();
        ws.text(true);
        ws.async_write(net::buffer(out.front()), [self](beast::error_code ec, std::size_t) {
            // A failed write ends the sending without a report: the message stays at the front, so
            // later sends only queue. Loss of the connection is reported through the read.
            if (ec) return;
            self->out.pop_front();
            if (!self->out.empty()) self->write();
        });
    }
    void closed() {
        // Makes a repeated call harmless, while a failure before the handshake, when open is still
        // false, does reach onClose.
        if (!open && !onClose) return;
        open = false;
        if (onClose) {
            // The callback is moved out and cleared before it runs, so it fires at most once and
            // stays alive while it executes, even if it touches onClose.
            auto f = std::move(onClose);
            onClose = nullptr;
            f();
        }
    }
};

// Drops the scheme and the path, as start() uses a fixed path. The port must be written in the
// URL: without a colon both halves are the whole host text.
std::pair<std::string, std::string> hostPort(const std::string& url) {
    std::string rest = url.substr(url.find("//") + 2);
    rest = rest.substr(0, rest.find('/'));
    const std::size_t colon = rest.rfind(':');
    return {rest.substr(0, colon), rest.substr(colon + 1)};
}

// --- the bare echo server ----------------------------------------------------------

int runEcho(unsigned short port) {
    net::io_context io;
    tcp::acceptor acceptor(io, tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
    // Rearms itself after each connection. It may refer to the locals here by reference, because
    // io.run() below keeps this frame alive for as long as handlers run.
    std::function<void()> accept = [&] {
        acceptor.async_accept([&](beast::error_code ec, tcp::socket socket) {
            if (!ec) {
                // Set here because the socket is moved into the WebSocket stream on the next line.
                // It matches the client's setting, so neither direction waits for more data.
                socket.set_option(tcp::no_delay(true));
                auto ws = std::make_shared<websocket::stream<beast::tcp_stream>>(std::move(socket));
                auto buffer = std::make_shared<beast::flat_buffer>();
                ws->async_accept([ws, buffer](beast::error_code e) {
                    if (e) return;
                    auto reply = std::make_shared<std::string>();
                    auto loop = std::make_shared<std::function<void()>>();
                    *loop = [ws, buffer, reply, loop] {
                        // Read and write alternate strictly: the next message is read only once
                        // the reply is out. The reply is held by a shared pointer because
                        // async_write needs its bytes until it completes. Its run puts code 49, a
                        // '1', at offset 1571 = 19 * 80 + 51, which is row 20, column 52, and the
                        // cursor is given as column 53.
                        ws->async_read(*buffer, [ws, buffer, reply, loop](beast::error_code e2, std::size_t) {
                            if (e2) return;
                            buffer->consume(buffer->size());
                            *reply =
                                R"({"t":"screen","rows":25,"columns":80,"runs":[[1571,49,31]],"cursor":[20,53,1]})";
                            ws->text(true);
                            ws->async_write(net::buffer(*reply), [loop](beast::error_code e3, std::size_t) {
                                if (!e3) (*loop)();
                            });
                        });
                    };
                    (*loop)();
                });
            }
            // Outside the error check, so one failed accept does not end the server.
            accept();
        });
    };
    accept();
    std::fprintf(stderr, "echo server on 127.0.0.1:%u\n", port);
    io.run();
    return 0;
}

// --- memory -------------------------------------------------------------------------

long pssKib(int pid) {
    // PSS divides each shared page among the processes that map it, so the figures of a server and
    // its children can be added without counting shared memory twice. The result is -1 if the file
    // cannot be read.
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(in, line)) {
        // The colon matters: it keeps out other lines whose names merely begin with Pss.
        if (line.rfind("Pss:", 0) == 0) return std::stol(line.substr(4));
    }
    return -1;
}

std::vector<int> childrenOf(int parent) {
    std::vector<int> found;
    DIR* proc = ::opendir("/proc");
    while (dirent* e = ::readdir(proc)) {
        // Entries that are not processes, such as "self" or "..", convert to 0 and are passed
        // over.
        const int pid = std::atoi(e->d_name);
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The command name stands in parentheses and may itself hold spaces or a ')', so fields
        // are counted from the last one. In "12 (a) b) S 7" the remaining text is "S 7": state S,
        // parent 7. A process that ended meanwhile gives empty text and is skipped.
        const std::size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(text.substr(close + 2));
        std::string state;
        int ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent) found.push_back(pid);
    }
    ::closedir(proc);
    return found;
}

// --- load ---------------------------------------------------------------------------

// `bare`: the echo server, which has no title or menu: typing starts at once.
int runLoad(const std::string& url, int sessions, int seconds, int serverPid, bool bare) {
    net::io_context io;
    const auto [host, port] = hostPort(url);
    std::vector<double> latencies;
    // A fixed seed, so runs draw from the same sequence of pauses.
    std::mt19937 random(42);
    std::vector<std::shared_ptr<Client>> clients;
    int ready = 0;
    int lost = 0;
    // The clock starts before the connections are made, so connecting and passing the title come
    // out of the typing time.
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    for (int i = 0; i < sessions; ++i) {
        auto client = std::make_shared<Client>(io, host, port);
        auto timer = std::make_shared<net::steady_timer>(io);
        // Holds the time of a key that has not been echoed yet, and is empty when none is pending.
        auto sentAt = std::make_shared<std::optional<Clock::time_point>>();
        auto typed = std::make_shared<bool>(false);
        auto state = std::make_shared<int>(0);  // 0 title, 1 menu, 2 typing
        std::weak_ptr<Client> weak = client;
        auto typeNext = std::make_shared<std::function<void()>>();
        *typeNext = [&, weak, timer, sentAt, typed, typeNext] {
            // Averages 250 ms, hence about four keys a second. The pause runs from the last echo,
            // not from the last key, so a session never has two keys in flight and a slow server
            // yields fewer samples, not a backlog.
            std::uniform_int_distribution<int> pause(150, 350);
            timer->expires_after(std::chrono::milliseconds(pause(random)));
            timer->async_wait([&, weak, sentAt, typed](beast::error_code ec) {
                auto c = weak.lock();
                // Past the end no key is sent, and as only an echo schedules the next one, typing
                // in this session stops for good.
                if (ec || !c || Clock::now() > end) return;
                *sentAt = Clock::now();
                // Code 49 is '1'. Taking it back each time keeps the entry at one character or
                // none, and without Enter the menu choice is never made, so the session stays at
                // the menu.
                c->send(*typed ? "keys\nBackspace" : "keys\nC49");
                *typed = !*typed;
            });
        };
        // Against the real server the title and menu have to be passed first; the bare server goes
        // directly to state 2, with the first key scheduled at once.
        client->onOpen = [&, client, state, typeNext] {
            if (!bare) {
                client->send("hello");
                return;
            }
            *state = 2;
            ++ready;
            (*typeNext)();
        };
        client->onMessage = [&, client, sentAt, state, typeNext](const std::string& m) {
            if (*state == 0 && contains(client->screen, 10, "ZEPHORANDUM")) {
                *state = 1;
                client->send("keys\nC32");
            } else if (*state == 1 && contains(client->screen, 20, "Choice (1, 2, 3, 4, 5, or 6)?")) {
                *state = 2;
                ++ready;
                (*typeNext)();
            } else if (*state == 2 && sentAt->has_value() && m.compare(0, 13, R"({"t":"screen")") == 0) {
                // The first screen message after a key counts as its echo, whatever it shows.
                // Clearing sentAt keeps further messages for the same key out of the samples.
                latencies.push_back(millisSince(**sentAt));
                sentAt->reset();
                (*typeNext)();
            }
        };
        client->onClose = [&] { ++lost; };
        clients.push_back(client);
        client->start();
    }
    long serverPss = -1, sessionPss = 0;
    int sessionCount = 0;
    net::steady_timer memory(io);
    // Memory is sampled one second before typing ends, while the sessions are still in use.
    memory.expires_after(std::chrono::seconds(seconds) - std::chrono::seconds(1));
    memory.async_wait([&](beast::error_code) {
        if (serverPid <= 0) return;
        serverPss = pssKib(serverPid);
        for (int pid : childrenOf(serverPid)) {
            sessionPss += pssKib(pid);
            ++sessionCount;
        }
    });
    net::steady_timer stop(io);
    // Two seconds of grace let the last echoes arrive. The explicit stop is needed because open
    // sessions always have a read pending, so run() would not return by itself.
    stop.expires_after(std::chrono::seconds(seconds) + std::chrono::seconds(2));
    stop.async_wait([&](beast::error_code) { io.stop(); });
    io.run();
    std::sort(latencies.begin(), latencies.end());
    // Picks a sample by rank from the sorted list, without interpolation: with 1000 samples p50 is
    // index 500. The index is capped at the last sample, and -1 stands for no samples.
    auto pct = [&](double p) {
        return latencies.empty()
                   ? -1.0
                   : latencies[std::min(latencies.size() - 1, static_cast<std::size_t>(p * latencies.size()))];
    };
    // The JSON object is left open here, since the memory figures are added only when a server
    // process was named; the brace is closed after them.
    std::printf(
        "{\"sessions\": %d, \"typing\": %d, \"lost\": %d, \"keys\": %zu, \"p50_ms\": %.3f, \"p90_ms\": %.3f, "
        "\"p99_ms\": %.3f, \"max_ms\": %.3f",
        sessions, ready, lost, latencies.size(), pct(0.5), pct(0.9), pct(0.99),
        latencies.empty() ? -1.0 : latencies.back());
    if (serverPid > 0) {
        std::printf(", \"server_pss_kib\": %ld, \"session_processes\": %d, \"pss_per_session_kib\": %.1f", serverPss,
                    sessionCount, sessionCount ? static_cast<double>(sessionPss) / sessionCount : -1.0);
    }
    std::printf("}\n");
    return 0;
}

// --- soak ---------------------------------------------------------------------------

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The file is read as records of 7 bytes. The first holds the count, so words begin at byte 7; in
// each, the first byte is '*' when marked and the word follows, 6 letters filling the record
// exactly. An incomplete last record is ignored, and a missing file gives an empty set.
std::set<std::string> markedWords(const std::string& dir, int length) {
    const std::string bytes = readFile(dir + "/FILE" + std::to_string(length));
    std::set<std::string> marked;
    for (std::size_t at = 7; at + 7 <= bytes.size(); at += 7) {
        if (bytes[at] == '*') marked.insert(bytes.substr(at + 1, static_cast<std::size_t>(length)));
    }
    return marked;
}

// The empty table: 120 lines, lengths 3 to 6, each place 1000 turns and "-".
std::string emptyTable() {
    std::string t;
    for (int length = 3; length <= 6; ++length) {
        for (int i = 0; i < 10; ++i) t += " " + std::to_string(length) + " \r\n-\r\n 1000 \r\n";
    }
    return t;
}

// The temporary lies in the same directory, so rename replaces the target in one step and a reader
// finds either the old table or the new one. The unnamed stream is destroyed at the end of its
// statement, which flushes and closes the file before the rename.
void writeAtomically(const std::string& path, const std::string& bytes) {
    const std::string temporary = path + ".bench";
    std::ofstream(temporary, std::ios::binary) << bytes;
    std::rename(temporary.c_str(), path.c_str());
}

struct TableEntry {
    int length;
    std::string name;
    int turns;
};

// Sets `whole` only for exactly 120 lines with nothing after the last line end. A cut-off last
// line stops the loop early and leaves `at` short of the size, and a missing file has no lines, so
// both come out as not whole.
std::vector<TableEntry> readTable(const std::string& dir, bool& whole) {
    const std::string bytes = readFile(dir + "/TOPTEN");
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) break;
        lines.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    whole = lines.size() == 120 && at == bytes.size();
    std::vector<TableEntry> entries;
    for (std::size_t i = 0; i + 2 < lines.size(); i += 3) {
        // atoi skips the leading blank, so " 1000 " reads as 1000.
        entries.push_back({std::atoi(lines[i].c_str()), lines[i + 1], std::atoi(lines[i + 2].c_str())});
    }
    return entries;
}

// The probe prompt on row 24 with nothing typed yet (the box's border, not
// ASCII, reads as '#').
bool promptIsEmpty(const std::string& screen) {
    const std::string r = row(screen, 24);
    const std::size_t at = r.find("(or * to quit):");
    if (at == std::string::npos) return false;
    // The prompt text is 15 characters long; anything but blanks and border after it means a probe
    // is still standing in the entry.
    return r.find_first_not_of(" #", at + 15) == std::string::npos;
}

std::string lowered(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

struct SoakGame {
    std::string name;
    int length = 3;
    int turns = 0;
    std::string word;
};

// Clients move through their games separately but meet between rounds: the first round starts when
// all have reached the menu, each later one when the last game of the round is back there. The
// table is thus emptied and checked only while no game of the soak is under way.
int runSoak(const std::string& url, const std::string& dir, int games, int sessions) {
    net::io_context io;
    const auto [host, port] = hostPort(url);
    std::mt19937 random(7);
    int gamesDone = 0;
    int lostResults = 0;
    int failures = 0;
    std::vector<SoakGame> allGames;
    std::vector<SoakGame> round;
    int atMenu = 0;
    int inRound = 0;
    int roundNumber = 0;
    // One starter per session; nextRound calls as many of them as the round has games.
    std::vector<std::function<void()>> startGame(static_cast<std::size_t>(sessions));
    std::function<void()> nextRound;
    std::vector<std::shared_ptr<Client>> clients;
    std::vector<std::shared_ptr<int>> steps;

    auto checkRound = [&] {
        bool whole = false;
        const std::vector<TableEntry> table = readTable(dir, whole);
        if (!whole) ++failures;
        for (int length = 3; length <= 6; ++length) {
            // Results are compared as pairs of turns and name, without regard to order or case. A
            // whole table has 40 entries, ten for each length, so a round of more than 40 games
            // cannot pass.
            std::multiset<std::pair<int, std::string>> expected, found;
            for (const SoakGame& g : round) {
                if (g.length == length) expected.insert({g.turns, lowered(g.name)});
            }
            for (const TableEntry& e : table) {
                // 1000 turns marks a place still empty, as emptyTable() writes it.
                if (e.length == length && e.turns < 1000) found.insert({e.turns, lowered(e.name)});
            }
            for (const auto& item : expected) {
                if (found.count(item) < expected.count(item)) ++lostResults;
            }
            // Catches entries nobody played. A missing result changes the size as well, so it
            // usually counts here and as lost.
            if (found.size() != expected.size()) ++failures;
        }
    };

    nextRound = [&] {
        // The check needs the round's games, so it comes before they are moved to allGames and
        // cleared. The first call has no round behind it.
        if (roundNumber > 0) checkRound();
        allGames.insert(allGames.end(), round.begin(), round.end());
        round.clear();
        if (gamesDone >= games) {
            io.stop();
            return;
        }
        ++roundNumber;
        // Has to be done before any game of the round starts, or a result could be wiped out.
        writeAtomically(dir + "/TOPTEN", emptyTable());
        // The last round may be smaller: 10 games with 4 sessions run as 4, 4 and 2.
        inRound = std::min(sessions, games - gamesDone);
        for (int i = 0; i < inRound; ++i) startGame[static_cast<std::size_t>(i)]();
    };

    for (int i = 0; i < sessions; ++i) {
        auto client = std::make_shared<Client>(io, host, port);
        auto step = std::make_shared<int>(0);
        steps.push_back(step);
        auto game = std::make_shared<SoakGame>();
        auto before = std::make_shared<std::set<std::string>>();
        auto candidates = std::make_shared<std::vector<std::string>>();
        auto tried = std::make_shared<std::size_t>(0);
        // Fixed for each session: 0 to 3 play lengths 3 to 6, session 4 plays 3 again. Fewer than
        // four sessions leave some lengths unplayed.
        const int length = 3 + i % 4;
        startGame[static_cast<std::size_t>(i)] = [&, client, step, game, before, length, i] {
            *game = SoakGame{};
            game->length = length;
            // Round and session number make the name unique in the whole run. The marked words are
            // noted next, before the first key of the game, so that the word drawn for it shows up
            // as new.
            game->name = "p" + std::to_string(roundNumber) + "x" + std::to_string(i);
            *before = markedWords(dir, length);
            *step = 2;
            client->send(keys("1\n"));
        };
        // Counts a turn for each probe sent, the number the table is later compared with. As
        // `tried` moves on at once, the probe in play is at tried - 1.
        auto tryNext = [client, candidates, tried, game] {
            if (*tried >= candidates->size()) return false;
            ++game->turns;
            client->send(keys((*candidates)[(*tried)++] + "\n"));
            return true;
        };
        client->onOpen = [client] { client->send("hello"); };
        client->onMessage = [&, client, step, game, before, candidates, tried, tryNext, length](const std::string& m) {
            if (m.find(R"("t":"ended")") != std::string::npos || m.find(R"("t":"refused")") != std::string::npos) {
                ++failures;
                return;
            }
            const std::string& s = client->screen;
            // Steps: 0 title, 1 menu for the first time, 2 set-up, 3 waiting for the probe prompt,
            // 4 probing, 5 after the correct word, 6 back to the menu, 9 idle there. The screen is
            // examined after each message, and a step changes together with its keys, so a prompt
            // that is redrawn is not answered twice.
            switch (*step) {
            case 0:
                if (contains(s, 10, "ZEPHORANDUM")) {
                    *step = 1;
                    client->send(keys(" "));
                }
                break;
            case 1:
                if (contains(s, 20, "Choice (1, 2, 3, 4, 5, or 6)?")) {
                    *step = 9;
                    // True exactly once, when the last client arrives; atMenu is not changed
                    // afterwards.
                    if (++atMenu == sessions) nextRound();
                }
                break;
            case 2:
                // From the second game on the dialog first offers the last
                // set-up: each game names its own player.
                for (int r = 1; r <= kRows; ++r) {
                    // The question mark at the end of the row shows that nothing has been typed
                    // after it yet; once the answer is echoed, the row no longer matches. The step
                    // stays 2, as the dialog goes on to the number of players.
                    if (contains(s, r, "Same set-up as last game") && row(s, r).back() == '?') {
                        client->send(keys("n\n"));
                        return;
                    }
                }
                if (contains(s, 10, "How many players")) {
                    *step = 3;
                    client->send(keys("1\n" + game->name + "\n" + std::to_string(length) + "\nn\n"));
                }
                break;
            case 3:
                if (contains(s, 24, "enter your word")) {
                    // The client learns its word from the marks in the file. Sessions of the same
                    // length draw from the same file, so several words may be new: with 8
                    // sessions, 0 and 4 both play length 3 and either may see both words. They are
                    // then probed one by one.
                    std::set<std::string> now = markedWords(dir, length);
                    candidates->clear();
                    for (const std::string& w : now) {
                        if (!before->contains(w)) candidates->push_back(w);
                    }
                    std::shuffle(candidates->begin(), candidates->end(), random);
                    *tried = 0;
                    *step = 4;
                    if (!tryNext()) ++failures;
                }
                break;
            case 4:
                if (contains(s, 24, "is correct!")) {
                    game->word = (*candidates)[*tried - 1];
                    *step = 5;
                    client->send(keys(" "));
                } else if (promptIsEmpty(s)) {
                    // The probe went onto the board: the next candidate.
                    bool onBoard = false;
                    // An empty prompt alone is not enough, because it also shows before the
                    // probe's first echo. Finding the probe among the board rows proves that it
                    // was taken, so the next one is not sent early.
                    for (int r = 5; r <= 22 && !onBoard; ++r) onBoard = contains(s, r, (*candidates)[*tried - 1]);
                    if (onBoard && !tryNext()) ++failures;
                }
                break;
            case 5:
                if (contains(s, 1, "Length")) {
                    *step = 6;
                    client->send(keys(" "));
                }
                break;
            case 6:
                if (contains(s, 20, "Choice (1, 2, 3, 4, 5, or 6)?")) {
                    *step = 9;
                    // Recorded only with the menu back on screen, and before nextRound is called,
                    // since that reads both the round's games and gamesDone.
                    round.push_back(*game);
                    ++gamesDone;
                    if (--inRound == 0) nextRound();
                }
                break;
            default: break;
            }
        };
        client->onClose = [&] { ++failures; };
        clients.push_back(client);
        client->start();
    }
    // Progress on standard error every ten seconds, with where each client
    // stands when a round hangs.
    net::steady_timer progress(io);
    std::function<void()> report = [&] {
        progress.expires_after(std::chrono::seconds(10));
        progress.async_wait([&](beast::error_code ec) {
            if (ec) return;
            std::string where;
            // One digit for each session in order: "9949" means the third is still probing while
            // the others wait at the menu.
            for (const auto& step : steps) where += std::to_string(*step);
            std::fprintf(stderr, "%d games, round %d, %d at the menu, %d in the round, %d failures, steps %s\n",
                         gamesDone, roundNumber, atMenu, inRound, failures, where.c_str());
            report();
        });
    };
    report();
    const auto started = Clock::now();
    io.run();
    // Every word drawn once: each game's word is marked, no word twice, and
    // each file's count says as many as are marked.
    int drawnTwice = 0;
    int tornFiles = 0;
    std::map<int, std::set<std::string>> words;
    for (const SoakGame& g : allGames) {
        // insert reports false for a word already drawn at the same length.
        if (!words[g.length].insert(g.word).second) ++drawnTwice;
    }
    for (int length = 3; length <= 6; ++length) {
        const std::string bytes = readFile(dir + "/FILE" + std::to_string(length));
        if (bytes.size() % 7 != 0) ++tornFiles;
        const std::set<std::string> marked = markedWords(dir, length);
        const int count = std::atoi(bytes.substr(0, 7).c_str());
        // Compares the file with this run's words alone, so the word files must have no marks when
        // the soak starts. A length that was not played must have none at the end either.
        if (count != static_cast<int>(marked.size()) || marked != words[length]) ++drawnTwice;
    }
    bool whole = false;
    readTable(dir, whole);
    if (!whole) ++tornFiles;
    for (const char* leftover : {"/TOPTEN.new", "/FILE3.new", "/FILE4.new", "/FILE5.new", "/FILE6.new"}) {
        if (::access((dir + leftover).c_str(), F_OK) == 0) ++tornFiles;
    }
    std::printf(
        "{\"games\": %d, \"sessions\": %d, \"rounds\": %d, \"seconds\": %.1f, \"lost_results\": %d, "
        "\"drawn_twice\": %d, \"torn_files\": %d, \"failures\": %d}\n",
        gamesDone, sessions, roundNumber, millisSince(started) / 1000, lostResults, drawnTwice, tornFiles, failures);
    // The exit status is 0 only when all four counts are zero, so a script can rely on it.
    return lostResults + drawnTwice + tornFiles + failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "echo") return runEcho(static_cast<unsigned short>(std::stoi(args[1])));
    if (args.size() >= 4 && (args[0] == "load" || args[0] == "load-bare")) {
        // A process id of 0 stands for none given and leaves the memory figures out.
        return runLoad(args[1], std::stoi(args[2]), std::stoi(args[3]), args.size() > 4 ? std::stoi(args[4]) : 0,
                       args[0] == "load-bare");
    }
    if (args.size() == 5 && args[0] == "soak") return runSoak(args[1], args[2], std::stoi(args[3]), std::stoi(args[4]));
    std::fprintf(stderr,
                 "usage: server_bench echo PORT | load[-bare] URL SESSIONS SECONDS [SERVER_PID] | "
                 "soak URL DIR GAMES SESSIONS\n");
    // Differs from the 1 of a soak that found errors.
    return 2;
}
