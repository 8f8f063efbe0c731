#include "host/zelldev/midi.hpp"

#include <glib.h>
#include <smf.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "host/zelldev/input_error.hpp"

namespace zelldev {

namespace {

// What the MIDI reader hands back: the note-ons, the file's length, or why
// the file was refused.
struct NoteOn {
    double seconds;
    std::int32_t channel;  // 0 to 15
    std::int32_t note;
    std::int32_t velocity;
};

struct MidiReading {
    std::vector<NoteOn> notes;
    double lengthSeconds = 0.0;
    std::string refusal;  // empty if the file was read
};

// libsmf explains itself through glib's log; keep what it says, for our own
// one-line message, instead of letting it print. A critical message means
// the file is broken even where libsmf carries on (a header promising
// tracks that are not there).
struct SmfLogCapture {
    SmfLogCapture() { previous = g_log_set_default_handler(&keep, this); }
    ~SmfLogCapture() { g_log_set_default_handler(previous, nullptr); }

    static void keep(const gchar*, GLogLevelFlags level, const gchar* text, gpointer self) {
        auto& capture = *static_cast<SmfLogCapture*>(self);
        if (text == nullptr || !capture.critical.empty()) return;
        if (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR)) capture.critical = text;
        else if (capture.warning.empty()) capture.warning = text;
    }

    std::string critical;
    std::string warning;
    GLogFunc previous;
};

MidiReading readWithSmf(const std::string& bytes) {
    MidiReading reading;
    SmfLogCapture log;
    const std::unique_ptr<smf_t, void (*)(smf_t*)> smf(
        smf_load_from_memory(bytes.data(), static_cast<int>(bytes.size())), &smf_delete);
    if (!smf || !log.critical.empty()) {
        reading.refusal = !log.critical.empty() ? log.critical : log.warning;
        if (reading.refusal.empty()) reading.refusal = "unreadable";
        return reading;
    }
    for (smf_event_t* event; (event = smf_get_next_event(smf.get())) != nullptr;) {
        if (smf_event_is_metadata(event) || event->midi_buffer_length < 3) continue;
        const unsigned char* message = event->midi_buffer;
        if ((message[0] & 0xF0) == 0x90 && message[2] > 0)
            reading.notes.push_back({event->time_seconds, message[0] & 0x0F, message[1], message[2]});
    }
    reading.lengthSeconds = smf_get_length_seconds(smf.get());
    return reading;
}

// libsmf stops the whole process with a failed assertion on some broken
// files (a track cut short), so it reads in a child process of its own and
// sends back what it found through a pipe.
class Pipe {
public:
    Pipe() {
        if (pipe(ends_) != 0) throw std::runtime_error("cannot read MIDI: no pipe");
    }
    ~Pipe() {
        for (int end : ends_)
            if (end >= 0) close(end);
    }
    int reader() const { return ends_[0]; }
    int writer() const { return ends_[1]; }
    void closeWriter() {
        close(ends_[1]);
        ends_[1] = -1;
    }

private:
    int ends_[2] = {-1, -1};
};

void writeAll(int fd, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    for (size_t done = 0; done < size;) {
        const ssize_t n = write(fd, bytes + done, size - done);
        if (n <= 0) _exit(2);
        done += static_cast<size_t>(n);
    }
}

[[noreturn]] void readInChild(const std::string& bytes, int fd) {
    alarm(30);  // a reader caught in a loop is stopped like one that crashed
    // A failed assertion would print its own lines; the parent says it in one.
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) dup2(quiet, STDERR_FILENO);
    const MidiReading reading = readWithSmf(bytes);
    const std::uint64_t counts[2] = {reading.notes.size(), reading.refusal.size()};
    writeAll(fd, counts, sizeof counts);
    writeAll(fd, &reading.lengthSeconds, sizeof reading.lengthSeconds);
    writeAll(fd, reading.notes.data(), reading.notes.size() * sizeof(NoteOn));
    writeAll(fd, reading.refusal.data(), reading.refusal.size());
    _exit(0);
}

MidiReading readMidi(const std::string& bytes) {
    Pipe channel;
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("cannot read MIDI: fork failed");
    if (child == 0) readInChild(bytes, channel.writer());
    channel.closeWriter();

    std::string received;
    char buffer[65536];
    for (ssize_t n; (n = read(channel.reader(), buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        received.append(buffer, static_cast<size_t>(n));
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }

    MidiReading reading;
    std::uint64_t counts[2];
    const size_t header = sizeof counts + sizeof reading.lengthSeconds;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || received.size() < header) {
        reading.refusal = "the MIDI reader gave up on it: truncated or corrupt";
        return reading;
    }
    std::memcpy(counts, received.data(), sizeof counts);
    std::memcpy(&reading.lengthSeconds, received.data() + sizeof counts, sizeof reading.lengthSeconds);
    if (received.size() != header + counts[0] * sizeof(NoteOn) + counts[1]) {
        reading.refusal = "the MIDI reader gave up on it: truncated or corrupt";
        return reading;
    }
    reading.notes.resize(counts[0]);
    if (counts[0] > 0)  // an empty vector's data() may be null, which memcpy may not take
        std::memcpy(reading.notes.data(), received.data() + header, counts[0] * sizeof(NoteOn));
    reading.refusal = received.substr(header + counts[0] * sizeof(NoteOn));
    return reading;
}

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

// A file cut off part-way: where it ends, and the versions of it that close
// the last track where it was cut (its final, perhaps half-written, event
// dropped a byte at a time) for the MIDI reader to try in turn.
struct CutFile {
    size_t endsAt = 0;
    int track = 0;  // 1-based: the track the file ends in, or the first one missing
    std::vector<std::string> closings;
};

// The file's chunks by their lengths, the only framing a cut file breaks:
// the MIDI library reads none of a file whose last chunk runs past its end
// or whose header promises tracks that are not there.
std::optional<CutFile> findCut(const std::string& bytes) {
    if (bytes.size() < 14) return std::nullopt;
    const size_t headerEnd = 8 + static_cast<size_t>(bigEndian(bytes, 4, 4));
    const std::uint32_t promised = bigEndian(bytes, 10, 2);
    if (headerEnd < 14 || headerEnd > bytes.size()) return std::nullopt;
    std::uint32_t whole = 0;
    size_t at = headerEnd;
    while (at + 8 <= bytes.size()) {
        const size_t length = bigEndian(bytes, at + 4, 4);
        if (at + 8 + length > bytes.size()) break;
        if (bytes.compare(at, 4, "MTrk") == 0) ++whole;
        at += 8 + length;
    }
    const bool cutInTrack = at + 8 <= bytes.size() && bytes.compare(at, 4, "MTrk") == 0;
    if (at == bytes.size() && whole >= promised) return std::nullopt;  // not cut: broken otherwise

    CutFile cut;
    cut.endsAt = bytes.size();
    cut.track = static_cast<int>(whole) + 1;
    const std::string head = bytes.substr(0, 10) + bigEndianBytes(whole + (cutInTrack ? 1 : 0), 2) +
                             bytes.substr(12, headerEnd - 12) + bytes.substr(headerEnd, at - headerEnd);
    if (!cutInTrack) {
        cut.closings.push_back(head);
        return cut;
    }
    const std::string body = bytes.substr(at + 8);
    static const std::string kEndOfTrack("\x00\xFF\x2F\x00", 4);
    // An event is at most a few bytes of delta time and three of message;
    // a longer meta or system message cut through is dropped whole below.
    for (size_t drop = 0; drop <= std::min<size_t>(body.size(), 16); ++drop) {
        const std::string kept = body.substr(0, body.size() - drop) + kEndOfTrack;
        cut.closings.push_back(head + "MTrk" + bigEndianBytes(static_cast<std::uint32_t>(kept.size()), 4) + kept);
    }
    return cut;
}

}  // namespace

bool isMidiFile(const std::string& bytes) { return bytes.compare(0, 4, "MThd") == 0; }

MidiScore loadMidi(const std::string& path, const std::string& bytes, const NoteMap& map,
                   std::uint16_t channels) {
    if (bytes.size() > INT_MAX) throw InputError(path, "", "too large for a MIDI file");

    MidiScore midi;
    MidiReading reading = readMidi(bytes);
    if (!reading.refusal.empty()) {
        // A file cut short plays what it holds before the cut.
        const std::optional<CutFile> cut = findCut(bytes);
        for (size_t i = 0; cut && i < cut->closings.size(); ++i) {
            MidiReading closed = readMidi(cut->closings[i]);
            if (!closed.refusal.empty()) continue;
            reading = std::move(closed);
            midi.warning = "the file ends at byte " + std::to_string(cut->endsAt) + ", in track " +
                           std::to_string(cut->track) + "; played what comes before";
            break;
        }
    }
    if (!reading.refusal.empty()) {
        throw InputError(path, "", "not a Standard MIDI File (" + reading.refusal + ")");
    }
    for (const NoteOn& note : reading.notes) {
        const int drum = map.drums[note.note & 0x7F];
        if ((channels >> note.channel & 1) == 0) {
            ++midi.leftOut[note.channel];
        } else if (drum >= 0) {
            midi.score.hits.push_back(
                {frameAt(note.seconds), drum, static_cast<float>(note.velocity) / 127.0f});
        }
    }
    Score& score = midi.score;
    sortHits(score);
    score.length = frameAt(reading.lengthSeconds);
    if (!score.hits.empty()) score.length = std::max(score.length, score.hits.back().frame);
    return midi;
}

std::string channelList(std::uint16_t channels) {
    std::string text;
    int count = 0;
    for (int c = 0; c < 16; ++c) {
        if ((channels >> c & 1) == 0) continue;
        text += (count++ ? ", " : "") + std::to_string(c + 1);
    }
    return (count == 1 ? "channel " : "channels ") + text;
}

}  // namespace zelldev
