#include "host/zelldev/midi.hpp"

#include <glib.h>
#include <smf.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "host/zelldev/input_error.hpp"

namespace zelldev {

namespace {

// libsmf explains a rejected file through glib's log; keep its last word for
// our own one-line message instead of letting it print.
struct SmfLogCapture {
    SmfLogCapture() { previous = g_log_set_default_handler(&keep, &message); }
    ~SmfLogCapture() { g_log_set_default_handler(previous, nullptr); }

    static void keep(const gchar*, GLogLevelFlags, const gchar* text, gpointer to) {
        if (text != nullptr) *static_cast<std::string*>(to) = text;
    }

    std::string message;
    GLogFunc previous;
};

}  // namespace

bool isMidiPath(const std::string& path) {
    std::string lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto endsWith = [&](const std::string& end) {
        return lower.size() >= end.size() && lower.compare(lower.size() - end.size(), end.size(), end) == 0;
    };
    return endsWith(".mid") || endsWith(".midi");
}

Score loadMidi(const std::string& path, zell::Engine& engine) {
    const std::string bytes = readInputFile(path);
    if (bytes.size() > INT_MAX) throw InputError(path, "", "too large for a MIDI file");

    SmfLogCapture log;
    const std::unique_ptr<smf_t, void (*)(smf_t*)> smf(
        smf_load_from_memory(bytes.data(), static_cast<int>(bytes.size())), &smf_delete);
    if (!smf) {
        std::string reason = log.message;
        reason.erase(std::remove(reason.begin(), reason.end(), '\n'), reason.end());
        throw InputError(path, "", "not a Standard MIDI File" + (reason.empty() ? "" : " (" + reason + ")"));
    }

    Score score;
    for (smf_event_t* event; (event = smf_get_next_event(smf.get())) != nullptr;) {
        if (smf_event_is_metadata(event) || event->midi_buffer_length < 3) continue;
        const unsigned char* message = event->midi_buffer;
        const bool noteOn = (message[0] & 0xF0) == 0x90 && message[2] > 0;
        if (!noteOn) continue;
        score.hits.push_back({frameAt(event->time_seconds), engine.drumForNote(message[1]),
                              static_cast<float>(message[2]) / 127.0f});
    }
    sortHits(score);
    score.length = frameAt(smf_get_length_seconds(smf.get()));
    if (!score.hits.empty()) score.length = std::max(score.length, score.hits.back().frame);
    return score;
}

}  // namespace zelldev
