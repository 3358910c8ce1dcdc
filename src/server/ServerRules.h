// The server's rules that need no network: who may connect, the password
// check and its slowing down, and the pace of keys.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zeph::server {

// True when a page of `origin` may open a session on the server reached as
// `host` (the request's Host header). The page's own origin is the
// server's address as the browser used it; it counts only when that address
// is a literal IP address or localhost, since a name could have been made to
// point here by someone else's page. `extra` lists the origins given with
// --origin (a name the teacher set up). An empty origin never passes.
bool originAllowed(std::string_view origin, std::string_view host, bool tls, const std::vector<std::string>& extra);

// Compares a given password with the expected one in a time that tells
// nothing of where they differ, or of the expected one's length.
bool samePassword(std::string_view given, std::string_view expected);

// Wrong passwords from one address make it wait before the next one is
// looked at: half a second after the first, doubling up to half a minute.
// An address that gives the right one, or stays away a quarter of an hour,
// starts again.
class PasswordThrottle {
public:
    // Seconds `address` must wait at `now` (seconds on a steady clock).
    double waitSeconds(const std::string& address, double now) const;
    // Seconds a try from `address` arriving at `now` waits for its turn:
    // tries that arrive together are looked at one by one, each after the
    // wait the one before it leaves if wrong. Every try from an address with
    // wrong ones ends in failed, succeeded or withdrawn.
    double reserve(const std::string& address, double now);
    void failed(const std::string& address, double now);
    void succeeded(const std::string& address) { entries_.erase(address); }
    // A try that waited for its turn is not made after all.
    void withdrawn(const std::string& address);
    // Drops addresses that have stayed away long enough.
    void forgetOld(double now);
    std::size_t size() const { return entries_.size(); }

    static constexpr double kFirstDelay = 0.5;
    static constexpr double kLongestDelay = 30;
    static constexpr double kForgetAfter = 15 * 60;

private:
    struct Entry {
        int failures = 0;
        int waiting = 0;  // tries given a turn, not yet looked at
        double until = 0;
        double last = 0;
    };
    static double delay(int failures);
    std::map<std::string, Entry, std::less<>> entries_;
};

// Keys at a person's pace: `rate` a second, with up to `burst` at once after
// a pause (a paste, a phone keyboard's word).
class TokenBucket {
public:
    TokenBucket(double rate, double burst, double now) : rate_(rate), burst_(burst), tokens_(burst), at_(now) {}
    // How many of `wanted` keys may go at `now`; those are taken.
    int take(int wanted, double now);
    // Seconds from `now` until the next key may go.
    double secondsUntilNext(double now);

private:
    void refill(double now);

    double rate_;
    double burst_;
    double tokens_;
    double at_;
};

}  // namespace zeph::server
