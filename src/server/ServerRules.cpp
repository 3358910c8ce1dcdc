/*
 * Decides whether a page's origin may connect, compares passwords, and computes waits for password
 * tries and keys. Nothing here sleeps or reads a clock: callers pass now in seconds and do the
 * waiting themselves. A password try goes through reserve first and then reports its outcome,
 * which sets the wait for the tries after it.
 */
#include "server/ServerRules.h"

#include <arpa/inet.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cmath>

namespace zeph::server {

namespace {

// The host part of "host[:port]" or "[v6]:port".
std::string_view hostPart(std::string_view host) {
    // "[::1]:8080" gives "::1"; without the closing bracket the result is empty, which
    // originAllowed turns down.
    if (host.starts_with('[')) {
        const std::size_t close = host.find(']');
        return close == std::string_view::npos ? std::string_view() : host.substr(1, close - 1);
    }
    const std::size_t colon = host.find(':');
    return host.substr(0, colon);
}

bool isLiteralAddress(std::string_view name) {
    const std::string text(name);
    unsigned char buffer[16];
    return ::inet_pton(AF_INET, text.c_str(), buffer) == 1 || ::inet_pton(AF_INET6, text.c_str(), buffer) == 1;
}

std::string sha256(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr);
    return std::string(reinterpret_cast<const char*>(digest), size);
}

}  // namespace

bool originAllowed(std::string_view origin, std::string_view host, bool tls, const std::vector<std::string>& extra) {
    if (origin.empty()) return false;
    // Listed origins pass before the Host checks, so they may be names.
    if (std::find(extra.begin(), extra.end(), origin) != extra.end()) return true;
    if (host.empty()) return false;
    const std::string own = std::string(tls ? "https://" : "http://") + std::string(host);
    if (origin != own) return false;
    const std::string_view name = hostPart(host);
    return name == "localhost" || isLiteralAddress(name);
}

bool samePassword(std::string_view given, std::string_view expected) {
    // Digests of both have one length, so the comparison runs over the same
    // bytes whatever was typed.
    const std::string a = sha256(given);
    const std::string b = sha256(expected);
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

double PasswordThrottle::waitSeconds(const std::string& address, double now) const {
    const auto it = entries_.find(address);
    if (it == entries_.end()) return 0;
    return std::max(0.0, it->second.until - now);
}

// Failures 1, 2 and 3 give 0.5, 1 and 2 seconds; the seventh would give 32 and is cut to 30.
double PasswordThrottle::delay(int failures) {
    return std::min(kLongestDelay, kFirstDelay * std::pow(2.0, std::min(failures - 1, 16)));
}

double PasswordThrottle::reserve(const std::string& address, double now) {
    const auto it = entries_.find(address);
    if (it == entries_.end()) return 0;
    Entry& entry = it->second;
    if (now - entry.last > kForgetAfter) {
        entries_.erase(it);
        return 0;
    }
    // Counts this try as if it will fail. With one failure at 0, tries at 0.1 get turns at 0.5 and
    // 1.5, so they wait 0.4 and 1.4 seconds.
    ++entry.waiting;
    const double at = std::max(now, entry.until);
    entry.until = at + delay(entry.failures + entry.waiting);
    entry.last = std::max(entry.last, at);
    return at - now;
}

void PasswordThrottle::failed(const std::string& address, double now) {
    Entry& entry = entries_[address];
    if (entry.failures > 0 && now - entry.last > kForgetAfter) entry = Entry{};
    // The try moves from waiting to failures, so their sum and the turns already given out hold.
    // The count may be 0 here, since succeeded erases the entry while other tries wait.
    if (entry.waiting > 0) --entry.waiting;
    ++entry.failures;
    entry.until = std::max(entry.until, now + delay(entry.failures + entry.waiting));
    entry.last = std::max(entry.last, now);
}

void PasswordThrottle::withdrawn(const std::string& address) {
    const auto it = entries_.find(address);
    if (it != entries_.end() && it->second.waiting > 0) --it->second.waiting;
}

void PasswordThrottle::forgetOld(double now) {
    std::erase_if(entries_, [now](const auto& item) { return now - item.second.last > kForgetAfter; });
}

void TokenBucket::refill(double now) {
    // An earlier now adds nothing and leaves at_ alone, so no stretch of time is counted twice.
    if (now > at_) tokens_ = std::min(burst_, tokens_ + (now - at_) * rate_);
    at_ = std::max(at_, now);
}

int TokenBucket::take(int wanted, double now) {
    refill(now);
    // Only whole tokens are spent: 10.7 grants at most 10 and keeps 0.7 for later.
    const int granted = std::min(wanted, static_cast<int>(std::floor(tokens_)));
    tokens_ -= granted;
    return std::max(granted, 0);
}

double TokenBucket::secondsUntilNext(double now) {
    refill(now);
    // Needs a rate above zero. With 0.7 tokens at 20 a second the wait is 0.015 seconds.
    return tokens_ >= 1 ? 0 : (1 - tokens_) / rate_;
}

}  // namespace zeph::server
