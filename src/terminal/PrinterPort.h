// The real printer port: a file or a printer device that receives the printed
// record byte for byte. By default the file LPT1 in the current directory
// (host/PrinterFile, opened by the game directory's rules for links);
// ZEPHORANDUM_PRINTER names another file or a device such as /dev/usb/lp0 or
// /dev/lp0, which is opened as named, since the player chose it. A regular
// file is appended to by PrinterFile; this port drives the devices.
//
// The port opens at the first byte written and stays open until it is
// destroyed. Every failure raises one of the printer's error codes: a full
// disk or a printer out of paper, "Out of paper"; a write fault, "Device
// fault"; a device that takes no byte in time, "Device timeout"; a port that
// cannot be opened or written at all, "Device unavailable". A parallel
// printer's status lines tell out of paper, off-line and error apart.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

#include "host/PrinterFile.h"

struct pollfd;
struct stat;

namespace zeph {

class PrinterPort {
public:
    // The system calls the port makes. Tests replace some of them to play a
    // device that is not there.
    struct SystemCalls {
        std::function<int(const char* path, int flags, mode_t mode)> open;
        std::function<ssize_t(int fd, const void* bytes, size_t count)> write;
        std::function<int(pollfd* fds, unsigned count, int timeoutMilliseconds)> poll;
        std::function<int(int fd, unsigned long request, void* argument)> ioctl;
        std::function<int(int fd, struct stat* status)> fstat;
        std::function<int(int fd)> close;

        // The real ones.
        static SystemCalls system();
    };

    static constexpr int kDefaultTimeoutMilliseconds = 10000;

    // The port named by the environment: $ZEPHORANDUM_PRINTER, or LPT1 in
    // the current directory when it is unset or empty.
    static std::string pathFromEnvironment();

    explicit PrinterPort(std::string path, int timeoutMilliseconds = kDefaultTimeoutMilliseconds,
                         SystemCalls calls = SystemCalls::system());
    ~PrinterPort();
    PrinterPort(const PrinterPort&) = delete;
    PrinterPort& operator=(const PrinterPort&) = delete;

    // Sends the bytes in order before returning, opening the port first if
    // it is not open yet. A device gets `timeoutMilliseconds` to take each
    // further byte.
    void write(std::string_view bytes);

    bool isOpen() const { return fd_ >= 0 || file_.isOpen(); }
    const std::string& path() const { return path_; }

private:
    // How the port is driven once it is open.
    enum class Kind {
        Waitable,      // a device or pipe that poll() can wait on
        ParallelLp,    // the kernel's line printer driver, status by LPGETSTATUS
        UsbPrinter,    // a USB printer, status by LPGETSTATUS, waitable
        ParallelPort,  // a raw parallel port (ppdev), claimed, status by PPRSTATUS
    };

    void open();
    void writeNamed(std::string_view bytes);
    void writeToDevice(std::string_view bytes);
    // Raises the error for a write that failed with `err`, refined by the
    // printer's status lines where the device has them.
    [[noreturn]] void fail(int err);
    // The parallel status byte, or -1 when the device has none.
    int status();

    std::string path_;
    int timeoutMilliseconds_;
    SystemCalls calls_;
    // A regular file: LPT1 or one the player named.
    PrinterFile file_;
    // A device, pipe or socket.
    int fd_ = -1;
    Kind kind_ = Kind::Waitable;
    bool pipe_ = false;  // a pipe or socket: its reader may go away
};

}  // namespace zeph
