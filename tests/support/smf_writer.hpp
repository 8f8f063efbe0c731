// Writes Standard MIDI Files byte by byte, so a test states exactly what a
// reader is given: header chunk, track chunks, variable-length delta times.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// One track chunk, its events given at absolute ticks in any order; events at
// the same tick keep the order they were added in.
class SmfTrack {
public:
    SmfTrack& tempo(std::uint32_t tick, std::uint32_t microsecondsPerQuarter) {
        return add(tick, {'\xFF', '\x51', '\x03', byte(microsecondsPerQuarter >> 16),
                          byte(microsecondsPerQuarter >> 8), byte(microsecondsPerQuarter)});
    }
    SmfTrack& noteOn(std::uint32_t tick, int channel, int note, int velocity) {
        return add(tick, {byte(0x90 | channel), byte(note), byte(velocity)});
    }
    SmfTrack& noteOff(std::uint32_t tick, int channel, int note) {
        return add(tick, {byte(0x80 | channel), byte(note), byte(64)});
    }
    SmfTrack& trackName(std::uint32_t tick, const std::string& name) {
        std::string event = {'\xFF', '\x03', byte(name.size())};
        return add(tick, event + name);
    }
    SmfTrack& controller(std::uint32_t tick, int channel, int number, int value) {
        return add(tick, {byte(0xB0 | channel), byte(number), byte(value)});
    }

    // Where the end-of-track event goes (not before the last event).
    SmfTrack& endAt(std::uint32_t tick) {
        end_ = tick;
        return *this;
    }

    // Leaves out a channel message's status byte when it repeats the one
    // before, as most sequencers write their files; meta events break the run.
    SmfTrack& runningStatus(bool on) {
        runningStatus_ = on;
        return *this;
    }

    // The chunk, "MTrk" and length included, closed by end-of-track.
    std::string chunk() const {
        std::vector<Event> events = events_;
        std::stable_sort(events.begin(), events.end(),
                         [](const Event& a, const Event& b) { return a.tick < b.tick; });
        std::string body;
        std::uint32_t now = 0;
        char status = 0;
        for (const Event& event : events) {
            const bool repeats = runningStatus_ && event.bytes[0] == status;
            body += variableLength(event.tick - now) + event.bytes.substr(repeats ? 1 : 0);
            status = static_cast<unsigned char>(event.bytes[0]) < 0xF0 ? event.bytes[0] : 0;
            now = event.tick;
        }
        body += variableLength(std::max(end_, now) - now) + std::string("\xFF\x2F\x00", 3);
        return "MTrk" + bigEndian(static_cast<std::uint32_t>(body.size()), 4) + body;
    }

    static char byte(std::uint32_t value) { return static_cast<char>(value & 0xFF); }

    static std::string bigEndian(std::uint32_t value, int bytes) {
        std::string out;
        for (int i = bytes - 1; i >= 0; --i) out += byte(value >> (8 * i));
        return out;
    }

    static std::string variableLength(std::uint32_t value) {
        std::string out(1, byte(value & 0x7F));
        while ((value >>= 7) != 0) out.insert(out.begin(), byte(0x80 | (value & 0x7F)));
        return out;
    }

private:
    struct Event {
        std::uint32_t tick;
        std::string bytes;
    };
    SmfTrack& add(std::uint32_t tick, const std::string& bytes) {
        events_.push_back({tick, bytes});
        return *this;
    }
    std::vector<Event> events_;
    std::uint32_t end_ = 0;
    bool runningStatus_ = false;
};

// A whole file: the header chunk ("MThd", length 6, format, track count,
// ticks per quarter note) and the track chunks.
inline std::string standardMidiFile(int format, int ticksPerQuarter,
                                    const std::vector<SmfTrack>& tracks) {
    std::string file = "MThd" + SmfTrack::bigEndian(6, 4) + SmfTrack::bigEndian(format, 2) +
                       SmfTrack::bigEndian(static_cast<std::uint32_t>(tracks.size()), 2) +
                       SmfTrack::bigEndian(ticksPerQuarter, 2);
    for (const SmfTrack& track : tracks) file += track.chunk();
    return file;
}

}  // namespace testsupport
