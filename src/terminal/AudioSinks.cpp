// The sinks behind the real speaker: the sound device through ALSA, and a
// WAV file. Also the choice between them.
#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "terminal/QueueSpeaker.h"

namespace zeph {

namespace {

// --- ALSA ------------------------------------------------------------------

// ALSA reports problems on stderr, which is the game's screen.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

// libasound, loaded by the first opening of the sound device (on the player
// thread, at the first tone): a run without a tone never loads it, and
// neither its loading nor its relocation holds up the first screen. Without
// the library the device cannot open and the speaker stays silent.
struct AlsaLibrary {
    decltype(&snd_lib_error_set_handler) lib_error_set_handler = nullptr;
    decltype(&snd_pcm_open) pcm_open = nullptr;
    decltype(&snd_pcm_close) pcm_close = nullptr;
    decltype(&snd_pcm_set_params) pcm_set_params = nullptr;
    decltype(&snd_pcm_writei) pcm_writei = nullptr;
    decltype(&snd_pcm_wait) pcm_wait = nullptr;
    decltype(&snd_pcm_recover) pcm_recover = nullptr;
    decltype(&snd_pcm_state) pcm_state = nullptr;
    decltype(&snd_pcm_delay) pcm_delay = nullptr;
    decltype(&snd_pcm_drop) pcm_drop = nullptr;
    decltype(&snd_pcm_prepare) pcm_prepare = nullptr;
    decltype(&snd_pcm_sw_params_malloc) pcm_sw_params_malloc = nullptr;
    decltype(&snd_pcm_sw_params_free) pcm_sw_params_free = nullptr;
    decltype(&snd_pcm_sw_params_current) pcm_sw_params_current = nullptr;
    decltype(&snd_pcm_sw_params_set_start_threshold) pcm_sw_params_set_start_threshold = nullptr;
    decltype(&snd_pcm_sw_params) pcm_sw_params = nullptr;
    bool loaded = false;
};

bool exists(const std::string& path) { return !path.empty() && ::access(path.c_str(), F_OK) == 0; }

// Whether ALSA's default device can be there at all: a sound card, a
// configuration of one's own, or a sound server to route it to. Without any
// of them opening it fails after ALSA has read its whole configuration, so
// the library is not loaded (a named device is always tried).
bool defaultDeviceCanExist() {
    auto environment = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value != nullptr ? value : "");
    };
    const std::string home = environment("HOME");
    const std::string runtime = environment("XDG_RUNTIME_DIR");
    return exists("/dev/snd") || exists("/etc/asound.conf") || !environment("ALSA_CONFIG_PATH").empty() ||
           (!home.empty() && exists(home + "/.asoundrc")) || !environment("PULSE_SERVER").empty() ||
           (!runtime.empty() && (exists(runtime + "/pulse/native") || exists(runtime + "/pipewire-0")));
}

const AlsaLibrary& alsaLibrary() {
    static const AlsaLibrary library = [] {
        AlsaLibrary a;
        // Never closed: the library keeps state of its own for the whole run.
        void* handle = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) return a;
        bool all = true;
        auto bind = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
            all = all && function != nullptr;
        };
        bind(a.lib_error_set_handler, "snd_lib_error_set_handler");
        bind(a.pcm_open, "snd_pcm_open");
        bind(a.pcm_close, "snd_pcm_close");
        bind(a.pcm_set_params, "snd_pcm_set_params");
        bind(a.pcm_writei, "snd_pcm_writei");
        bind(a.pcm_wait, "snd_pcm_wait");
        bind(a.pcm_recover, "snd_pcm_recover");
        bind(a.pcm_state, "snd_pcm_state");
        bind(a.pcm_delay, "snd_pcm_delay");
        bind(a.pcm_drop, "snd_pcm_drop");
        bind(a.pcm_prepare, "snd_pcm_prepare");
        bind(a.pcm_sw_params_malloc, "snd_pcm_sw_params_malloc");
        bind(a.pcm_sw_params_free, "snd_pcm_sw_params_free");
        bind(a.pcm_sw_params_current, "snd_pcm_sw_params_current");
        bind(a.pcm_sw_params_set_start_threshold, "snd_pcm_sw_params_set_start_threshold");
        bind(a.pcm_sw_params, "snd_pcm_sw_params");
        a.loaded = all;
        return a;
    }();
    return library;
}

constexpr unsigned kAlsaLatencyMicros = 40000;
// A device that takes no frames for this long has failed.
constexpr auto kStallLimit = std::chrono::milliseconds(1000);

class AlsaSink : public AudioSink {
public:
    explicit AlsaSink(const char* device) : device_(device) {}
    ~AlsaSink() override {
        if (pcm_ != nullptr) alsa_->pcm_close(pcm_);
    }

    bool open() override {
        if (device_ == "default" && !defaultDeviceCanExist()) return false;
        alsa_ = &alsaLibrary();
        if (!alsa_->loaded) return false;
        alsa_->lib_error_set_handler(quietAlsa);
        if (alsa_->pcm_open(&pcm_, device_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
            pcm_ = nullptr;
            return false;
        }
        if (alsa_->pcm_set_params(pcm_, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, 48000, 1,
                                  kAlsaLatencyMicros) < 0 ||
            !startAtFirstFrame()) {
            alsa_->pcm_close(pcm_);
            pcm_ = nullptr;
            return false;
        }
        return true;
    }

    bool devicePaced() const override { return true; }

    bool write(const std::int16_t* frames, int count, const std::atomic<bool>& cancel) override {
        auto lastProgress = std::chrono::steady_clock::now();
        while (count > 0) {
            if (cancel) return true;
            snd_pcm_sframes_t written = alsa_->pcm_writei(pcm_, frames, static_cast<snd_pcm_uframes_t>(count));
            if (written == -EAGAIN) {
                if (std::chrono::steady_clock::now() - lastProgress > kStallLimit) return false;
                int ready = alsa_->pcm_wait(pcm_, 10);
                if (ready < 0 && alsa_->pcm_recover(pcm_, ready, 1) < 0) return false;
                continue;
            }
            if (written < 0) {
                // An underrun (the player was late) or a suspend recovers.
                if (alsa_->pcm_recover(pcm_, static_cast<int>(written), 1) < 0) return false;
                continue;
            }
            frames += written;
            count -= static_cast<int>(written);
            lastProgress = std::chrono::steady_clock::now();
        }
        return true;
    }

    int pendingFrames() override {
        snd_pcm_sframes_t delay = 0;
        if (alsa_->pcm_state(pcm_) != SND_PCM_STATE_RUNNING || alsa_->pcm_delay(pcm_, &delay) < 0 || delay < 0)
            return 0;
        return static_cast<int>(delay);
    }

    void endStream() override {
        if (pcm_ == nullptr) return;
        alsa_->pcm_drop(pcm_);
        alsa_->pcm_prepare(pcm_);
    }

private:
    // The device starts with the first frame written, so even a tone
    // shorter than the buffer sounds.
    bool startAtFirstFrame() {
        snd_pcm_sw_params_t* params = nullptr;
        if (alsa_->pcm_sw_params_malloc(&params) < 0) return false;
        bool ok = alsa_->pcm_sw_params_current(pcm_, params) >= 0 &&
                  alsa_->pcm_sw_params_set_start_threshold(pcm_, params, 1) >= 0 &&
                  alsa_->pcm_sw_params(pcm_, params) >= 0;
        alsa_->pcm_sw_params_free(params);
        return ok;
    }

    std::string device_;
    const AlsaLibrary* alsa_ = nullptr;
    snd_pcm_t* pcm_ = nullptr;
};

// --- WAV -------------------------------------------------------------------

constexpr int kWavRate = 48000;

void putLe(unsigned char* at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Appends the frames as they play and brings the header's sizes up to date
// after every chunk, so the file is a complete WAV file whenever and however
// the program ends.
class WavSink : public AudioSink {
public:
    explicit WavSink(std::string path) : path_(std::move(path)) {}
    ~WavSink() override {
        if (fd_ >= 0) ::close(fd_);
    }

    // Only a regular file: a FIFO without a reader or a device could hold the
    // player (and the end of the program) for ever, and the header is
    // rewritten in place.
    bool open() override {
        struct stat st {};
        if (::stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return fail("not a regular file");
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0644);
        if (fd_ < 0) return fail(std::strerror(errno));
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd_);
            fd_ = -1;
            return fail("not a regular file");
        }
        std::array<unsigned char, 44> header{};
        std::memcpy(header.data(), "RIFF", 4);
        putLe(&header[4], 36, 4);
        std::memcpy(&header[8], "WAVEfmt ", 8);
        putLe(&header[16], 16, 4);
        putLe(&header[20], 1, 2);  // PCM
        putLe(&header[22], 1, 2);  // mono
        putLe(&header[24], kWavRate, 4);
        putLe(&header[28], kWavRate * 2, 4);
        putLe(&header[32], 2, 2);
        putLe(&header[34], 16, 2);
        std::memcpy(&header[36], "data", 4);
        putLe(&header[40], 0, 4);
        return writeAll(header.data(), header.size(), 0);
    }

    int rate() const override { return kWavRate; }

    std::string failure() const override {
        if (reason_.empty()) return {};
        return "cannot write the sound to " + path_ + ": " + reason_ + "; the tunes went on silently";
    }

    bool write(const std::int16_t* frames, int count, const std::atomic<bool>&) override {
        std::array<unsigned char, 2 * 4800> bytes{};
        while (count > 0) {
            int n = std::min(count, static_cast<int>(bytes.size() / 2));
            for (int i = 0; i < n; ++i)
                putLe(&bytes[2 * static_cast<std::size_t>(i)], static_cast<std::uint16_t>(frames[i]), 2);
            if (!writeAll(bytes.data(), 2 * static_cast<std::size_t>(n), 44 + dataBytes_)) return false;
            dataBytes_ += 2 * static_cast<std::uint32_t>(n);
            frames += n;
            count -= n;
        }
        unsigned char sizes[4];
        putLe(sizes, 36 + dataBytes_, 4);
        if (!writeAll(sizes, 4, 4)) return false;
        putLe(sizes, dataBytes_, 4);
        return writeAll(sizes, 4, 40);
    }

private:
    bool fail(std::string reason) {
        reason_ = std::move(reason);
        return false;
    }

    bool writeAll(const unsigned char* bytes, std::size_t size, std::uint32_t offset) {
        while (size > 0) {
            ssize_t done = ::pwrite(fd_, bytes, size, offset);
            if (done < 0 && errno == EINTR) continue;
            if (done < 0) return fail(std::strerror(errno));
            if (done == 0) return fail(std::strerror(ENOSPC));
            bytes += done;
            size -= static_cast<std::size_t>(done);
            offset += static_cast<std::uint32_t>(done);
        }
        return true;
    }

    std::string path_;
    std::string reason_;
    int fd_ = -1;
    std::uint32_t dataBytes_ = 0;
};

}  // namespace

std::unique_ptr<AudioSink> makeAlsaSink(const char* device) { return std::make_unique<AlsaSink>(device); }

std::unique_ptr<AudioSink> makeWavSink(std::string path) { return std::make_unique<WavSink>(std::move(path)); }

std::unique_ptr<Speaker> makeSpeaker(std::string_view setting) {
    if (setting == "none") return std::make_unique<QueueSpeaker>(std::make_unique<SilentSink>());
    if (setting.starts_with("wav:")) return std::make_unique<QueueSpeaker>(makeWavSink(std::string(setting.substr(4))));
    return std::make_unique<QueueSpeaker>(makeAlsaSink("default"));
}

std::unique_ptr<Speaker> makeSpeaker() {
    const char* setting = std::getenv("ZEPHORANDUM_AUDIO");
    return makeSpeaker(setting != nullptr ? std::string_view(setting) : std::string_view());
}

}  // namespace zeph
