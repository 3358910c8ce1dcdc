// The sound queue's playing side: tones and silences in units of 1/400 s,
// played one after another while the program goes on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zeph {

// At most this many entries wait in the queue; a full queue makes `append`
// wait. The entry that is sounding has been taken out and does not count.
constexpr int kSoundQueueLimit = 38;

struct SoundEntry {
    int frequency = 0;  // Hz; 0 is a silence
    int units = 0;      // duration in 1/400 s
    bool operator==(const SoundEntry&) const = default;
};

class Speaker {
public:
    virtual ~Speaker() = default;
    // Appends one entry behind those still waiting; waits for room while the
    // queue holds kSoundQueueLimit entries.
    virtual void append(SoundEntry entry) = 0;
    // Waits at most `milliseconds` for room in the queue; true when there is
    // room, so the next append does not wait.
    virtual bool roomWithin(int milliseconds) = 0;
    // Waits until the queue is empty and its last entry has sounded.
    virtual void waitUntilDrained() = 0;
    // True while an entry is sounding or waiting.
    virtual bool busy() = 0;
    // Discards the queue and silences at once.
    virtual void stop() = 0;
    // What kept the sound from its destination, for the player to read at
    // the end of the run; empty when nothing did (or nobody needs telling).
    virtual std::string problem() { return {}; }
};

}  // namespace zeph
