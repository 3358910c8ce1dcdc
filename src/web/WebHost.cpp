#include "web/WebHost.h"

#include <emscripten.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <limits>
#include <utility>

#include "host/Cp437.h"
#include "host/Error.h"

namespace zeph {

namespace {

// The calls between this host and the page, all of them: each is a member
// of `Module.zeph`, the object the page hands to the module when it starts
// it (site/wasm-transport.js). A transport that runs the program elsewhere
// carries the same calls.
//
//   Module.zeph member                          called                              answer
//   present(cells, rows, columns,               at each present: cells is a         -
//           cursorRow, cursorColumn, shape)     Uint16Array of rows*columns
//                                               (glyph, attribute) pairs; the
//                                               cursor counts from 1; shape
//                                               0 hidden, 1 underline, 2 half
//   nextKey()                                   waiting for a key                   {name, code}: a KeyName
//                                                                                   text, or "Char" and a
//                                                                                   Unicode code point, or
//                                                                                   "Request" and an action
//                                                                                   of the page (below)
//   requestDone(status)                         a page request has run              -
//   discardKeys()                               the keys typed ahead go             -
//   monochrome()                                at start-up                         true for a monochrome
//                                                                                   display
//   bell()                                      the console bell                    -
//   tone(frequency, startMs, durationMs)        a sound queue entry (0 Hz: a        -
//                                               silence), on the page's clock
//   silence(atMs)                               the queue is dropped                -
//   printed(text, fresh)                        bytes reached the printer port      -
//                                               (as UTF-8 text); fresh false for
//                                               what LPT1 held from earlier runs
//   storageBehind()                             before each present and wait        true while something
//                                                                                   written is not yet in
//                                                                                   the browser's storage
//   flushStorage()                              when storageBehind() says so        (waits until it is)
//   directoryClaimed()                          once, before the program runs       true when this tab
//                                                                                   holds the directory
//                                                                                   already
//   claimDirectory()                            then, unless it does                (waits until this tab
//                                                                                   holds the directory)
//   stop(reason)                                the directory cannot be opened      (never returns)
//   mountStorage()                              once, before the first wait         the game directory's
//                                                                                   path, once this tab
//                                                                                   holds it and the stored
//                                                                                   copy is read
//   activity(name)                              the program turns to "menu",        -
//                                               "game", "word files" or
//                                               "instructions"
//   ended(failure)                              at every ending; failure is the     (waits until the player
//                                               standard error line, or ""          starts the program again)
//
// clang-format off
EM_JS(void, zeph_present, (const std::uint16_t* cells, int rows, int columns, int row, int column, int shape), {
    const first = cells >> 1;
    Module.zeph.present(HEAPU16.subarray(first, first + 2 * rows * columns), rows, columns, row, column, shape);
});
// Waits for a key: its name goes to `name`, the result is its character
// (a Unicode code point) or 0.
EM_ASYNC_JS(int, zeph_next_key, (char* name, int size), {
    const key = await Module.zeph.nextKey();
    stringToUTF8(key.name, name, size);
    return key.code;
});
EM_JS(void, zeph_discard_keys, (), { Module.zeph.discardKeys(); });
EM_JS(void, zeph_request_done, (int status), { Module.zeph.requestDone(status); });
EM_JS(int, zeph_monochrome, (), { return Module.zeph.monochrome() ? 1 : 0; });
EM_JS(void, zeph_bell, (), { Module.zeph.bell(); });
EM_JS(void, zeph_tone, (int frequency, double startMs, double durationMs), {
    Module.zeph.tone(frequency, startMs, durationMs);
});
EM_JS(void, zeph_silence, (double atMs), { Module.zeph.silence(atMs); });
EM_JS(void, zeph_printed, (const char* text, int length, int fresh), {
    Module.zeph.printed(UTF8ToString(text, length), fresh !== 0);
});
EM_JS(int, zeph_storage_behind, (), { return Module.zeph.storageBehind() ? 1 : 0; });
// Waits until what the program wrote is in persistent storage.
EM_ASYNC_JS(void, zeph_flush_storage, (), { await Module.zeph.flushStorage(); });
EM_JS(int, zeph_directory_claimed, (), { return Module.zeph.directoryClaimed() ? 1 : 0; });
EM_ASYNC_JS(void, zeph_claim_directory, (), { await Module.zeph.claimDirectory(); });
EM_ASYNC_JS(void, zeph_stop, (const char* reason), { await Module.zeph.stop(UTF8ToString(reason)); });
EM_ASYNC_JS(void, zeph_mount_storage, (char* directory, int size), {
    stringToUTF8(await Module.zeph.mountStorage(), directory, size);
});
EM_JS(void, zeph_activity, (const char* name), { Module.zeph.activity(UTF8ToString(name)); });
EM_ASYNC_JS(void, zeph_ended, (const char* failure), { await Module.zeph.ended(UTF8ToString(failure)); });
// The browser's own clock, not the page's.
EM_JS(double, zeph_seconds_since_midnight, (), {
    const d = new Date();
    return d.getHours() * 3600 + d.getMinutes() * 60 + d.getSeconds() + d.getMilliseconds() / 1000;
});
// clang-format on

// Whatever the program shows or waits for, what it wrote before is kept:
// closing the page at any moment loses nothing it had written.
void flushStorage() {
    if (zeph_storage_behind() != 0) zeph_flush_storage();
}

}  // namespace

WebHost::WebHost(std::function<void()> beforeFirstWait)
    : beforeFirstWait_(std::move(beforeFirstWait)), speaker_(flushStorage) {}

void WebHost::ready() {
    if (!beforeFirstWait_) return;
    std::function<void()> first = std::move(beforeFirstWait_);
    beforeFirstWait_ = nullptr;
    first();
}

WebHost::~WebHost() = default;

void WebHost::present(const Screen& screen) {
    flushStorage();
    for (std::size_t i = 0; i < screen.cells.size(); ++i) {
        cells_[2 * i] = static_cast<std::uint16_t>(cp437ToUnicode(screen.cells[i].ch));
        cells_[2 * i + 1] = screen.cells[i].attr;
    }
    zeph_present(cells_.data(), kRows, kColumns, screen.cursorRow, screen.cursorColumn,
                 static_cast<int>(screen.cursor));
}

Key WebHost::nextKey() {
    ready();
    flushStorage();
    char name[16] = {};
    int code = zeph_next_key(name, sizeof name);
    while (std::string_view(name) == "Request") {
        const int status = pageRequests_ ? pageRequests_(code) : 1;
        flushStorage();
        zeph_request_done(status);
        name[0] = '\0';
        code = zeph_next_key(name, sizeof name);
    }
    if (std::string_view(name) != "Char") {
        KeyName key = KeyName::Other;
        keyNameFromText(name, key);
        return Key::named(key);
    }
    int byte = unicodeToCp437(static_cast<char32_t>(code));
    // A character the code page lacks is a key without one, refused.
    if (byte <= 0) return Key::named(KeyName::Other);
    return Key::character(static_cast<std::uint8_t>(byte));
}

std::optional<Key> WebHost::keyWithin(int milliseconds) {
    pause(milliseconds);
    return std::nullopt;
}

void WebHost::discardTypeAhead() { zeph_discard_keys(); }

bool WebHost::monochrome() { return zeph_monochrome() != 0; }

void WebHost::bell() { zeph_bell(); }

void WebHost::printerWrite(std::string_view bytes) {
    ready();
    printer_.write(bytes, [](std::string_view done) {
        std::string text = printoutText(done);
        zeph_printed(text.data(), static_cast<int>(text.size()), 1);
    });
}

double WebHost::secondsSinceMidnight() { return zeph_seconds_since_midnight(); }

void WebHost::pause(int milliseconds) {
    ready();
    flushStorage();
    if (milliseconds > 0) emscripten_sleep(static_cast<unsigned>(milliseconds));
}

void WebHost::activity(Activity what) {
    switch (what) {
    case Activity::Menu: zeph_activity("menu"); break;
    case Activity::Game: zeph_activity("game"); break;
    case Activity::WordFiles: zeph_activity("word files"); break;
    case Activity::Instructions: zeph_activity("instructions"); break;
    }
}

void claimGameDirectory() {
    // A wait for the page unwinds and rewinds the program's stack: only when
    // the claim is not there yet (the tab asks for it as the page opens).
    if (zeph_directory_claimed() == 0) zeph_claim_directory();
}

void stopForGood(const std::string& reason) {
    for (;;) zeph_stop(reason.c_str());
}

std::string openGameDirectory() {
    // The runtime starts with a mask that takes every permission away from
    // the files the program creates; a system's usual one instead.
    ::umask(022);
    char directory[256] = {};
    zeph_mount_storage(directory, sizeof directory);
    return directory;
}

void enterGameDirectory(const char* directory) {
    if (::chdir(directory) != 0) raiseFileError(errno);
}

void showStoredPrintout(const char* path) {
    FileHandle file(fileOpen(path, O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return;  // nothing printed yet
    std::string text = printoutText(readAll(file.get(), std::numeric_limits<std::size_t>::max()));
    zeph_printed(text.data(), static_cast<int>(text.size()), 0);
}

void offerRestart(const std::string& failure) {
    flushStorage();
    zeph_ended(failure.c_str());
}

void pageTone(int frequency, double startMs, double durationMs) { zeph_tone(frequency, startMs, durationMs); }

void pageSilence(double atMs) { zeph_silence(atMs); }

}  // namespace zeph
