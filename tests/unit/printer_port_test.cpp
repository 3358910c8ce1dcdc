// The real printer port: files appended to, devices and pipes with their
// faults, and the status lines of a parallel printer (played through the
// system-call seam, since no test machine has one).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/lp.h>
#include <linux/ppdev.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ErrorCode.h"
#include "TempDir.h"
#include "host/Error.h"
#include "terminal/PrinterPort.h"

namespace zeph::testing {
namespace {

// Sets an environment variable for one test, then puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(PrinterPortPath, LPT1UnlessTheEnvironmentNamesAnother) {
    {
        ScopedEnv env("ZEPHORANDUM_PRINTER", nullptr);
        EXPECT_EQ(PrinterPort::pathFromEnvironment(), "LPT1");
    }
    {
        ScopedEnv env("ZEPHORANDUM_PRINTER", "");
        EXPECT_EQ(PrinterPort::pathFromEnvironment(), "LPT1");
    }
    {
        ScopedEnv env("ZEPHORANDUM_PRINTER", "/dev/usb/lp0");
        EXPECT_EQ(PrinterPort::pathFromEnvironment(), "/dev/usb/lp0");
    }
}

TEST(PrinterPortFile, CreatedByTheFirstByteAndAppendedToAcrossRuns) {
    TempDir dir;
    {
        PrinterPort port("LPT1");
        port.write("");
        EXPECT_FALSE(fileExists("LPT1")) << "nothing printed, no paper";
        port.write("AB");
        EXPECT_TRUE(port.isOpen());
        EXPECT_EQ(readFileBytes("LPT1"), "AB") << "each write is on the paper at once";
        port.write("\r\n");
    }
    {
        PrinterPort port("LPT1");  // the next run
        port.write("CD\xC4");
    }
    EXPECT_EQ(readFileBytes("LPT1"), "AB\r\nCD\xC4");
}

TEST(PrinterPortFile, AnotherFileNamedByPath) {
    TempDir dir;
    writeFileBytes("record", "old\r\n");
    PrinterPort port((dir.path() / "record").string());
    port.write("new");
    EXPECT_EQ(readFileBytes("record"), "old\r\nnew");
    EXPECT_FALSE(fileExists("LPT1"));
}

TEST(PrinterPortFile, APortThatCannotBeOpenedIsUnavailable) {
    TempDir dir;
    std::filesystem::create_directory("adir");
    for (const std::string path : {"no/such/dir/LPT1", "adir", "/dev/zephorandum-no-such-printer"}) {
        PrinterPort port(path);
        EXPECT_EQ(errorCodeOf([&] { port.write("A"); }), ErrorCode::DeviceUnavailable) << path;
        EXPECT_FALSE(port.isOpen()) << path;
    }
    // A missing device is not made a file of that name.
    EXPECT_FALSE(std::filesystem::exists("/dev/zephorandum-no-such-printer"));
}

// A disk that is full takes the place of a printer out of paper; once room is
// made, the same open port takes the bytes again.
TEST(PrinterPortFile, AFullDiskIsOutOfPaperUntilThereIsRoom) {
    TempDir dir;
    std::filesystem::create_directory("small");
    if (mount("tmpfs", "small", "tmpfs", 0, "size=16k") != 0) {
        GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
    }
    {
        // Fill the disk but for a little room.
        const std::string filler(12 * 1024, 'f');
        writeFileBytes("small/filler", filler);
        PrinterPort port("small/LPT1");
        const std::string line(80, 'x');
        ErrorCode code = ErrorCode::None;
        for (int i = 0; i < 1000 && code == ErrorCode::None; ++i) code = errorCodeOf([&] { port.write(line); });
        EXPECT_EQ(code, ErrorCode::OutOfPaper);
        EXPECT_EQ(errorCodeOf([&] { port.write("A"); }), ErrorCode::OutOfPaper);

        std::filesystem::remove("small/filler");
        const auto before = std::filesystem::file_size("small/LPT1");
        EXPECT_EQ(errorCodeOf([&] { port.write("after"); }), ErrorCode::None);
        EXPECT_EQ(std::filesystem::file_size("small/LPT1"), before + 5);
    }
    umount("small");
}

TEST(PrinterPortDevice, ADeviceWithNoRoomIsOutOfPaper) {
    PrinterPort port("/dev/full");
    EXPECT_EQ(errorCodeOf([&] { port.write("A"); }), ErrorCode::OutOfPaper);
}

TEST(PrinterPortDevice, ADeviceThatTakesEverything) {
    PrinterPort port("/dev/null");
    EXPECT_EQ(errorCodeOf([&] { port.write(std::string(100000, 'x')); }), ErrorCode::None);
}

// A pipe as the port: a reader that does not read fills it, and the port
// gives up after its time-out; a pipe without a reader cannot be opened; a
// reader that goes away makes the port unusable without ending the process.
TEST(PrinterPortDevice, APipeThatIsNotReadTimesOut) {
    TempDir dir;
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    const int reader = open("pipe", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    PrinterPort port((dir.path() / "pipe").string(), 50);
    EXPECT_EQ(errorCodeOf([&] { port.write(std::string(1 << 20, 'x')); }), ErrorCode::DeviceTimeout);
    close(reader);
}

TEST(PrinterPortDevice, APipeWithoutReaderIsUnavailable) {
    TempDir dir;
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    PrinterPort port((dir.path() / "pipe").string(), 50);
    EXPECT_EQ(errorCodeOf([&] { port.write("A"); }), ErrorCode::DeviceUnavailable);
}

TEST(PrinterPortDevice, APipeWhoseReaderLeftIsUnavailable) {
    TempDir dir;
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    const int reader = open("pipe", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    PrinterPort port((dir.path() / "pipe").string(), 50);
    port.write("A");
    close(reader);
    // SIGPIPE is not ignored here: the process would die if the port let it through.
    EXPECT_EQ(errorCodeOf([&] { port.write("B"); }), ErrorCode::DeviceUnavailable);
}

// A printer device played through the system-call seam.
struct FakeDevice {
    unsigned major = 6;
    unsigned minor = 0;
    int writeError = EIO;  // what every write fails with; 0 takes the bytes
    int statusLines = -1;  // -1: the status cannot be read
    std::vector<unsigned long> ioctls;
    std::vector<std::string> opened;
    int polls = 0;
    int closes = 0;

    PrinterPort::SystemCalls calls() {
        PrinterPort::SystemCalls c;
        c.open = [this](const char* path, int, mode_t) {
            opened.emplace_back(path);
            return 42;
        };
        c.fstat = [this](int, struct stat* st) {
            *st = {};
            st->st_mode = S_IFCHR | 0660;
            st->st_rdev = makedev(major, minor);
            return 0;
        };
        c.write = [this](int, const void*, size_t count) -> ssize_t {
            if (writeError == 0) return static_cast<ssize_t>(count);
            errno = writeError;
            return -1;
        };
        c.poll = [this](pollfd*, unsigned, int) {
            ++polls;
            return 0;
        };
        c.ioctl = [this](int, unsigned long request, void* argument) {
            ioctls.push_back(request);
            if (request == PPCLAIM || request == PPRELEASE) return 0;
            if (statusLines < 0) {
                errno = ENOTTY;
                return -1;
            }
            if (request == LPGETSTATUS) *static_cast<int*>(argument) = statusLines;
            if (request == PPRSTATUS) *static_cast<unsigned char*>(argument) = static_cast<unsigned char>(statusLines);
            return 0;
        };
        c.close = [this](int) {
            ++closes;
            return 0;
        };
        return c;
    }
};

constexpr int kReady = LP_PSELECD | LP_PERRORP;  // on-line, no error, paper in

struct StatusCase {
    const char* name;
    unsigned major;
    unsigned minor;
    int writeError;
    int statusLines;
    ErrorCode code;
};
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class PrinterStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(PrinterStatus, TellsTheFaultApart) {
    const StatusCase& c = GetParam();
    FakeDevice device;
    device.major = c.major;
    device.minor = c.minor;
    device.writeError = c.writeError;
    device.statusLines = c.statusLines;
    {
        PrinterPort port("/dev/printer", 20, device.calls());
        EXPECT_EQ(errorCodeOf([&] { port.write("A"); }), c.code);
    }
    EXPECT_EQ(device.closes, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, PrinterStatus,
    ::testing::Values(
        // The line printer driver: its I/O error means any of three things.
        StatusCase{"LpPaperOut", 6, 0, EIO, kReady | LP_POUTPA, ErrorCode::OutOfPaper},
        StatusCase{"LpOffLine", 6, 0, EIO, LP_PERRORP, ErrorCode::DeviceTimeout},
        StatusCase{"LpError", 6, 0, EIO, LP_PSELECD, ErrorCode::DeviceFault},
        StatusCase{"LpNoStatus", 6, 0, EIO, -1, ErrorCode::DeviceFault},
        StatusCase{"LpOutOfPaperByItself", 6, 0, ENOSPC, kReady, ErrorCode::OutOfPaper},
        // A printer that takes no byte in time.
        StatusCase{"LpBusy", 6, 0, EAGAIN, kReady, ErrorCode::DeviceTimeout},
        StatusCase{"LpWaitingForPaper", 6, 0, EAGAIN, kReady | LP_POUTPA, ErrorCode::OutOfPaper},
        StatusCase{"UsbWaitingForPaper", 180, 0, EAGAIN, kReady | LP_POUTPA, ErrorCode::OutOfPaper},
        StatusCase{"UsbOffLine", 180, 1, EAGAIN, LP_PERRORP, ErrorCode::DeviceTimeout},
        StatusCase{"UsbUnplugged", 180, 0, ENODEV, -1, ErrorCode::DeviceUnavailable},
        StatusCase{"ParallelPortError", 99, 0, EIO, LP_PSELECD, ErrorCode::DeviceFault},
        // Another device: no status asked for.
        StatusCase{"OtherDeviceIoError", 4, 64, EIO, kReady | LP_POUTPA, ErrorCode::DeviceFault},
        StatusCase{"OtherDeviceTimeout", 4, 64, EAGAIN, kReady | LP_POUTPA, ErrorCode::DeviceTimeout}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrinterStatusRequests, OnlyPrinterDevicesAreAskedForTheirLines) {
    FakeDevice lp;
    lp.statusLines = kReady;
    {
        PrinterPort port("/dev/lp0", 20, lp.calls());
        errorCodeOf([&] { port.write("A"); });
    }
    EXPECT_EQ(lp.ioctls, std::vector<unsigned long>{LPGETSTATUS});
    EXPECT_EQ(lp.opened, std::vector<std::string>{"/dev/lp0"});

    FakeDevice other;
    other.major = 4;
    other.writeError = EAGAIN;
    other.statusLines = kReady;
    {
        PrinterPort port("/dev/ttyS0", 20, other.calls());
        errorCodeOf([&] { port.write("A"); });
    }
    EXPECT_TRUE(other.ioctls.empty());
    EXPECT_GT(other.polls, 0) << "a terminal line is waited on with poll";

    // A raw parallel port is claimed at the opening and released at the end.
    FakeDevice raw;
    raw.major = 99;
    raw.writeError = 0;
    {
        PrinterPort port("/dev/parport0", 20, raw.calls());
        port.write("AB");
        port.write("C");
    }
    EXPECT_EQ(raw.ioctls, (std::vector<unsigned long>{PPCLAIM, PPRELEASE}));
    EXPECT_EQ(raw.opened.size(), 1u) << "opened once, kept open";
}

}  // namespace
}  // namespace zeph::testing
