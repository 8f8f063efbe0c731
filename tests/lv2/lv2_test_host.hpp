// A small LV2 host written with lilv: finds the instrument through LV2_PATH,
// instantiates it, sets its control ports and plays MIDI notes into it block
// by block, collecting the stereo output and the hits the notify port
// reports. It offers a log, whose entries it keeps, and a worker that runs
// what run() scheduled right after the block.
#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/log/log.h>
#include <lv2/midi/midi.h>
#include <lv2/units/units.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace lv2test {

constexpr const char* kUri = "urn:korravellin:lv2:drum-kit";

// Every LilvNode made here is freed with the host.
class World {
public:
    World() : world_(lilv_world_new()) { lilv_world_load_all(world_); }
    ~World() {
        for (LilvNode* node : nodes_) lilv_node_free(node);
        lilv_world_free(world_);
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    LilvWorld* get() const { return world_; }
    const LilvNode* uri(const char* text) { return keep(lilv_new_uri(world_, text)); }
    const LilvNode* keep(LilvNode* node) {
        nodes_.push_back(node);
        return node;
    }

    const LilvPlugin* plugin() {
        const LilvPlugin* found = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), uri(kUri));
        if (found == nullptr) throw std::runtime_error(std::string(kUri) + " not found through LV2_PATH");
        return found;
    }

private:
    LilvWorld* world_;
    std::vector<LilvNode*> nodes_;
};

struct Note {
    long frame;  // host frame from the start
    int note;
    int velocity;
};

// One note-on as a host writes it into a block's sequence: its time stamp
// as given, in frames or (in a sequence stamped in beats) in beats.
struct Event {
    decltype(LV2_Atom_Event::time) time;
    int note;
    int velocity;
};
inline Event atFrame(std::int64_t frames, int note, int velocity = 100) {
    Event event{{}, note, velocity};
    event.time.frames = frames;
    return event;
}
inline Event atBeat(double beats, int note, int velocity = 100) {
    Event event{{}, note, velocity};
    event.time.beats = beats;
    return event;
}

// A Hit object read from the notify port, its frame counted from the start.
struct Hit {
    long frame;
    int drum;
    float velocity;
};

struct LogEntry {
    std::string type;  // the entry type's URI
    std::string text;
};

class Instance {
public:
    Instance(World& world, double rate) : world_(world), plugin_(world.plugin()) {
        mapFeature_ = {LV2_URID__map, &map_};
        logFeature_ = {LV2_LOG__log, &log_};
        scheduleFeature_ = {LV2_WORKER__schedule, &schedule_};
        features_[0] = &mapFeature_;
        features_[1] = &logFeature_;
        features_[2] = &scheduleFeature_;
        features_[3] = nullptr;
        instance_ = lilv_plugin_instantiate(plugin_, rate, features_);
        if (instance_ == nullptr) throw std::runtime_error("instantiation failed");
        worker_ = static_cast<const LV2_Worker_Interface*>(
            lilv_instance_get_extension_data(instance_, LV2_WORKER__interface));

        const std::uint32_t ports = lilv_plugin_get_num_ports(plugin_);
        controls_.assign(ports, 0.0f);
        std::vector<float> defaults(ports);
        lilv_plugin_get_port_ranges_float(plugin_, nullptr, nullptr, defaults.data());
        const LilvNode* control = world.uri(LV2_CORE__ControlPort);
        for (std::uint32_t i = 0; i < ports; ++i) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, i);
            if (lilv_port_is_a(plugin_, port, control)) {
                controls_[i] = defaults[i];
                lilv_instance_connect_port(instance_, i, &controls_[i]);
            }
        }
        sequence_.resize(kSequenceBytes / sizeof(std::uint64_t));
        left_.resize(kMaxBlock);
        right_.resize(kMaxBlock);
        blockEvents_.reserve(kSequenceBytes / sizeof(LV2_Atom_Event));
        lilv_instance_connect_port(instance_, 0, sequence_.data());
        lilv_instance_connect_port(instance_, 1, left_.data());
        lilv_instance_connect_port(instance_, 2, right_.data());
        notify_.resize(kSequenceBytes / sizeof(std::uint64_t));
        // By symbol: the benchmark runs this host with builds from before the
        // notify port too.
        const LilvPort* notify =
            lilv_plugin_get_port_by_symbol(plugin_, world.keep(lilv_new_string(world.get(), "notify")));
        if (notify != nullptr)
            lilv_instance_connect_port(instance_, lilv_port_get_index(plugin_, notify), notify_.data());
        lilv_instance_activate(instance_);
    }
    ~Instance() {
        lilv_instance_deactivate(instance_);
        lilv_instance_free(instance_);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // A control port by symbol, to set before running.
    float& control(const char* symbol) {
        const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin_, world_.keep(lilv_new_string(world_.get(), symbol)));
        if (port == nullptr) throw std::runtime_error(std::string("no port ") + symbol);
        return controls_[lilv_port_get_index(plugin_, port)];
    }

    // Plays `total` frames in blocks whose sizes cycle through `blocks`,
    // each note sent in the block that holds its frame.
    void play(const std::vector<Note>& notes, long total, const std::vector<int>& blocks) {
        std::size_t next = 0;
        std::size_t b = 0;
        for (long start = 0; start < total; b = (b + 1) % blocks.size()) {
            const long frames = std::min<long>(blocks[b], total - start);
            blockEvents_.clear();  // keeps its room: playing allocates nothing of its own
            for (; next < notes.size() && notes[next].frame < start + frames; ++next)
                blockEvents_.push_back(atFrame(notes[next].frame - start, notes[next].note, notes[next].velocity));
            runBlock(static_cast<std::uint32_t>(frames), blockEvents_);
            start += frames;
        }
    }

    // Runs one block of `frames` frames with these events in this order, in
    // a sequence whose unit is `unit` (0: none given), then the work it
    // scheduled.
    void runBlock(std::uint32_t frames, const std::vector<Event>& events, const char* unit = nullptr) {
        if (frames > kMaxBlock) throw std::runtime_error("block too long");
        beginSequence(unit != nullptr ? mapUri(unit) : 0);
        for (const Event& event : events) addNote(event);
        // As a host does before each run: the room the plug-in may fill,
        // and bytes that are not a sequence, so a run that writes none shows.
        std::memset(notify_.data(), 0xA5, kSequenceBytes);
        reinterpret_cast<LV2_Atom*>(notify_.data())->size = notifyCapacity;
        lilv_instance_run(instance_, frames);
        left.insert(left.end(), left_.begin(), left_.begin() + frames);
        right.insert(right.end(), right_.begin(), right_.begin() + frames);
        readHits();
        played_ += frames;
        runScheduledWork();
    }

    std::vector<float> left;
    std::vector<float> right;
    std::vector<Hit> hits;
    std::vector<LogEntry> logged;
    // Each block's notify sequences: how many came, and how many were not
    // a well-formed sequence within the room given.
    long notifySequences = 0;
    long malformedNotifySequences = 0;
    long notifyOverruns = 0;  // blocks in which the plug-in wrote beyond the room given

    static constexpr int kMaxBlock = 8192;
    static constexpr std::uint32_t kNotifyPort = 4;
    static constexpr std::size_t kSequenceBytes = 8192;
    // Bytes of the notify buffer offered to the plug-in, atom header included.
    std::uint32_t notifyCapacity = kSequenceBytes;

private:
    void readHits() {
        ++notifySequences;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(notify_.data());
        for (std::size_t i = notifyCapacity; i < kSequenceBytes; ++i)
            if (bytes[i] != 0xA5) {
                ++notifyOverruns;
                break;
            }
        const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*>(notify_.data());
        if (sequence->atom.type != mapUri(LV2_ATOM__Sequence) ||
            sequence->atom.size > notifyCapacity - sizeof(LV2_Atom) ||
            sequence->atom.size < sizeof(LV2_Atom_Sequence_Body)) {
            ++malformedNotifySequences;
            return;
        }
        LV2_ATOM_SEQUENCE_FOREACH(sequence, event) {
            if (event->body.type != mapUri(LV2_ATOM__Object)) continue;
            const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
            if (object->body.otype != mapUri("urn:korravellin:lv2:drum-kit#Hit")) continue;
            const LV2_Atom* drum = nullptr;
            const LV2_Atom* velocity = nullptr;
            lv2_atom_object_get(object, mapUri("urn:korravellin:lv2:drum-kit#drum"), &drum,
                                mapUri("urn:korravellin:lv2:drum-kit#velocity"), &velocity, 0);
            if (drum == nullptr || drum->type != mapUri(LV2_ATOM__Int) || velocity == nullptr ||
                velocity->type != mapUri(LV2_ATOM__Float))
                continue;
            hits.push_back({played_ + static_cast<long>(event->time.frames),
                            reinterpret_cast<const LV2_Atom_Int*>(drum)->body,
                            reinterpret_cast<const LV2_Atom_Float*>(velocity)->body});
        }
    }

    void beginSequence(LV2_URID unit) {
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(sequence_.data());
        sequence->atom.type = mapUri(LV2_ATOM__Sequence);
        sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
        sequence->body.unit = unit;
        sequence->body.pad = 0;
    }

    void addNote(const Event& note) {
        struct {
            LV2_Atom_Event event;
            std::uint8_t message[3];
        } midi{};
        midi.event.time = note.time;
        midi.event.body.type = mapUri(LV2_MIDI__MidiEvent);
        midi.event.body.size = 3;
        midi.message[0] = 0x99;  // note-on, channel 10
        midi.message[1] = static_cast<std::uint8_t>(note.note);
        midi.message[2] = static_cast<std::uint8_t>(note.velocity);
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(sequence_.data());
        if (lv2_atom_sequence_append_event(sequence, kSequenceBytes - sizeof(LV2_Atom), &midi.event) == nullptr)
            throw std::runtime_error("MIDI sequence full");
    }

    LV2_URID mapUri(const char* uri) {
        for (std::size_t i = 0; i < uris_.size(); ++i)
            if (uris_[i] == uri) return static_cast<LV2_URID>(i + 1);
        uris_.emplace_back(uri);
        return static_cast<LV2_URID>(uris_.size());
    }
    static LV2_URID mapCallback(LV2_URID_Map_Handle handle, const char* uri) {
        return static_cast<Instance*>(handle)->mapUri(uri);
    }

    std::string unmapUri(LV2_URID urid) const {
        return urid >= 1 && urid <= uris_.size() ? uris_[urid - 1] : "";
    }
    static int logCallback(LV2_Log_Handle handle, LV2_URID type, const char* format, va_list args) {
        auto* self = static_cast<Instance*>(handle);
        char text[1024];
        const int length = std::vsnprintf(text, sizeof text, format, args);
        self->logged.push_back({self->unmapUri(type), text});
        return length;
    }
    static int printfCallback(LV2_Log_Handle handle, LV2_URID type, const char* format, ...) {
        va_list args;
        va_start(args, format);
        const int length = logCallback(handle, type, format, args);
        va_end(args);
        return length;
    }

    static LV2_Worker_Status scheduleCallback(LV2_Worker_Schedule_Handle handle, std::uint32_t size,
                                              const void* data) {
        auto* self = static_cast<Instance*>(handle);
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        self->scheduled_.emplace_back(bytes, bytes + size);
        return LV2_WORKER_SUCCESS;
    }
    static LV2_Worker_Status respondCallback(LV2_Worker_Respond_Handle, std::uint32_t, const void*) {
        return LV2_WORKER_SUCCESS;  // the instrument's work answers nothing
    }
    void runScheduledWork() {
        if (worker_ == nullptr) return;
        LV2_Handle handle = lilv_instance_get_handle(instance_);
        for (const auto& message : scheduled_)
            worker_->work(handle, &respondCallback, nullptr, static_cast<std::uint32_t>(message.size()),
                          message.data());
        scheduled_.clear();
        if (worker_->end_run != nullptr) worker_->end_run(handle);
    }

    World& world_;
    const LilvPlugin* plugin_;
    std::vector<std::string> uris_;
    LV2_URID_Map map_{this, &Instance::mapCallback};
    LV2_Feature mapFeature_{};
    LV2_Log_Log log_{this, &Instance::printfCallback, &Instance::logCallback};
    LV2_Feature logFeature_{};
    LV2_Worker_Schedule schedule_{this, &Instance::scheduleCallback};
    LV2_Feature scheduleFeature_{};
    const LV2_Feature* features_[4] = {};
    const LV2_Worker_Interface* worker_ = nullptr;
    std::vector<std::vector<std::uint8_t>> scheduled_;
    LilvInstance* instance_ = nullptr;
    std::vector<float> controls_;
    std::vector<std::uint64_t> sequence_;  // 64-bit aligned, as atoms must be
    std::vector<std::uint64_t> notify_;
    long played_ = 0;
    std::vector<float> left_;
    std::vector<float> right_;
    std::vector<Event> blockEvents_;
};

}  // namespace lv2test
