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

}  // namespace

bool isMidiFile(const std::string& bytes) { return bytes.compare(0, 4, "MThd") == 0; }

MidiScore loadMidi(const std::string& path, const std::string& bytes, const NoteMap& map,
                   std::uint16_t channels) {
    if (bytes.size() > INT_MAX) throw InputError(path, "", "too large for a MIDI file");

    const MidiReading reading = readMidi(bytes);
    if (!reading.refusal.empty()) {
        throw InputError(path, "", "not a Standard MIDI File (" + reading.refusal + ")");
    }
    MidiScore midi;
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
