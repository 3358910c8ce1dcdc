#include "web/WebHost.h"

#include <emscripten.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <limits>

#include "host/Cp437.h"
#include "host/Error.h"

namespace zeph {

namespace {

// clang-format off
EM_JS(void, zeph_present, (const std::uint16_t* cells, int row, int column, int shape), {
    Module.zeph.screen.present(HEAPU16.subarray(cells >> 1, (cells >> 1) + 4000), row, column, shape);
});
// Waits for a key: its name goes to `name`, the result is its character
// (a Unicode code point) or 0.
EM_ASYNC_JS(int, zeph_wait_key, (char* name, int size), {
    const key = await Module.zeph.keyboard.next();
    stringToUTF8(key.name, name, size);
    return key.code;
});
EM_JS(void, zeph_discard_keys, (), { Module.zeph.keyboard.discard(); });
EM_JS(int, zeph_monochrome, (), { return Module.zeph.monochrome() ? 1 : 0; });
EM_JS(void, zeph_bell, (), { Module.zeph.speaker.bell(); });
EM_JS(void, zeph_printed, (const char* text, int length, int fresh), {
    Module.zeph.printer.append(UTF8ToString(text, length), fresh !== 0);
});
EM_JS(double, zeph_seconds_since_midnight, (), {
    const d = new Date();
    return d.getHours() * 3600 + d.getMinutes() * 60 + d.getSeconds() + d.getMilliseconds() / 1000;
});
// Waits until what the program wrote is in persistent storage.
EM_ASYNC_JS(void, zeph_flush, (), { await Module.zeph.storage.flush(); });
EM_JS(int, zeph_storage_behind, (), { return Module.zeph.storage.behind() ? 1 : 0; });
EM_ASYNC_JS(void, zeph_mount, (const char* directory), {
    await Module.zeph.storage.mount(FS, IDBFS, UTF8ToString(directory));
});
EM_ASYNC_JS(void, zeph_ended, (), { await Module.zeph.ended(); });
// clang-format on

// Whatever the program shows or waits for, what it wrote before is kept:
// closing the page at any moment loses nothing it had written.
void flushStorage() {
    if (zeph_storage_behind() != 0) zeph_flush();
}

}  // namespace

WebHost::WebHost() : speaker_(flushStorage) {}

WebHost::~WebHost() = default;

void WebHost::present(const Screen& screen) {
    flushStorage();
    for (std::size_t i = 0; i < screen.cells.size(); ++i) {
        cells_[2 * i] = static_cast<std::uint16_t>(cp437ToUnicode(screen.cells[i].ch));
        cells_[2 * i + 1] = screen.cells[i].attr;
    }
    zeph_present(cells_.data(), screen.cursorRow, screen.cursorColumn, static_cast<int>(screen.cursor));
}

Key WebHost::nextKey() {
    flushStorage();
    char name[16] = {};
    int code = zeph_wait_key(name, sizeof name);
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
    if (printer_.get() < 0) {
        printer_.reset(::open("LPT1", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
        if (printer_.get() < 0) raiseError(printerOpenErrorCode(errno));
    }
    std::string_view rest = bytes;
    while (!rest.empty()) {
        ssize_t written = ::write(printer_.get(), rest.data(), rest.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            raisePrinterError(errno);
        }
        std::string_view done = rest.substr(0, static_cast<std::size_t>(written));
        std::string text = printoutText(done);
        zeph_printed(text.data(), static_cast<int>(text.size()), 1);
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

double WebHost::secondsSinceMidnight() { return zeph_seconds_since_midnight(); }

void WebHost::pause(int milliseconds) {
    flushStorage();
    if (milliseconds > 0) emscripten_sleep(static_cast<unsigned>(milliseconds));
}

void openGameDirectory(const char* directory) {
    // The runtime starts with a mask that takes every permission away from
    // the files the program creates; a system's usual one instead.
    ::umask(022);
    zeph_mount(directory);
}

void enterGameDirectory(const char* directory) {
    if (::chdir(directory) != 0) raiseFileError(errno);
}

void showStoredPrintout(const char* path) {
    FileHandle file(::open(path, O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return;  // nothing printed yet
    std::string text = printoutText(readAll(file.get(), std::numeric_limits<std::size_t>::max()));
    zeph_printed(text.data(), static_cast<int>(text.size()), 0);
}

void offerRestart() {
    flushStorage();
    zeph_ended();
}

}  // namespace zeph
