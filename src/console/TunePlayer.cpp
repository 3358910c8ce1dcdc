/*
 * Turns a tune text into timed tones and silences on the speaker's queue. playTune reads commands
 * through MusicText, which hides blanks and letter case, and either changes state_ or works out a
 * frequency and a duration; playNote splits the duration and append queues the pieces. Because
 * state_ outlives a tune, a mode set by one text, such as the MB in BuzzTune, still holds for a
 * later text that names none.
 */
#include "console/TunePlayer.h"

#include <algorithm>
#include <array>

#include "console/Text.h"
#include "host/Error.h"

namespace zeph {

namespace {

// The top octave (C8 to B8) in whole Hz.
constexpr std::array<int, 12> kTopOctave = {4186, 4435, 4699, 4978, 5274, 5588, 5920, 6272, 6645, 7040, 7459, 7902};

// Semitone of the letters A to G.
constexpr std::array<int, 7> kLetterSemitone = {9, 11, 0, 2, 4, 5, 7};

// Five digits keep a value at 99999 or less, so number reading cannot overflow.
constexpr int kMaxDigits = 5;

[[noreturn]] void illegal() { raiseError(ErrorCode::IllegalFunctionCall); }

// The text as the player sees it: blanks and tabs do not exist, letters are
// capitals.
class MusicText {
public:
    explicit MusicText(std::string_view text) : text_(text) {}

    // The next character, or -1 at the end.
    int peek() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
        if (pos_ == text_.size()) return -1;
        char c = text_[pos_];
        // Through unsigned char, a byte above 127 stays positive and cannot pass for the -1 of the
        // end.
        return static_cast<unsigned char>(upperLetter(c));
    }
    int next() {
        int c = peek();
        if (c >= 0) ++pos_;
        return c;
    }
    bool peekDigit() {
        int c = peek();
        return c >= '0' && c <= '9';
    }
    // A number of one to five digits; raises error 5 if there is none.
    int number() {
        if (!peekDigit()) illegal();
        return optionalNumber(0);
    }
    // A number if one follows, else `absent`.
    int optionalNumber(int absent) {
        if (!peekDigit()) return absent;
        int value = 0;
        // peekDigit skips blanks between digits too, so "1 6" reads as 16.
        for (int digits = 0; peekDigit(); ++digits) {
            if (digits == kMaxDigits) illegal();
            value = value * 10 + (next() - '0');
        }
        return value;
    }
    int dots() {
        int count = 0;
        while (peek() == '.') {
            next();
            ++count;
        }
        return count;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

int inRange(int value, int low, int high) {
    if (value < low || value > high) illegal();
    return value;
}

}  // namespace

int noteFrequency(int semitone, int octave) {
    int shift = 6 - octave;
    int top = kTopOctave[static_cast<std::size_t>(semitone)];
    // An A in octave 2 is 7040 with 8 added, shifted by 4: 440 Hz. Octave 6 is taken as it is,
    // since a shift by -1 is undefined.
    return shift == 0 ? top : (top + (1 << (shift - 1))) >> shift;
}

int noteUnits(int tempo, int length, int dots) {
    // 96000 is 400 units times 60 seconds times 4 quarters in a whole note. Tempo 120 and length 4
    // give 200 units, half a second; one dot makes 300, two make 350.
    int units = 96000 / (tempo * length);
    int addition = units;
    for (int i = 0; i < dots; ++i) {
        addition /= 2;
        units += addition;
    }
    return units;
}

NoteSplit splitNote(int units, Articulation articulation) {
    switch (articulation) {
    // 200 units become 175 of tone and 25 of silence. Both parts round down, so a short note can
    // lose a unit: 5 units give 4 and 0.
    case Articulation::Normal: return {std::max(1, units * 7 / 8), units / 8};
    case Articulation::Staccato: return {std::max(1, units * 3 / 4), units / 4};
    case Articulation::Legato: break;
    }
    return {units, 0};
}

TunePlayer::~TunePlayer() { silence(); }

// How often the keyboard is looked at while an entry waits for room.
constexpr int kRoomWatchMilliseconds = 20;

void TunePlayer::append(SoundEntry entry) {
    if (whileFull_) {
        while (!speaker_.roomWithin(kRoomWatchMilliseconds)) whileFull_();
    }
    speaker_.append(entry);
}

void TunePlayer::playNote(int frequency, int units) {
    NoteSplit split = splitNote(units, state_.articulation);
    append({frequency, split.tone});
    // The tone may already sound while the silence waits for room.
    if (split.silence > 0) append({0, split.silence});
}

void TunePlayer::playTune(std::string_view text) {
    MusicText in(text);
    for (int c = in.next(); c >= 0; c = in.next()) {
        if (c >= 'A' && c <= 'G') {
            int semitone = kLetterSemitone[static_cast<std::size_t>(c - 'A')];
            int accidental = in.peek();
            if (accidental == '#' || accidental == '+') {
                in.next();
                // B and E take no sharp, C and F no flat, which also keeps the semitone within 0
                // to 11 for the table.
                if (c == 'B' || c == 'E') illegal();
                ++semitone;
            } else if (accidental == '-') {
                in.next();
                if (c == 'C' || c == 'F') illegal();
                --semitone;
            }
            int length = inRange(in.optionalNumber(0), 0, 64);
            if (length == 0) length = state_.length;
            int dots = in.dots();
            playNote(noteFrequency(semitone, state_.octave), noteUnits(state_.tempo, length, dots));
            continue;
        }
        switch (c) {
        case 'O': state_.octave = inRange(in.number(), 0, 6); break;
        case 'L': state_.length = inRange(in.number(), 1, 64); break;
        // Taken modulo 256 before the range check: 300 plays as 44, while 256 becomes 0 and is
        // refused.
        case 'T': state_.tempo = inRange(in.number() % 256, 32, 255); break;
        case 'N': {
            // Notes count from 1, the C of octave 0, so 46 is semitone 9 of octave 3, an A; 0 is a
            // rest.
            int note = inRange(in.number(), 0, 84);
            int units = noteUnits(state_.tempo, state_.length, in.dots());
            if (note == 0)
                append({0, units});
            else
                playNote(noteFrequency((note - 1) % 12, (note - 1) / 12), units);
            break;
        }
        case 'P': {
            int length = inRange(in.number(), 1, 64);
            append({0, noteUnits(state_.tempo, length, in.dots())});
            break;
        }
        case '<':
            // At the lowest or highest octave these steps do nothing, whereas O raises an error
            // out of range.
            if (state_.octave > 0) --state_.octave;
            break;
        case '>':
            if (state_.octave < 6) ++state_.octave;
            break;
        case 'M':
            switch (in.next()) {
            case 'N': state_.articulation = Articulation::Normal; break;
            case 'L': state_.articulation = Articulation::Legato; break;
            case 'S': state_.articulation = Articulation::Staccato; break;
            case 'F': state_.background = false; break;
            case 'B': state_.background = true; break;
            default: illegal();
            }
            break;
        default: illegal();
        }
    }
    // Looked at only after the whole text, so the last MF or MB in it decides.
    if (!state_.background) {
        if (beforeWaiting_) beforeWaiting_();
        speaker_.waitUntilDrained();
    }
}

}  // namespace zeph
