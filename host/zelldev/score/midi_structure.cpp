#include "host/zelldev/score/midi_structure.hpp"

#include <cstdint>
#include <cstdio>
#include <optional>

#include "host/zelldev/input_error.hpp"
#include "host/zelldev/text.hpp"

namespace zelldev {

namespace {

// The header chunk: "MThd", its length (6), format, track count, division.
constexpr size_t kHeaderBytes = 14;
// The largest time a track may reach, in ticks: a delta time of four bytes
// holds no more, and the MIDI library adds times up in an int.
constexpr std::uint32_t kMaxTicks = 0x0FFFFFFF;

std::uint32_t bigEndian(const std::string& bytes, size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

std::string bigEndianBytes(std::uint32_t value, int count) {
    std::string out;
    for (int i = count - 1; i >= 0; --i) out += static_cast<char>(value >> (8 * i) & 0xFF);
    return out;
}

std::string variableLength(std::uint32_t value) {
    std::string out(1, static_cast<char>(value & 0x7F));
    while ((value >>= 7) != 0) out.insert(out.begin(), static_cast<char>(0x80 | (value & 0x7F)));
    return out;
}

std::string hexByte(unsigned char byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

// One track chunk's events, walked from `at` to `end` (file offsets; `end`
// may be where the file stops rather than where the chunk says it does).
class TrackReader {
public:
    TrackReader(const std::string& bytes, size_t at, size_t end) : bytes_(bytes), at_(at), end_(end) {}

    // The track as the library is given it, and why it stopped early, if
    // it did ("at byte 345: …"), with what it kept.
    std::string read() {
        // A track without an end-of-track event ends with its last event;
        // a damaged one with the last event before the damage.
        while (at_ < end_ && !ended_ && fault_.empty()) {
            const std::uint32_t before = tick_;
            readEvent();
            if (!fault_.empty()) tick_ = before;
        }
        events_ += variableLength(tick_ - lastKept_) + std::string("\xFF\x2F\x00", 3);
        return "MTrk" + bigEndianBytes(static_cast<std::uint32_t>(events_.size()), 4) + events_;
    }

    const std::string& fault() const { return fault_; }
    // Whether it stopped because its bytes ran out.
    bool ranOut() const { return ranOut_; }

private:
    void fail(size_t at, const std::string& what) {
        fault_ = "byte " + std::to_string(at) + ": " + what;
    }
    void failCutOff(size_t eventStart, const std::string& what) {
        fail(eventStart, what + " cut off by the end of the track");
        ranOut_ = true;
    }

    std::optional<std::uint32_t> readVariableLength(const char* what) {
        const size_t start = at_;
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            if (at_ >= end_) {
                failCutOff(start, what);
                return std::nullopt;
            }
            const unsigned char byte = static_cast<unsigned char>(bytes_[at_++]);
            value = value << 7 | (byte & 0x7F);
            if ((byte & 0x80) == 0) return value;
        }
        fail(start, what + std::string(" longer than four bytes"));
        return std::nullopt;
    }

    // `count` bytes from here, if the track holds them.
    bool take(size_t count, size_t eventStart) {
        if (count > end_ - at_) {
            failCutOff(eventStart, "an event");
            return false;
        }
        at_ += count;
        return true;
    }

    void keep(const std::string& event) {
        events_ += variableLength(tick_ - lastKept_) + event;
        lastKept_ = tick_;
    }

    void readEvent() {
        const size_t eventStart = at_;
        const std::optional<std::uint32_t> delta = readVariableLength("a delta time");
        if (!delta) return;
        if (*delta > kMaxTicks - tick_) {
            fail(eventStart, "the track runs on beyond tick " + std::to_string(kMaxTicks));
            return;
        }
        tick_ += *delta;
        if (at_ >= end_) {
            failCutOff(eventStart, "an event");
            return;
        }
        unsigned char status = static_cast<unsigned char>(bytes_[at_]);
        if (status >= 0x80) {
            ++at_;
        } else if (running_ == 0) {
            fail(at_, "a data byte (" + hexByte(status) + ") where an event should begin");
            return;
        } else {
            status = running_;
        }

        // Meta and system-exclusive events leave the running status as it
        // was: a data byte after one can only continue the channel message
        // before it, as files in the wild expect.
        if (status == 0xFF) {  // meta event: type, length, data
            if (!take(1, eventStart)) return;
            const unsigned char type = static_cast<unsigned char>(bytes_[at_ - 1]);
            const std::optional<std::uint32_t> length = readVariableLength("a meta event's length");
            if (!length) return;
            const size_t data = at_;
            if (!take(*length, eventStart)) return;
            if (type == 0x2F) ended_ = true;
            else if (type == 0x51 && *length == 3) keep("\xFF\x51\x03" + bytes_.substr(data, 3));
            return;
        }
        if (status == 0xF0 || status == 0xF7) {  // system exclusive: length, data
            const std::optional<std::uint32_t> length = readVariableLength("a system exclusive length");
            if (length) take(*length, eventStart);
            return;
        }
        if (status > 0xF0) {
            fail(at_ - 1, "status byte " + hexByte(status) + ", which has no place in a MIDI file");
            return;
        }
        // A channel message: one data byte for program change and channel
        // pressure, two for the others.
        running_ = status;
        const int dataBytes = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
        std::string message(1, static_cast<char>(status));
        for (int i = 0; i < dataBytes; ++i) {
            if (at_ >= end_) {
                failCutOff(eventStart, "an event");
                return;
            }
            const unsigned char byte = static_cast<unsigned char>(bytes_[at_]);
            if (byte >= 0x80) {
                fail(at_, "a status byte (" + hexByte(byte) + ") inside an event's data");
                return;
            }
            message += static_cast<char>(byte);
            ++at_;
        }
        if ((status & 0xF0) == 0x90 && message[2] != 0) keep(message);
    }

    const std::string& bytes_;
    size_t at_;
    size_t end_;
    std::uint32_t tick_ = 0;
    std::uint32_t lastKept_ = 0;
    unsigned char running_ = 0;
    bool ended_ = false;
    bool ranOut_ = false;
    std::string events_;
    std::string fault_;
};

}  // namespace

CheckedMidi checkMidiStructure(const std::string& path, const std::string& bytes) {
    auto refuse = [&](const std::string& problem) {
        return InputError(path, "", "not a Standard MIDI File: " + problem);
    };
    if (bytes.compare(0, 4, "MThd") != 0) throw refuse("it does not begin with MThd");
    if (bytes.size() < kHeaderBytes)
        throw refuse("the header is cut off at byte " + std::to_string(bytes.size()) +
                     " (a header takes " + std::to_string(kHeaderBytes) + " bytes)");
    const std::uint32_t headerLength = bigEndian(bytes, 4, 4);
    if (headerLength < 6)
        throw refuse("the header says it is " + counted(headerLength, "byte") + " long (at least 6)");
    if (headerLength > bytes.size() - 8)
        throw refuse("the header says it is " + counted(headerLength, "byte") +
                     " long, beyond the end of the file at byte " + std::to_string(bytes.size()));
    const std::uint32_t format = bigEndian(bytes, 8, 2);
    const std::uint32_t promised = bigEndian(bytes, 10, 2);
    const std::uint32_t division = bigEndian(bytes, 12, 2);
    if (format > 2) throw refuse("byte 8: unknown format " + std::to_string(format) + " (0, 1 or 2)");
    if (format == 2)
        throw InputError(path, "", "a MIDI file of format 2 (independent patterns), which zelldev "
                                   "does not play; save it as format 0 or 1");
    if (promised == 0) throw refuse("byte 10: its header promises no tracks");
    if (division & 0x8000)
        throw InputError(path, "", "times in SMPTE frames, which zelldev does not play; save it "
                                   "with ticks per quarter note");
    if (division == 0) throw refuse("byte 12: 0 ticks per quarter note");

    CheckedMidi checked;
    std::string tracks;
    std::uint32_t read = 0;
    size_t at = 8 + static_cast<size_t>(headerLength);
    auto cutOff = [&] {
        checked.warnings.push_back("the file ends at byte " + std::to_string(bytes.size()) + ", in track " +
                                   std::to_string(read + 1) + "; played what comes before");
    };
    while (read < promised) {
        if (at == bytes.size()) {
            cutOff();
            break;
        }
        // A chunk header cut off, or a chunk longer than the rest of the
        // file: the file was cut off there.
        const bool headerWhole = bytes.size() - at >= 8;
        const bool track = bytes.compare(at, 4, "MTrk") == 0;
        const std::uint64_t length = headerWhole ? bigEndian(bytes, at + 4, 4) : 0;
        const bool whole = headerWhole && length <= bytes.size() - at - 8;
        if (!track && whole) {  // a chunk of another kind: skipped, as the format asks
            at += 8 + static_cast<size_t>(length);
            continue;
        }
        if (!whole) cutOff();
        if (!track || !headerWhole) break;
        const size_t end = whole ? at + 8 + static_cast<size_t>(length) : bytes.size();
        TrackReader reader(bytes, at + 8, end);
        tracks += reader.read();
        ++read;
        // Where the file was cut, the warning about that says it all.
        if (!reader.fault().empty() && !(reader.ranOut() && !whole))
            checked.warnings.push_back("track " + std::to_string(read) + " is damaged at " + reader.fault() +
                                       "; played what comes before");
        if (!whole) break;
        at = end;
    }
    if (read == 0) throw refuse("no track could be read (the file ends at byte " + std::to_string(bytes.size()) + ")");
    checked.safe = "MThd" + bigEndianBytes(6, 4) + bigEndianBytes(1, 2) + bigEndianBytes(read, 2) +
                   bigEndianBytes(division, 2) + tracks;
    return checked;
}

}  // namespace zelldev
