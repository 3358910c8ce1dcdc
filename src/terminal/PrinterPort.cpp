#include "terminal/PrinterPort.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <linux/ppdev.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>

#include "host/Error.h"

namespace zeph {

namespace {

// Character device majors of the printers whose status can be read.
constexpr unsigned kLinePrinterMajor = 6;
constexpr unsigned kUsbMajor = 180;
constexpr unsigned kUsbPrinterMinors = 16;  // the USB printer class owns minors 0 to 15
constexpr unsigned kParallelPortMajor = 99;

// A device that poll() cannot wait on (the parallel drivers) is asked again
// this often while it refuses bytes.
constexpr int kRetryMilliseconds = 10;

using Clock = std::chrono::steady_clock;

// SIGPIPE held back for one write to a pipe or socket: a reader that went
// away is a failed write, not the end of the program.
class PipeSignalHold {
public:
    explicit PipeSignalHold(bool active) : active_(active) {
        if (!active_) return;
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
    }
    ~PipeSignalHold() {
        if (!active_) return;
        if (!wasPending_) {
            const timespec now{};
            while (sigtimedwait(&pipe_, nullptr, &now) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    PipeSignalHold(const PipeSignalHold&) = delete;
    PipeSignalHold& operator=(const PipeSignalHold&) = delete;

private:
    bool active_;
    bool wasPending_ = false;
    sigset_t pipe_{};
    sigset_t previous_{};
};

int millisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<decltype(left)>(left, 0));
}

}  // namespace

PrinterPort::SystemCalls PrinterPort::SystemCalls::system() {
    SystemCalls calls;
    calls.open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); };
    calls.write = [](int fd, const void* bytes, size_t count) { return ::write(fd, bytes, count); };
    calls.poll = [](pollfd* fds, unsigned count, int timeout) { return ::poll(fds, count, timeout); };
    calls.ioctl = [](int fd, unsigned long request, void* argument) { return ::ioctl(fd, request, argument); };
    calls.fstat = [](int fd, struct stat* status) { return ::fstat(fd, status); };
    calls.close = [](int fd) { return ::close(fd); };
    return calls;
}

std::string PrinterPort::pathFromEnvironment() {
    const char* path = std::getenv("ZEPHORANDUM_PRINTER");
    return path != nullptr && path[0] != '\0' ? path : kPrinterFileName;
}

PrinterPort::PrinterPort(std::string path, int timeoutMilliseconds, SystemCalls calls)
    : path_(std::move(path)), timeoutMilliseconds_(timeoutMilliseconds), calls_(std::move(calls)) {}

PrinterPort::~PrinterPort() {
    if (fd_ < 0) return;
    if (kind_ == Kind::ParallelPort) calls_.ioctl(fd_, PPRELEASE, nullptr);
    calls_.close(fd_);
}

void PrinterPort::open() {
    if (path_ == kPrinterFileName) {
        file_.openInGameDirectory();
        return;
    }
    // A device that is not there must not become a file of its name.
    const bool device = path_.rfind("/dev/", 0) == 0;
    const int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC | (device ? 0 : O_CREAT);
    const int fd = calls_.open(path_.c_str(), flags, 0644);
    if (fd < 0) raisePrinterOpenError(errno);

    struct stat status {};
    if (calls_.fstat(fd, &status) != 0) {
        const int err = errno;
        calls_.close(fd);
        raisePrinterOpenError(err);
    }
    if (S_ISREG(status.st_mode)) {
        file_.adopt(fd);
        return;
    }
    Kind kind = Kind::Waitable;
    if (S_ISCHR(status.st_mode)) {
        const unsigned deviceMajor = major(status.st_rdev);
        const unsigned deviceMinor = minor(status.st_rdev);
        if (deviceMajor == kLinePrinterMajor) {
            kind = Kind::ParallelLp;
        } else if (deviceMajor == kUsbMajor && deviceMinor < kUsbPrinterMinors) {
            kind = Kind::UsbPrinter;
        } else if (deviceMajor == kParallelPortMajor) {
            kind = Kind::ParallelPort;
            if (calls_.ioctl(fd, PPCLAIM, nullptr) != 0) {
                const int err = errno;
                calls_.close(fd);
                raisePrinterOpenError(err);
            }
        }
    }
    pipe_ = S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
    fd_ = fd;
    kind_ = kind;
}

void PrinterPort::write(std::string_view bytes) {
    // A fault names the port's path for the report at the end.
    namingFile(path_, [&] { writeNamed(bytes); });
}

void PrinterPort::writeNamed(std::string_view bytes) {
    if (bytes.empty()) return;
    if (!isOpen()) open();
    if (file_.isOpen()) {
        file_.write(bytes);
    } else {
        writeToDevice(bytes);
    }
}

void PrinterPort::writeToDevice(std::string_view bytes) {
    const PipeSignalHold hold(pipe_);
    const bool waitable = kind_ == Kind::Waitable || kind_ == Kind::UsbPrinter;
    std::size_t done = 0;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds_);
    bool readyButRefused = false;
    while (done < bytes.size()) {
        const ssize_t n = calls_.write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds_);
            readyButRefused = false;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) fail(errno);

        // The device takes nothing just now: wait for it, up to the deadline.
        const int left = millisecondsUntil(deadline);
        if (left == 0) fail(ETIMEDOUT);
        if (waitable && !readyButRefused) {
            pollfd wanted{fd_, POLLOUT, 0};
            const int ready = calls_.poll(&wanted, 1, left);
            if (ready < 0 && errno != EINTR) fail(errno);
            if (ready == 0) fail(ETIMEDOUT);
            // A device that says it is ready and still refuses is asked
            // again after a pause, not in a busy loop.
            readyButRefused = ready > 0;
        } else {
            calls_.poll(nullptr, 0, std::min(kRetryMilliseconds, left));
            readyButRefused = false;
        }
    }
}

void PrinterPort::fail(int err) {
    // The drivers report paper out, off-line and a printer error alike as an
    // I/O error or a printer that takes no more bytes; the status lines tell
    // which.
    if (err == EIO || err == ETIMEDOUT) {
        const int lines = status();
        if (lines >= 0) {
            if ((lines & LP_POUTPA) != 0) {
                err = ENOSPC;
            } else if ((lines & LP_PSELECD) == 0) {
                err = ETIMEDOUT;  // off-line: not ready
            } else if ((lines & LP_PERRORP) == 0) {
                err = EIO;
            }
        }
    }
    raisePrinterError(err);
}

int PrinterPort::status() {
    switch (kind_) {
    case Kind::ParallelLp:
    case Kind::UsbPrinter: {
        int lines = 0;
        if (calls_.ioctl(fd_, LPGETSTATUS, &lines) != 0) return -1;
        return lines & 0xFF;
    }
    case Kind::ParallelPort: {
        unsigned char lines = 0;
        if (calls_.ioctl(fd_, PPRSTATUS, &lines) != 0) return -1;
        return lines;
    }
    default: return -1;
    }
}

}  // namespace zeph
