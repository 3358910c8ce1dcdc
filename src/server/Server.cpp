/*
 * Runs a web server on one thread: it hands out a page's files over HTTP or HTTPS and turns an
 * upgrade at /session into a WebSocket, behind which each game runs as a child process. A page's
 * keys go through fromClient, a pace limit and a packet socket to the program; the program's
 * packets come back through fromProgram to whichever page is attached. A session outlives its page
 * for a grace time and can be taken up again by its token. Handlers run one at a time on one
 * io_context, so shared state has no locks. Each game ends by the same path: endSession,
 * programGone, reapProgram.
 */
#include "server/Server.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>  // before Asio, whose awaitable.hpp needs std::exchange

#include <boost/asio.hpp>
#include <boost/asio/generic/seq_packet_protocol.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "host/Error.h"
#include "host/FileIo.h"
#include "remote/RemoteProtocol.h"
#include "server/ServerRules.h"

namespace zeph::server {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Packet = net::generic::seq_packet_protocol;
using Clock = std::chrono::steady_clock;

namespace {

// Keys held back beyond the pace before a client counts as too fast.
constexpr std::size_t kHeldKeysLimit = 4 * remote::kMaxKeysPerMessage;
// A page's printout kept for its return, at most.
constexpr std::size_t kPrintoutLimit = 1 << 20;
// How long the sessions get to end after the server is told to stop.
constexpr auto kStopTimeout = std::chrono::seconds(10);

// Steady time, so a change of the system's clock neither grants keys nor shortens a password wait.
// The key bucket and the password throttle must both be given this scale.
double seconds() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

void log(const std::string& text) { std::fprintf(stderr, "zephorandum-server: %s\n", text.c_str()); }

// Sixteen random bytes become 32 hex digits, high half first: 0xA7 gives "a7". A token needs no
// escaping in JSON for that reason. getrandom may return fewer bytes than asked or be interrupted,
// so the loop goes on until the array is full; other failures throw.
std::string randomToken() {
    unsigned char bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error(std::string("no random numbers: ") + std::strerror(errno));
        got += static_cast<std::size_t>(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        token += kHex[b >> 4];
        token += kHex[b & 15];
    }
    return token;
}

// Only `text` goes through jsonString. `type` and `field` are pasted in as they are, so they must
// be plain words that need no escaping.
std::string message(std::string_view type, std::string_view field, std::string_view text) {
    return std::string(R"({"t":")") + std::string(type) + R"(",")" + std::string(field) +
           "\":" + remote::jsonString(text) + "}";
}

struct Server;
struct Session;

// One page's WebSocket connection, whatever carries it.
struct Client : std::enable_shared_from_this<Client> {
    // Session and client hold each other by shared_ptr. Whoever parts them must reset both sides,
    // or the pair keeps itself alive.
    virtual ~Client() = default;
    // Queues a text message.
    virtual void send(std::string text) = 0;
    // Sends `last` (when not empty), then closes with `code`.
    virtual void finish(std::string last, websocket::close_code code) = 0;

    std::string address;
    std::shared_ptr<Session> session;  // the session it plays, once welcomed
    bool helloPending = false;         // a hello waits for its password check
    // Set when the connection is over. From then on send and finish do nothing and incoming text
    // is ignored.
    bool finished = false;
};

// One running program and the state a returning page needs. Pending handlers hold it by
// shared_ptr, so it lives on after it has left Server::sessions until its process is reaped.
struct Session : std::enable_shared_from_this<Session> {
    Session(Server& s, net::io_context& io, double rate, double burst)
        : server(s), socket(io), idle(io), grace(io), release(io), reap(io), bucket(rate, burst, seconds()) {}

    Server& server;
    Packet::socket socket;
    pid_t pid = -1;
    int number = 0;
    std::string token;
    bool teacher = false;
    std::shared_ptr<Client> client;
    std::vector<std::string> printout;  // the print messages so far
    std::size_t printoutSize = 0;
    // Takes one packet per receive. The packet socket keeps message boundaries, so a packet is
    // never joined to the next, and one longer than these 64 KiB would be cut.
    std::array<char, 1 << 16> buffer{};
    // Asio writes the received flags here when a receive completes, so it has to live as long as
    // the operation and cannot be a local variable.
    net::socket_base::message_flags flags = 0;
    // The front packet is the one being sent and stays here until that send completes.
    std::deque<std::string> outbox;  // packets for the program
    std::deque<std::string> held;    // key lines held back
    net::steady_timer idle;
    net::steady_timer grace;
    net::steady_timer release;
    net::steady_timer reap;
    TokenBucket bucket;
    // Set once by endSession. Such a session takes no more keys and cannot be resumed, though its
    // program may still be writing.
    bool ending = false;
    std::string endReason;
    int reapTries = 0;
};

// All state of the running server. `io` is declared before the acceptor, the signals and the timer
// because members are built in that order and these three need it.
struct Server {
    Server(const ServerOptions& o) : options(o), acceptor(io), signals(io, SIGTERM, SIGINT), stopTimer(io) {}

    ServerOptions options;
    net::io_context io;
    std::optional<net::ssl::context> tls;
    tcp::acceptor acceptor;
    net::signal_set signals;
    net::steady_timer stopTimer;
    std::string roomPassword;
    std::string teacherPassword;
    std::string page;  // index.html as served
    PasswordThrottle throttle;
    std::map<std::string, std::shared_ptr<Session>> sessions;
    // Weak, so that the list does not keep closed connections alive. It also covers pages that
    // have no session yet, which `stop` has to tell as well.
    std::vector<std::weak_ptr<Client>> clients;
    int sessionsStarted = 0;
    // Not the same as sessions.size(): a session leaves the map when its socket ends, but its
    // process counts until waitpid has collected it. Stopping waits for this number to reach zero.
    int processes = 0;  // session programs not yet reaped
    bool stopping = false;

    // --- sessions -----------------------------------------------------------

    std::shared_ptr<Session> spawn(bool monochrome, bool teacher) {
        // pair[0] stays with the server and pair[1] goes to the program. The server closes its own
        // copy of pair[1] after the fork; if it kept it, the program's exit would not show as the
        // end of the socket and programGone would not run.
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
            log(std::string("no socket pair for a session: ") + std::strerror(errno));
            return nullptr;
        }
        // The teacher gets word files whatever the option says; others get them only with
        // allowWordFiles.
        const bool wordFiles = teacher || options.allowWordFiles;
        const pid_t pid = ::fork();
        if (pid < 0) {
            log(std::string("no process for a session: ") + std::strerror(errno));
            ::close(pair[0]);
            ::close(pair[1]);
            return nullptr;
        }
        if (pid == 0) {
            // The session's program: its own process group, so a Ctrl+C at
            // the server's terminal reaches the server, which ends it in
            // order; the socket as descriptor 3 and nothing else inherited.
            ::setpgid(0, 0);
            // A signal mask survives exec, so it is emptied here; otherwise the program would
            // start with the server's blocked signals.
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            // Both ends are close-on-exec. dup2 gives a copy without that flag, but when the
            // socket already is descriptor 3 there is no copy to make and the flag must be cleared
            // by hand.
            if (pair[1] == 3) {
                ::fcntl(3, F_SETFD, 0);
            } else {
                ::dup2(pair[1], 3);
            }
            ::close_range(4, ~0U, 0);
            // Three fixed arguments, room for two options and a closing null: with both options n
            // ends at 5 and argv[5] is still the null that execv needs.
            const char* argv[] = {"zephorandum-session", "--session-fd", "3", nullptr, nullptr, nullptr};
            int n = 3;
            if (monochrome) argv[n++] = "--mono";
            if (wordFiles) argv[n++] = "--word-files";
            ::execv(options.sessionProgram.c_str(), const_cast<char* const*>(argv));
            // Reached only when execv has failed. The child leaves by _exit, so none of the
            // server's exit handlers run in it; the status 127 later makes reapProgram report an
            // end after a problem.
            std::fprintf(stderr, "zephorandum-server: cannot start a session: %s\n", std::strerror(errno));
            ::_exit(127);
        }
        ::close(pair[1]);
        // Counted as soon as the child exists and taken back once, in reapProgram.
        ++processes;
        auto session = std::make_shared<Session>(*this, io, options.keysPerSecond, options.keyBurst);
        boost::system::error_code ec;
        session->socket.assign(Packet(AF_UNIX, 0), pair[0], ec);
        session->pid = pid;
        session->number = ++sessionsStarted;
        session->token = randomToken();
        session->teacher = teacher;
        // The token is the key by which a later hello finds the game and by which programGone
        // tells whether the session was already removed.
        sessions[session->token] = session;
        receive(session);
        // The idle time runs from the start, so a game in which no key is ever pressed ends too.
        touch(session);
        return session;
    }

    // Keeps one receive pending for as long as the program lives; its handler holds the session.
    // The program's exit may show as an error or as zero bytes, and both lead to programGone.
    void receive(const std::shared_ptr<Session>& session) {
        session->socket.async_receive(net::buffer(session->buffer), session->flags,
                                      [this, session](const boost::system::error_code& ec, std::size_t n) {
                                          if (ec || n == 0) {
                                              programGone(session);
                                              return;
                                          }
                                          fromProgram(session, std::string(session->buffer.data(), n));
                                          receive(session);
                                      });
    }

    void fromProgram(const std::shared_ptr<Session>& session, std::string packet) {
        if (packet.starts_with(R"({"t":"print")")) {
            // Print packets are kept even while a page is attached, because a page that comes back
            // later gets them all again. When the total passes 1,048,576 bytes the oldest go
            // first: 1,048,000 held plus a packet of 1,000 is over, and dropping a first packet of
            // 600 leaves 1,048,400.
            session->printoutSize += packet.size();
            session->printout.push_back(packet);
            while (session->printoutSize > kPrintoutLimit && !session->printout.empty()) {
                session->printoutSize -= session->printout.front().size();
                session->printout.erase(session->printout.begin());
            }
        }
        // With no page attached, a packet that is not a print message is dropped here. On its
        // return the page is brought up to date by the "R" packet sent in `welcome`.
        if (session->client) session->client->send(std::move(packet));
    }

    // A size of 1 means nothing was being sent, so the chain has to be started. With more in the
    // queue a send is under way, and its handler takes the next packet; a second start would send
    // the front twice.
    void toProgram(const std::shared_ptr<Session>& session, std::string packet) {
        session->outbox.push_back(std::move(packet));
        if (session->outbox.size() == 1) sendNext(session);
    }

    void sendNext(const std::shared_ptr<Session>& session) {
        if (session->outbox.empty() || !session->socket.is_open()) return;
        // The buffer only points into the front string, so the string is popped after completion
        // and not before. Adding to the end of a deque does not move it.
        session->socket.async_send(net::buffer(session->outbox.front()), 0,
                                   [this, session](const boost::system::error_code& ec, std::size_t) {
                                       if (ec) return;  // the program is gone: told by receive
                                       session->outbox.pop_front();
                                       sendNext(session);
                                   });
    }

    // The session's keyboard goes away: the program ends as at a terminal
    // that closes, its files whole.
    void endSession(const std::shared_ptr<Session>& session, std::string reason) {
        // The first reason stands; later calls change nothing. Only the sending direction is shut,
        // so the program sees the end of its input while its last output can still be received.
        // The session stays in the map until programGone.
        if (session->ending) return;
        session->ending = true;
        session->endReason = std::move(reason);
        session->idle.cancel();
        session->grace.cancel();
        session->release.cancel();
        boost::system::error_code ec;
        session->socket.shutdown(net::socket_base::shutdown_send, ec);
    }

    void programGone(const std::shared_ptr<Session>& session) {
        // Removal from the map frees the place for another player and makes the token unknown to a
        // later hello. The timers are cancelled so that they do not go on holding the session;
        // `reap` is left for reapProgram.
        if (!sessions.contains(session->token)) return;
        sessions.erase(session->token);
        session->idle.cancel();
        session->grace.cancel();
        session->release.cancel();
        boost::system::error_code ec;
        session->socket.close(ec);
        reapProgram(session);
    }

    // Collects the exit status without blocking the server: it looks every 10 ms until the process
    // is done. After 500 tries, about five seconds, it sends SIGKILL, once because the test is for
    // equality, and keeps looking until the process can be collected.
    void reapProgram(const std::shared_ptr<Session>& session) {
        int status = 0;
        const pid_t done = ::waitpid(session->pid, &status, WNOHANG);
        if (done == 0) {
            // Its socket closes as it exits; a program that stays on after
            // that is stopped.
            if (++session->reapTries == 500) ::kill(session->pid, SIGKILL);
            session->reap.expires_after(std::chrono::milliseconds(10));
            session->reap.async_wait([this, session](const boost::system::error_code&) { reapProgram(session); });
            return;
        }
        std::string reason = session->endReason;
        // No status could be had, so only a reason already recorded by endSession can say more
        // than that the game has ended.
        if (done < 0) {
            if (reason.empty()) reason = "The game has ended.";
        } else if (WIFSIGNALED(status)) {
            // Death by a signal replaces a recorded reason. A program killed with signal 9 after
            // its idle time is reported as stopped unexpectedly, not as idle.
            reason = "The game's program stopped unexpectedly (signal " + std::to_string(WTERMSIG(status)) + ").";
        } else if (reason.empty()) {
            reason = WEXITSTATUS(status) == 0 ? "The game has ended." : "The game has ended after a problem.";
        }
        --processes;
        log("session " + std::to_string(session->number) + " ended: " + reason);
        if (session->client) {
            // The page hears of the end only now, when the exit status is known. Both links are
            // then cut, which lets session and client be freed.
            session->client->finish(message("ended", "reason", reason), websocket::close_code::normal);
            session->client->session.reset();
            session->client.reset();
        }
        // While stopping, the last process collected ends io.run, and so runServer.
        if (stopping && processes == 0) io.stop();
    }

    void touch(const std::shared_ptr<Session>& session) {
        // Setting a new expiry cancels the wait before it, whose handler gets an error and
        // returns, so each call restarts the full time. It is called at the start of a session and
        // for keys, not when a page returns.
        session->idle.expires_after(std::chrono::seconds(options.idleSeconds));
        session->idle.async_wait([this, session](const boost::system::error_code& ec) {
            if (ec) return;
            // Whole minutes, rounded down: 1800 seconds give 30 minutes and 90 give 1. Below 60
            // the result is 0 and the other wording is used.
            const int minutes = options.idleSeconds / 60;
            endSession(session, minutes >= 1
                                    ? "The game has ended after " + std::to_string(minutes) + " minutes without a key."
                                    : "The game has ended: no key came for a long time.");
        });
    }

    // Keys beyond the pace wait; a client that sends more than can wait is
    // refused.
    void keys(const std::shared_ptr<Client>& client, const std::vector<Key>& keys) {
        // A copy, because `refuse` resets client->session. The caller has made sure that there is
        // a session.
        const std::shared_ptr<Session> session = client->session;
        for (const Key& key : keys) session->held.push_back(remote::keyLine(key));
        // The keys of this message are counted before any is let go. Exactly four full messages
        // may be held; one key more refuses the client and ends its game.
        if (session->held.size() > kHeldKeysLimit) {
            refuse(client, "keys come faster than anyone types");
            return;
        }
        touch(session);
        releaseKeys(session);
    }

    // Sends as many held keys as the bucket grants, in order, as one packet: "K" and then a line
    // per key. With three held and two granted, two lines go out and the third waits for the
    // timer. Once `ending` is set nothing is sent, since the program's input is already shut.
    void releaseKeys(const std::shared_ptr<Session>& session) {
        if (session->ending || session->held.empty()) return;
        const int wanted = static_cast<int>(std::min(session->held.size(), remote::kMaxKeysPerMessage));
        const int granted = session->bucket.take(wanted, seconds());
        if (granted > 0) {
            std::string packet = "K";
            for (int i = 0; i < granted; ++i) {
                packet += session->held.front();
                packet += '\n';
                session->held.pop_front();
            }
            toProgram(session, std::move(packet));
        }
        if (session->held.empty()) return;
        const double wait = session->bucket.secondsUntilNext(seconds());
        // The conversion cuts off fractions of a microsecond, so one is added to keep the timer
        // from firing just before the next key is due: 0.25 s becomes 250001. Setting the timer
        // also replaces an earlier wait, so a session has one such chain at most.
        session->release.expires_after(std::chrono::microseconds(static_cast<long>(wait * 1e6) + 1));
        session->release.async_wait([this, session](const boost::system::error_code& ec) {
            if (!ec) releaseKeys(session);
        });
    }

    // --- clients ------------------------------------------------------------

    void refuse(const std::shared_ptr<Client>& client, const std::string& reason) {
        // Closes the connection and, if it had a game, ends that as well. The links are cut before
        // endSession, so clientGone finds no session when the connection ends and gives no grace
        // time.
        log("refused a client at " + client->address + ": " + reason);
        client->finish(message("refused", "reason", "Refused: " + reason + "."), websocket::close_code::policy_error);
        if (const std::shared_ptr<Session> session = client->session) {
            session->client.reset();
            client->session.reset();
            endSession(session, "refused");
        }
    }

    // Called when reading from a page fails. The game goes on without a page for graceSeconds, so
    // that a reload or a short loss of connection does not end it; with no grace time, or while
    // stopping, it ends at once.
    void clientGone(const std::shared_ptr<Client>& client) {
        client->finished = true;
        const std::shared_ptr<Session> session = client->session;
        client->session.reset();
        // The session may have moved to another page, and then this old connection must not touch
        // it.
        if (!session || session->client != client) return;
        session->client.reset();
        if (session->ending) return;
        if (options.graceSeconds == 0 || stopping) {
            endSession(session, "The connection was lost.");
            return;
        }
        session->grace.expires_after(std::chrono::seconds(options.graceSeconds));
        session->grace.async_wait([this, session](const boost::system::error_code& ec) {
            // Cancelling a timer does not recall a handler that is already queued, so the handler
            // also looks whether a page has come back.
            if (!ec && !session->client) endSession(session, "The connection was lost.");
        });
    }

    // The first line names the kind of message and the rest is its body. Without a line break the
    // whole text is the kind and the body is empty.
    void fromClient(const std::shared_ptr<Client>& client, std::string_view text) {
        if (client->finished) return;
        const std::size_t end = text.find('\n');
        const std::string_view kind = text.substr(0, end);
        const std::string_view body = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        std::string error;
        if (kind == "keys") {
            if (!client->session) return refuse(client, "keys before a session");
            std::vector<Key> parsed;
            if (!remote::parseKeyLines(body, parsed, error)) return refuse(client, "malformed keys (" + error + ")");
            keys(client, parsed);
        } else if (kind == "hello") {
            // A hello is refused once there is a session or while one waits for its check. After a
            // "password" answer neither holds, so the page can try again on the same connection.
            if (client->session || client->helloPending) return refuse(client, "a second hello");
            remote::Hello hello;
            if (!remote::parseHello(body, hello, error)) return refuse(client, "malformed hello (" + error + ")");
            helloAfterWait(client, std::move(hello));
        } else {
            refuse(client, "an unknown message");
        }
    }

    // A password from an address that gave wrong ones is looked at only
    // after its wait, and after the tries from there that came before it.
    void helloAfterWait(const std::shared_ptr<Client>& client, remote::Hello hello) {
        // An empty password is no guess and takes no turn in the throttle. A reserved turn is
        // settled in one of three ways: `withdrawn` if the page left meanwhile, otherwise `failed`
        // or `succeeded` in `welcome`.
        const double wait = hello.password.empty() ? 0 : throttle.reserve(client->address, seconds());
        if (wait <= 0) return welcome(client, hello);
        client->helloPending = true;
        auto timer = std::make_shared<net::steady_timer>(io, std::chrono::microseconds(static_cast<long>(wait * 1e6)));
        // The handler captures the timer itself. Nothing else owns it, and its destruction at the
        // end of this method would cut the wait short.
        timer->async_wait([this, client, hello, timer](const boost::system::error_code&) {
            client->helloPending = false;
            if (client->finished) {
                throttle.withdrawn(client->address);
            } else {
                welcome(client, hello);
            }
        });
    }

    void welcome(const std::shared_ptr<Client>& client, const remote::Hello& hello) {
        throttle.forgetOld(seconds());
        bool teacher = false;
        // Without a room password an empty one admits, but a password that is given must still
        // match something: in an open room a wrong teacher password is turned down, not taken as a
        // pupil's entry. The teacher's is compared first, so it wins if both are the same.
        bool admitted = roomPassword.empty() && hello.password.empty();
        if (!teacherPassword.empty() && !hello.password.empty() && samePassword(hello.password, teacherPassword)) {
            teacher = admitted = true;
        } else if (!roomPassword.empty() && !hello.password.empty()) {
            admitted = samePassword(hello.password, roomPassword);
        }
        if (!admitted) {
            // An empty password only asks for the prompt: the page gets "wrong":false and the
            // throttle is not charged.
            const bool wrong = !hello.password.empty();
            if (wrong) {
                throttle.failed(client->address, seconds());
                log("a wrong password from " + client->address);
            }
            client->send(std::string(R"({"t":"password","wrong":)") + (wrong ? "true" : "false") + "}");
            return;
        }
        if (!hello.password.empty()) throttle.succeeded(client->address);
        if (stopping) {
            client->finish(message("refused", "reason", "The server is stopping."), websocket::close_code::going_away);
            return;
        }
        std::shared_ptr<Session> session;
        bool resumed = false;
        // A game can be resumed unless it is ending, and one started by the teacher only with the
        // teacher's password. An unknown or unusable token is no error; the page gets a new game
        // instead.
        if (const auto it = sessions.find(hello.session); !hello.session.empty() && it != sessions.end()) {
            if (!it->second->ending && (teacher || !it->second->teacher)) {
                session = it->second;
                resumed = true;
            }
        }
        if (!session) {
            // Only a new game needs a place; taking up a running one does not. Games waiting out
            // their grace time still count. With maxPlayers 30 and 30 in the map, a new page is
            // refused while the return to one of the 30 works.
            if (sessions.size() >= static_cast<std::size_t>(options.maxPlayers)) {
                client->finish(message("refused", "reason",
                                       "The server has as many players as it takes (" +
                                           std::to_string(options.maxPlayers) + "). Try again later."),
                               websocket::close_code::try_again_later);
                return;
            }
            session = spawn(hello.monochrome, teacher);
            if (!session) {
                client->finish(message("refused", "reason", "The server cannot start a game now."),
                               websocket::close_code::internal_error);
                return;
            }
            log("session " + std::to_string(session->number) + " started for " + client->address +
                (teacher ? " (the teacher)" : ""));
        }
        if (session->client && session->client != client) {
            // The same game opened again elsewhere (a phone whose old
            // connection the server has not yet seen fail): it moves here.
            session->client->session.reset();
            // The old page's link is cut before this, so when its connection ends clientGone
            // leaves the game alone.
            session->client->finish(message("ended", "reason", "This game goes on in another page."),
                                    websocket::close_code::normal);
        }
        session->grace.cancel();
        // A new session is already receiving, but its handlers cannot run before this one returns.
        // The page is therefore attached before the program's first packet is passed on.
        session->client = client;
        client->session = session;
        // Queued before anything else, so the page learns its token and whether it resumed before
        // the old printout arrives, oldest first.
        client->send(std::string(R"({"t":"welcome","session":")") + session->token + R"(","teacher":)" +
                     (teacher ? "true" : "false") + R"(,"resumed":)" + (resumed ? "true" : "false") + "}");
        if (resumed) {
            for (const std::string& printed : session->printout) client->send(printed);
            toProgram(session, "R");
        }
    }

    // --- stopping -----------------------------------------------------------

    void stop() {
        // The flag is set before anything is closed: it keeps the accept loop from going on, makes
        // clientGone skip the grace time and lets the last reapProgram stop the loop.
        if (stopping) return;
        stopping = true;
        log("stopping: ending " + std::to_string(sessions.size()) + " sessions");
        boost::system::error_code ec;
        acceptor.close(ec);
        for (const auto& weak : clients) {
            if (const auto client = weak.lock()) {
                client->finish(message("ended", "reason", "The server is stopping."),
                               websocket::close_code::going_away);
            }
        }
        // The copy holds the sessions during the loop. endSession only shuts their input; they
        // leave the map later, in programGone.
        const auto all = sessions;
        for (const auto& [token, session] : all) endSession(session, "The server is stopping.");
        // With no process there will be no reapProgram to stop the loop, so it is stopped here.
        if (processes == 0) {
            io.stop();
            return;
        }
        stopTimer.expires_after(kStopTimeout);
        stopTimer.async_wait([this](const boost::system::error_code& e) {
            if (e) return;
            // The time is up: programs whose sockets are still open are killed, and the loop stops
            // without waiting for them to be collected.
            for (const auto& [token, session] : sessions) ::kill(session->pid, SIGKILL);
            io.stop();
        });
    }
};

// --- HTTP and WebSocket -------------------------------------------------------

template <class Stream>
constexpr bool kIsTls = !std::is_same_v<Stream, beast::tcp_stream>;

// A page's WebSocket over a plain or a TLS stream. Beast allows one write at a time, so messages
// queue in `out` and each completed write starts the next. Each pending operation holds the
// object, which goes when none is left and nobody else refers to it.
template <class Stream>
struct WsClient : Client {
    WsClient(Server& s, Stream&& stream) : server(s), ws(std::move(stream)) {}

    Server& server;
    websocket::stream<Stream> ws;
    beast::flat_buffer buffer;
    std::deque<std::string> out;
    bool closing = false;
    websocket::close_code closeCode = websocket::close_code::normal;

    void start(http::request<http::empty_body> request) {
        // The 30-second limit set for the HTTP request would still be running and would cut the
        // game off. The WebSocket layer keeps its own timeouts from here.
        beast::get_lowest_layer(ws).expires_never();
        // Pings keep the connection and tell a dead one within 20 s.
        ws.set_option(websocket::stream_base::timeout{std::chrono::seconds(20), std::chrono::seconds(20), true});
        ws.read_message_max(remote::kMaxClientMessage);
        ws.text(true);
        auto self = std::static_pointer_cast<WsClient>(shared_from_this());
        ws.async_accept(request, [self](const beast::error_code& ec) {
            if (ec) {
                // No session can be attached yet, so there is nothing for clientGone to clear up.
                self->finished = true;
                return;
            }
            self->read();
        });
    }

    void read() {
        auto self = std::static_pointer_cast<WsClient>(shared_from_this());
        // A read adds to `buffer`, so each message is removed from it before the next read;
        // otherwise two messages would arrive as one.
        ws.async_read(buffer, [self](const beast::error_code& ec, std::size_t) {
            if (ec) {
                if (ec == websocket::error::message_too_big) {
                    // Refusing first cuts the link to the session, so the clientGone that follows
                    // gives no grace time.
                    self->server.refuse(self, "a message longer than a page sends");
                }
                self->server.clientGone(self);
                return;
            }
            if (!self->ws.got_text()) {
                self->buffer.consume(self->buffer.size());
                self->server.refuse(self, "a binary message");
            } else {
                // A copy, because fromClient is given a view and the buffer is emptied before the
                // call.
                const std::string text = beast::buffers_to_string(self->buffer.data());
                self->buffer.consume(self->buffer.size());
                self->server.fromClient(self, text);
            }
            // A message may have led to `finish`. Then no further read is started and clientGone
            // may never be called, so whoever finishes a client has to deal with its session.
            if (!self->closing && !self->finished) self->read();
        });
    }

    // Anything sent after `finish` is dropped, so `last` stays the final message.
    void send(std::string text) override {
        if (closing || finished) return;
        out.push_back(std::move(text));
        if (out.size() == 1) write();
    }

    void write() {
        auto self = std::static_pointer_cast<WsClient>(shared_from_this());
        ws.async_write(net::buffer(out.front()), [self](const beast::error_code& ec, std::size_t) {
            if (ec) {
                // The rest cannot be delivered and is dropped. The session is not touched here;
                // the failing read reports the loss through clientGone.
                self->out.clear();
                return;
            }
            self->out.pop_front();
            if (!self->out.empty()) {
                self->write();
            } else if (self->closing) {
                self->close();
            }
        });
    }

    // `last` is queued before `closing` is set, since `send` would drop it afterwards. With two
    // messages still queued the close comes after the third; with an empty queue it comes at once.
    void finish(std::string last, websocket::close_code code) override {
        if (closing || finished) return;
        if (!last.empty()) send(std::move(last));
        closing = true;
        closeCode = code;
        if (out.empty()) close();
    }

    void close() {
        auto self = std::static_pointer_cast<WsClient>(shared_from_this());
        ws.async_close(closeCode, [self](const beast::error_code&) { self->finished = true; });
    }
};

// Picks the type by the end of the name, in lower case only. Answers carry "nosniff", so browsers
// hold to this type: a script with an ending not listed here would not run.
std::string_view contentType(std::string_view path) {
    static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".webmanifest", "application/manifest+json"},
        {".wasm", "application/wasm"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".txt", "text/plain; charset=utf-8"},
    };
    for (const auto& [ending, type] : kTypes) {
        if (path.ends_with(ending)) return type;
    }
    return "application/octet-stream";
}

// The page's file for a request's target: segments of letters, digits, "-",
// "_" and "." that do not start with a dot; anything else is no file.
std::optional<std::string> sitePath(std::string_view target) {
    // The query is cut off first: "/img/key.png?v=2" gives "img/key.png". Nothing is decoded, and
    // a "%" is not among the allowed characters, so an encoded slash or dot makes the target no
    // file.
    target = target.substr(0, target.find_first_of("?#"));
    if (!target.starts_with('/')) return std::nullopt;
    if (target == "/") return std::string("index.html");
    std::string path;
    std::string_view rest = target.substr(1);
    while (true) {
        const std::size_t slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        // Shuts out "..", which would lead out of the site directory, along with hidden files.
        // Empty segments fall here too, so "/a//b" and "/a/" are no files.
        if (segment.empty() || segment.front() == '.') return std::nullopt;
        for (char c : segment) {
            const bool fine = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                              c == '_' || c == '.';
            if (!fine) return std::nullopt;
        }
        path += segment;
        if (slash == std::string_view::npos) break;
        path += '/';
        rest.remove_prefix(slash + 1);
    }
    return path;
}

// Answers requests on one connection, one after the other, until it closes or becomes a WebSocket.
// The pending handler's `self` is what keeps it alive: a path that starts no new operation drops
// the connection.
template <class Stream>
struct HttpConnection : std::enable_shared_from_this<HttpConnection<Stream>> {
    HttpConnection(Server& s, Stream&& st, std::string a) : server(s), stream(std::move(st)), address(std::move(a)) {}

    Server& server;
    Stream stream;
    std::string address;
    beast::flat_buffer buffer;
    // A Beast parser serves one request only, so `read` builds a new one each time. `buffer`
    // stays, as it may already hold the beginning of the next request.
    std::optional<http::request_parser<http::empty_body>> parser;

    void start() {
        auto self = this->shared_from_this();
        if constexpr (kIsTls<Stream>) {
            // A peer that connects and never finishes the TLS handshake is dropped after 30
            // seconds.
            beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(30));
            stream.async_handshake(net::ssl::stream_base::server, [self](const beast::error_code& ec) {
                if (!ec) self->read();
            });
        } else {
            read();
        }
    }

    void read() {
        parser.emplace();
        parser->header_limit(16 * 1024);
        parser->body_limit(4096);
        // The limit is set anew for each request, so it also ends a kept connection on which
        // nothing more is asked.
        beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(30));
        auto self = this->shared_from_this();
        http::async_read(stream, buffer, *parser, [self](const beast::error_code& ec, std::size_t) {
            if (ec) return;  // closed, timed out or not HTTP: dropped
            self->answer(self->parser->release());
        });
    }

    void answer(http::request<http::empty_body> request) {
        if (websocket::is_upgrade(request)) return upgrade(std::move(request));
        auto response = std::make_shared<http::response<http::string_body>>();
        response->version(request.version());
        response->keep_alive(request.keep_alive());
        response->set(http::field::server, "zephorandum-server");
        response->set(http::field::cache_control, "no-cache");
        response->set("X-Content-Type-Options", "nosniff");
        response->set("Referrer-Policy", "no-referrer");
        const std::optional<std::string> path = sitePath(request.target());
        std::string body;
        if (request.method() != http::verb::get && request.method() != http::verb::head) {
            response->result(http::status::method_not_allowed);
            response->set(http::field::allow, "GET, HEAD");
            body = "Only GET and HEAD are answered here.\n";
        } else if (path && *path == "index.html") {
            // "/" and "/index.html" both come here and get the copy prepared at the start, not the
            // file on disk, which lacks the server's mark.
            body = server.page;
        } else if (path && readSiteFile(*path, body)) {
            response->set(http::field::content_type, contentType(*path));
        } else {
            response->result(http::status::not_found);
            body = "No such file.\n";
        }
        // Set by path alone, so a POST to "/" gets it too; the next step then puts plain text in
        // its place for every answer that is not ok.
        if (path && *path == "index.html") response->set(http::field::content_type, contentType(".html"));
        if (response->result() != http::status::ok) {
            response->set(http::field::content_type, "text/plain; charset=utf-8");
        }
        // The length is set while `body` is still whole, so HEAD reports the length that GET would
        // send, though its own body stays empty.
        response->content_length(body.size());
        if (request.method() != http::verb::head) response->body() = std::move(body);
        auto self = this->shared_from_this();
        const bool head = request.method() == http::verb::head;
        if (head) {
            // The serializer only refers to the response, so the handler holds both until the
            // header has been written.
            auto serializer = std::make_shared<http::response_serializer<http::string_body>>(*response);
            http::async_write_header(stream, *serializer,
                                     [self, response, serializer](const beast::error_code& ec, std::size_t) {
                                         if (!ec && response->keep_alive()) self->read();
                                     });
            return;
        }
        http::async_write(stream, *response, [self, response](const beast::error_code& ec, std::size_t) {
            // A kept connection goes back to `read`. Otherwise nothing holds `self` any more and
            // the stream closes with it.
            if (!ec && response->keep_alive()) self->read();
        });
    }

    bool readSiteFile(const std::string& path, std::string& body) {
        const std::string full = server.options.siteDirectory + "/" + path;
        // O_NOFOLLOW refuses a symbolic link as the last part of the path. The check for a regular
        // file is made on the opened descriptor, so it concerns the same file that is then read,
        // even if the name is given to another meanwhile.
        FileHandle file(::open(full.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        struct stat info {};
        if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
        try {
            // Read anew for each request, with a limit of 64 MiB. A failure to read is answered
            // like a missing file.
            body = readAll(file.get(), 64u << 20);
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }

    void upgrade(http::request<http::empty_body> request) {
        auto self = this->shared_from_this();
        // Answers in plain HTTP/1.1 instead of upgrading. No read follows the write, so the
        // connection ends with it.
        auto reject = [self](http::status status, std::string why) {
            auto response = std::make_shared<http::response<http::string_body>>(status, 11);
            response->set(http::field::content_type, "text/plain; charset=utf-8");
            response->body() = why + "\n";
            response->prepare_payload();
            response->keep_alive(false);
            http::async_write(self->stream, *response, [self, response](const beast::error_code&, std::size_t) {});
        };
        if (sitePath(request.target()) != std::optional<std::string>("session")) {
            return reject(http::status::not_found, "Sessions are at /session.");
        }
        const std::string origin(request[http::field::origin]);
        const std::string host(request[http::field::host]);
        // Browsers let a page of any site open a WebSocket to any server and only report its
        // origin, so the server has to judge the origin itself.
        if (!originAllowed(origin, host, kIsTls<Stream>, server.options.origins)) {
            // The origin is the sender's text, so no more than 100 characters of it go into the
            // log.
            log("refused a page of origin '" + origin.substr(0, 100) + "' from " + address);
            return reject(http::status::forbidden, "A page of this origin may not play here.");
        }
        if (server.stopping) return reject(http::status::service_unavailable, "The server is stopping.");
        // The stream moves into the new client. From here this object must not use it, and it goes
        // when the handler returns.
        auto client = std::make_shared<WsClient<Stream>>(server, std::move(stream));
        client->address = address;
        server.clients.push_back(client);
        // Entries of closed connections are cleared at each new one, so the list does not grow for
        // ever. The new client is held by the local pointer and stays.
        std::erase_if(server.clients, [](const std::weak_ptr<Client>& c) { return c.expired(); });
        client->start(std::move(request));
    }
};

void accept(Server& server) {
    server.acceptor.async_accept([&server](const beast::error_code& ec, tcp::socket socket) {
        if (ec) {
            // Closing the acceptor in `stop` ends the loop with operation_aborted. Any other error
            // concerns one attempt, and accepting goes on.
            if (ec != net::error::operation_aborted && !server.stopping) accept(server);
            return;
        }
        boost::system::error_code e;
        // Keys and echoes are small messages: none waits for another.
        socket.set_option(tcp::no_delay(true), e);
        const tcp::endpoint peer = socket.remote_endpoint(e);
        // The peer may already be gone, and then its address cannot be had. The text is used both
        // in the log and as the throttle's key, so such clients share "?".
        std::string address = e ? std::string("?") : peer.address().to_string();
        if (server.tls) {
            using Tls = beast::ssl_stream<beast::tcp_stream>;
            std::make_shared<HttpConnection<Tls>>(server, Tls(beast::tcp_stream(std::move(socket)), *server.tls),
                                                  std::move(address))
                ->start();
        } else {
            std::make_shared<HttpConnection<beast::tcp_stream>>(server, beast::tcp_stream(std::move(socket)),
                                                                std::move(address))
                ->start();
        }
        accept(server);
    });
}

}  // namespace

// Puts the attribute right after the five characters of "<html": `<html lang="en">` becomes `<html
// data-transport="server" lang="en">`. A page without that tag gets no attribute.
std::string markServedPage(std::string html) {
    const std::size_t at = html.find("<html");
    if (at != std::string::npos) html.insert(at + 5, " data-transport=\"server\"");
    // The program's WebAssembly build is not needed where the server runs
    // it: the lines that load it go.
    std::string out;
    std::size_t begin = 0;
    while (begin < html.size()) {
        // Each line keeps its line break, and a last line without one ends at the end of the text.
        // A line that names the build is dropped whole, with whatever else stands on it.
        std::size_t end = html.find('\n', begin);
        end = end == std::string::npos ? html.size() : end + 1;
        const std::string_view line(html.data() + begin, end - begin);
        if (line.find("zephorandum-core.") == std::string_view::npos) out += line;
        begin = end;
    }
    return out;
}

// Reads passwords and page and opens the port before serving, so a wrong setting is logged and
// returns 1 at once. It returns 0 after an ordinary stop.
int runServer(const ServerOptions& options) {
    Server server(options);
    std::string error;
    // Without a file name the password stays empty, which `welcome` takes as no password set. A
    // file that was named but cannot be read stops the start, so that the room is not left open by
    // mistake.
    if (!options.passwordFile.empty() && !readPasswordFile(options.passwordFile, server.roomPassword, error)) {
        log(error);
        return 1;
    }
    if (!options.teacherPasswordFile.empty() &&
        !readPasswordFile(options.teacherPasswordFile, server.teacherPassword, error)) {
        log(error);
        return 1;
    }
    {
        const std::string index = options.siteDirectory + "/index.html";
        FileHandle file(::open(index.c_str(), O_RDONLY | O_CLOEXEC));
        if (file.get() < 0) {
            log("the page's files are not in '" + options.siteDirectory + "' (" + std::strerror(errno) + ")");
            return 1;
        }
        try {
            // Read and marked once, so a changed index.html shows only after a restart, while the
            // other files are read at each request.
            server.page = markServedPage(readAll(file.get(), 1u << 20));
        } catch (const NumberedError& e) {
            log("the page '" + index + "' cannot be read (" + e.reason + ")");
            return 1;
        }
    }
    try {
        // A certificate file decides between HTTPS and HTTP. Versions below TLS 1.2 are switched
        // off.
        if (!options.certFile.empty()) {
            server.tls.emplace(net::ssl::context::tls_server);
            server.tls->set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                                    net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1 |
                                    net::ssl::context::no_tlsv1_1);
            server.tls->use_certificate_chain_file(options.certFile);
            server.tls->use_private_key_file(options.keyFile, net::ssl::context::pem);
        }
        const tcp::endpoint endpoint(net::ip::make_address(options.listenAddress), options.port);
        server.acceptor.open(endpoint.protocol());
        // Has to come before bind. It lets a restarted server take the port while old connections
        // on it are still timing out.
        server.acceptor.set_option(net::socket_base::reuse_address(true));
        server.acceptor.bind(endpoint);
        server.acceptor.listen();
    } catch (const std::exception& e) {
        log(std::string("cannot serve on ") + options.listenAddress + ":" + std::to_string(options.port) + ": " +
            e.what());
        return 1;
    }
    // Asked of the socket and not taken from the options: with port 0 the system chooses one, and
    // the log must show which. An IPv6 address gets brackets to part its colons from the port.
    const tcp::endpoint bound = server.acceptor.local_endpoint();
    const std::string scheme = server.tls ? "https" : "http";
    const std::string shown =
        bound.address().is_v6() ? "[" + bound.address().to_string() + "]" : bound.address().to_string();
    log("serving " + scheme + "://" + shown + ":" + std::to_string(bound.port()) + "/ on the game directory '" +
        options.gameDirectory + "'");
    std::fflush(stderr);
    // Waited for once. A further signal is still caught by the set but changes nothing, so it does
    // not hurry the stop.
    server.signals.async_wait([&server](const boost::system::error_code& ec, int) {
        if (!ec) server.stop();
    });
    accept(server);
    // Both operations above only register; handlers run inside this call, on this thread, until
    // io.stop(). `server` is a local they refer to, so it must outlast the call.
    server.io.run();
    log("stopped");
    return 0;
}

}  // namespace zeph::server
