// A small LV2 host written with lilv: finds the instrument through LV2_PATH,
// instantiates it, sets its control ports and plays MIDI into it block by
// block, collecting the stereo output and what the plug-in notifies. It
// offers a log, whose entries it keeps, a worker that runs what run()
// scheduled right after the block (as hosts do while exporting), state
// saving and restoring through lilv, and presets.
//
// Nothing it does inside run() allocates, so a test may count what the
// plug-in allocates there; the block may run on a watched audio thread.
#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/log/log.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/units/units.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace lv2test {

constexpr const char* kUri = "urn:korravellin:lv2:drum-kit";
constexpr const char* kSampleFileUris[2] = {"urn:korravellin:lv2:drum-kit#s1_file",
                                            "urn:korravellin:lv2:drum-kit#s2_file"};
constexpr std::uint32_t kControlPort = 0;
constexpr std::uint32_t kNotifyPort = 4;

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

// One MIDI event as a host writes it into a block's sequence: its time
// stamp as given, in frames or (in a sequence stamped in beats) in beats.
struct Event {
    decltype(LV2_Atom_Event::time) time;
    std::uint8_t bytes[3];
    std::uint32_t size;
};
inline Event midiAt(std::int64_t frames, std::initializer_list<std::uint8_t> bytes) {
    Event event{{}, {}, static_cast<std::uint32_t>(bytes.size())};
    std::copy(bytes.begin(), bytes.end(), event.bytes);
    event.time.frames = frames;
    return event;
}
// A note-on on channel 10, General MIDI's drums.
inline Event atFrame(std::int64_t frames, int note, int velocity = 100) {
    return midiAt(frames, {0x99, static_cast<std::uint8_t>(note), static_cast<std::uint8_t>(velocity)});
}
inline Event atBeat(double beats, int note, int velocity = 100) {
    Event event = atFrame(0, note, velocity);
    event.time.beats = beats;
    return event;
}

struct LogEntry {
    std::string type;  // the entry type's URI
    std::string text;
};

// A Hit object read from the notify port, its frame counted from the
// activation.
struct Hit {
    long frame;
    int drum;
    float velocity;
};

class Instance {
public:
    Instance(World& world, double rate) : world_(world), plugin_(world.plugin()) {
        mapFeature_ = {LV2_URID__map, &map_};
        unmapFeature_ = {LV2_URID__unmap, &unmap_};
        logFeature_ = {LV2_LOG__log, &log_};
        scheduleFeature_ = {LV2_WORKER__schedule, &schedule_};
        features_[0] = &mapFeature_;
        features_[1] = &unmapFeature_;
        features_[2] = &logFeature_;
        features_[3] = &scheduleFeature_;
        features_[4] = nullptr;
        lv2_atom_forge_init(&forge_, &map_);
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
        notify_.resize(kNotifyBytes / sizeof(std::uint64_t));
        left_.resize(kMaxBlock);
        right_.resize(kMaxBlock);
        blockEvents_.reserve(kSequenceBytes / sizeof(LV2_Atom_Event));
        scheduled_.reserve(kWorkBytes);
        scheduledSizes_.reserve(kWorkBytes / 8);
        hits.reserve(kHitRoom);
        lilv_instance_connect_port(instance_, kControlPort, sequence_.data());
        lilv_instance_connect_port(instance_, 1, left_.data());
        lilv_instance_connect_port(instance_, 2, right_.data());
        // By symbol: the benchmark runs this host with builds from before the
        // notify port too.
        const LilvPort* notify =
            lilv_plugin_get_port_by_symbol(plugin_, world.keep(lilv_new_string(world.get(), "notify")));
        if (notify != nullptr)
            lilv_instance_connect_port(instance_, lilv_port_get_index(plugin_, notify), notify_.data());
        activate();
    }
    ~Instance() {
        if (active_) lilv_instance_deactivate(instance_);
        lilv_instance_free(instance_);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    void activate() {
        lilv_instance_activate(instance_);
        active_ = true;
        played_ = 0;
    }
    void deactivate() {
        lilv_instance_deactivate(instance_);
        active_ = false;
    }

    // The host's URID map, to share with a UI.
    LV2_URID_Map* map() { return &map_; }

    // A control port by symbol, to set before running.
    float& control(const char* symbol) { return controls_[portIndex(symbol)]; }

    std::uint32_t portIndex(const char* symbol) {
        const LilvPort* port =
            lilv_plugin_get_port_by_symbol(plugin_, world_.keep(lilv_new_string(world_.get(), symbol)));
        if (port == nullptr) throw std::runtime_error(std::string("no port ") + symbol);
        return lilv_port_get_index(plugin_, port);
    }

    // The next block carries a time:Position whose speed is `speed` (1: the
    // transport rolls, 0: it stands), at frame `at`, as hosts send one
    // when their transport starts or stops.
    void moveTransport(float speed, std::int64_t at = 0) { positions_.push_back({speed, at}); }

    // The next block carries a patch:Set of sample voice k's file.
    void setSampleFile(int voice, const std::string& path) { patches_.push_back({voice, path, false}); }
    // The next block carries a patch:Get: of voice k's file, or of all (-1).
    void askSampleFiles(int voice = -1) { patches_.push_back({voice, "", true}); }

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
    // scheduled unless the test runs that itself.
    void runBlock(std::uint32_t frames, const std::vector<Event>& events, const char* unit = nullptr) {
        if (frames > kMaxBlock) throw std::runtime_error("block too long");
        beginSequence(unit != nullptr ? mapUri(unit) : 0);
        for (const Patch& patch : patches_) addPatch(patch);
        patches_.clear();
        for (const Position& position : positions_) addPosition(position);
        positions_.clear();
        for (const Event& event : events) addEvent(event);
        // As a host does before each run: the room the plug-in may fill,
        // and bytes that are not a sequence, so a run that writes none shows.
        std::memset(notify_.data(), 0xA5, kNotifyBytes);
        reinterpret_cast<LV2_Atom*>(notify_.data())->size = notifyCapacity;
        if (audioThread) audioThread([&] { lilv_instance_run(instance_, frames); });
        else lilv_instance_run(instance_, frames);
        readNotifications();
        left.insert(left.end(), left_.begin(), left_.begin() + frames);
        right.insert(right.end(), right_.begin(), right_.begin() + frames);
        played_ += frames;
        if (workAfterEachBlock) runScheduledWork();
    }

    // What run() scheduled so far, each message worked on and answered.
    void runScheduledWork() {
        if (worker_ == nullptr) return;
        LV2_Handle handle = lilv_instance_get_handle(instance_);
        std::size_t at = 0;
        std::vector<std::vector<std::uint8_t>> responses;
        for (const std::uint32_t size : scheduledSizes_) {
            worker_->work(handle, &respondCallback, &responses, size, scheduled_.data() + at);
            at += size;
        }
        scheduled_.clear();
        scheduledSizes_.clear();
        // The answers reach the plug-in where run() runs, as hosts hand them.
        const auto answer = [&] {
            for (const auto& response : responses)
                worker_->work_response(handle, static_cast<std::uint32_t>(response.size()), response.data());
            if (worker_->end_run != nullptr) worker_->end_run(handle);
        };
        if (audioThread) audioThread(answer);
        else answer();
    }
    std::size_t scheduledWork() const { return scheduledSizes_.size(); }

    // Saves the plug-in's state with lilv into `saveDir`/state.ttl, with
    // the other folders a host gives (files outside them are linked).
    void saveState(const std::string& saveDir, const std::string& scratch, const std::string& copy,
                   const std::string& link) {
        LilvState* state = lilv_state_new_from_instance(plugin_, instance_, &map_, scratch.c_str(), copy.c_str(),
                                                        link.c_str(), saveDir.c_str(), &portValue, this,
                                                        LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features_);
        if (state == nullptr) throw std::runtime_error("no state");
        const int failed = lilv_state_save(world_.get(), &map_, &unmap_, state, nullptr, saveDir.c_str(), "state.ttl");
        lilv_state_free(state);
        if (failed != 0) throw std::runtime_error("lilv_state_save failed");
    }
    void restoreState(const std::string& stateFile) {
        LilvState* state = lilv_state_new_from_file(world_.get(), &map_, nullptr, stateFile.c_str());
        if (state == nullptr) throw std::runtime_error("cannot read " + stateFile);
        lilv_state_restore(state, instance_, &setPortValue, this, 0, features_);
        lilv_state_free(state);
    }
    // Loads a preset (its ports and state) by its URI.
    void loadPreset(const LilvNode* preset) {
        LilvState* state = lilv_state_new_from_world(world_.get(), &map_, preset);
        if (state == nullptr) throw std::runtime_error(std::string("cannot load preset ") + lilv_node_as_uri(preset));
        lilv_state_restore(state, instance_, &setPortValue, this, 0, features_);
        lilv_state_free(state);
    }

    std::vector<float> left;
    std::vector<float> right;
    std::vector<LogEntry> logged;
    // What the plug-in announced on its notify port: each voice's files in
    // turn, and the hits.
    std::vector<std::string> announced[2];
    std::vector<Hit> hits;
    // With keepNotifyEvents, every event's atom as the notify port gave it,
    // to hand on to a UI as a host does.
    bool keepNotifyEvents = false;
    std::vector<std::vector<std::uint8_t>> notifyEvents;
    // Each block's notify sequences: how many came, and how many were not
    // a well-formed sequence within the room given.
    long notifySequences = 0;
    long malformedNotifySequences = 0;
    long notifyOverruns = 0;  // blocks in which the plug-in wrote beyond the room given
    // Runs each run() call and the worker's answers, on another thread if
    // the test wants.
    std::function<void(const std::function<void()>&)> audioThread;
    bool workAfterEachBlock = true;

    static constexpr int kMaxBlock = 8192;
    static constexpr std::size_t kNotifyBytes = 32768;
    // Bytes of the notify buffer offered to the plug-in, atom header included.
    std::uint32_t notifyCapacity = kNotifyBytes;

private:
    static constexpr std::size_t kSequenceBytes = 16384;
    static constexpr std::size_t kWorkBytes = 65536;
    static constexpr std::size_t kHitRoom = 65536;  // hits kept without allocating

    struct Patch {
        int voice;
        std::string path;
        bool get;
    };
    struct Position {
        float speed;
        std::int64_t at;
    };

    void beginSequence(LV2_URID unit) {
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(sequence_.data());
        sequence->atom.type = mapUri(LV2_ATOM__Sequence);
        sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
        sequence->body.unit = unit;
        sequence->body.pad = 0;
    }

    void append(const LV2_Atom_Event& event) {
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(sequence_.data());
        if (lv2_atom_sequence_append_event(sequence, kSequenceBytes - sizeof(LV2_Atom), &event) == nullptr)
            throw std::runtime_error("sequence full");
    }

    void addEvent(const Event& event) {
        struct {
            LV2_Atom_Event event;
            std::uint8_t message[3];
        } midi{};
        midi.event.time = event.time;
        midi.event.body.type = mapUri(LV2_MIDI__MidiEvent);
        midi.event.body.size = event.size;
        std::memcpy(midi.message, event.bytes, event.size);
        append(midi.event);
    }

    // A patch message as hosts send it: an object event at frame 0.
    void addPatch(const Patch& patch) {
        std::vector<std::uint64_t> buffer(1024);
        lv2_atom_forge_set_buffer(&forge_, reinterpret_cast<std::uint8_t*>(buffer.data()),
                                  buffer.size() * sizeof(std::uint64_t));
        lv2_atom_forge_frame_time(&forge_, 0);
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_object(&forge_, &frame, 0, mapUri(patch.get ? LV2_PATCH__Get : LV2_PATCH__Set));
        if (patch.voice >= 0) {
            lv2_atom_forge_key(&forge_, mapUri(LV2_PATCH__property));
            lv2_atom_forge_urid(&forge_, mapUri(kSampleFileUris[patch.voice]));
        }
        if (!patch.get) {
            lv2_atom_forge_key(&forge_, mapUri(LV2_PATCH__value));
            lv2_atom_forge_path(&forge_, patch.path.c_str(), static_cast<std::uint32_t>(patch.path.size()));
        }
        lv2_atom_forge_pop(&forge_, &frame);
        append(*reinterpret_cast<const LV2_Atom_Event*>(buffer.data()));
    }

    void addPosition(const Position& position) {
        std::vector<std::uint64_t> buffer(64);
        lv2_atom_forge_set_buffer(&forge_, reinterpret_cast<std::uint8_t*>(buffer.data()),
                                  buffer.size() * sizeof(std::uint64_t));
        lv2_atom_forge_frame_time(&forge_, position.at);
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_object(&forge_, &frame, 0, mapUri(LV2_TIME__Position));
        lv2_atom_forge_key(&forge_, mapUri(LV2_TIME__speed));
        lv2_atom_forge_float(&forge_, position.speed);
        lv2_atom_forge_pop(&forge_, &frame);
        append(*reinterpret_cast<const LV2_Atom_Event*>(buffer.data()));
    }

    void readNotifications() {
        ++notifySequences;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(notify_.data());
        for (std::size_t i = notifyCapacity; i < kNotifyBytes; ++i)
            if (bytes[i] != 0xA5) {
                ++notifyOverruns;
                break;
            }
        const auto* notify = reinterpret_cast<const LV2_Atom_Sequence*>(notify_.data());
        if (notify->atom.type != mapUri(LV2_ATOM__Sequence) || notify->atom.size > notifyCapacity - sizeof(LV2_Atom) ||
            notify->atom.size < sizeof(LV2_Atom_Sequence_Body)) {
            ++malformedNotifySequences;
            return;
        }
        LV2_ATOM_SEQUENCE_FOREACH(notify, event) {
            if (keepNotifyEvents) {
                const auto* atom = reinterpret_cast<const std::uint8_t*>(&event->body);
                notifyEvents.emplace_back(atom, atom + sizeof(LV2_Atom) + event->body.size);
            }
            if (event->body.type != mapUri(LV2_ATOM__Object)) continue;
            const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
            if (object->body.otype == mapUri("urn:korravellin:lv2:drum-kit#Hit")) {
                readHit(played_ + static_cast<long>(event->time.frames), *object);
                continue;
            }
            if (object->body.otype != mapUri(LV2_PATCH__Set)) continue;
            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get(object, mapUri(LV2_PATCH__property), &property, mapUri(LV2_PATCH__value), &value, 0);
            if (property == nullptr || value == nullptr || value->type != mapUri(LV2_ATOM__Path)) continue;
            const LV2_URID key = reinterpret_cast<const LV2_Atom_URID*>(property)->body;
            for (int k = 0; k < 2; ++k)
                if (key == mapUri(kSampleFileUris[k]))
                    announced[k].emplace_back(static_cast<const char*>(LV2_ATOM_BODY_CONST(value)));
        }
    }

    void readHit(long frame, const LV2_Atom_Object& object) {
        const LV2_Atom* drum = nullptr;
        const LV2_Atom* velocity = nullptr;
        lv2_atom_object_get(&object, mapUri("urn:korravellin:lv2:drum-kit#drum"), &drum,
                            mapUri("urn:korravellin:lv2:drum-kit#velocity"), &velocity, 0);
        if (drum == nullptr || drum->type != mapUri(LV2_ATOM__Int) || velocity == nullptr ||
            velocity->type != mapUri(LV2_ATOM__Float))
            return;
        hits.push_back({frame, reinterpret_cast<const LV2_Atom_Int*>(drum)->body,
                        reinterpret_cast<const LV2_Atom_Float*>(velocity)->body});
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
    static const char* unmapCallback(LV2_URID_Unmap_Handle handle, LV2_URID urid) {
        auto* self = static_cast<Instance*>(handle);
        return urid >= 1 && urid <= self->uris_.size() ? self->uris_[urid - 1].c_str() : nullptr;
    }

    std::string unmapUri(LV2_URID urid) const {
        return urid >= 1 && urid <= uris_.size() ? uris_[urid - 1] : "";
    }
    static int logCallback(LV2_Log_Handle handle, LV2_URID type, const char* format, va_list args) {
        auto* self = static_cast<Instance*>(handle);
        char text[4096];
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

    // Called inside run(): copies into room reserved beforehand.
    static LV2_Worker_Status scheduleCallback(LV2_Worker_Schedule_Handle handle, std::uint32_t size,
                                              const void* data) {
        auto* self = static_cast<Instance*>(handle);
        if (self->scheduled_.size() + size > self->scheduled_.capacity() ||
            self->scheduledSizes_.size() == self->scheduledSizes_.capacity())
            return LV2_WORKER_ERR_NO_SPACE;
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        self->scheduled_.insert(self->scheduled_.end(), bytes, bytes + size);
        self->scheduledSizes_.push_back(size);
        return LV2_WORKER_SUCCESS;
    }
    static LV2_Worker_Status respondCallback(LV2_Worker_Respond_Handle handle, std::uint32_t size,
                                             const void* data) {
        auto* responses = static_cast<std::vector<std::vector<std::uint8_t>>*>(handle);
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        responses->emplace_back(bytes, bytes + size);
        return LV2_WORKER_SUCCESS;
    }

    static const void* portValue(const char* symbol, void* user, std::uint32_t* size, std::uint32_t* type) {
        auto* self = static_cast<Instance*>(user);
        const LilvPort* port =
            lilv_plugin_get_port_by_symbol(self->plugin_, self->world_.keep(lilv_new_string(self->world_.get(), symbol)));
        const std::uint32_t index = lilv_port_get_index(self->plugin_, port);
        if (!lilv_port_is_a(self->plugin_, port, self->world_.uri(LV2_CORE__ControlPort)) ||
            !lilv_port_is_a(self->plugin_, port, self->world_.uri(LV2_CORE__InputPort))) {
            *size = 0;
            *type = 0;
            return nullptr;
        }
        *size = sizeof(float);
        *type = self->mapUri(LV2_ATOM__Float);
        return &self->controls_[index];
    }
    static void setPortValue(const char* symbol, void* user, const void* value, std::uint32_t size,
                             std::uint32_t type) {
        auto* self = static_cast<Instance*>(user);
        if (size != sizeof(float) || type != self->mapUri(LV2_ATOM__Float)) return;
        std::memcpy(&self->control(symbol), value, sizeof(float));
    }

    World& world_;
    const LilvPlugin* plugin_;
    std::vector<std::string> uris_;
    LV2_URID_Map map_{this, &Instance::mapCallback};
    LV2_URID_Unmap unmap_{this, &Instance::unmapCallback};
    LV2_Feature mapFeature_{};
    LV2_Feature unmapFeature_{};
    LV2_Log_Log log_{this, &Instance::printfCallback, &Instance::logCallback};
    LV2_Feature logFeature_{};
    LV2_Worker_Schedule schedule_{this, &Instance::scheduleCallback};
    LV2_Feature scheduleFeature_{};
    const LV2_Feature* features_[5] = {};
    const LV2_Worker_Interface* worker_ = nullptr;
    std::vector<std::uint8_t> scheduled_;
    std::vector<std::uint32_t> scheduledSizes_;
    LV2_Atom_Forge forge_{};
    std::vector<Patch> patches_;
    std::vector<Position> positions_;
    LilvInstance* instance_ = nullptr;
    bool active_ = false;
    long played_ = 0;  // host frames since activation
    std::vector<float> controls_;
    std::vector<std::uint64_t> sequence_;  // 64-bit aligned, as atoms must be
    std::vector<std::uint64_t> notify_;
    std::vector<float> left_;
    std::vector<float> right_;
    std::vector<Event> blockEvents_;
};

}  // namespace lv2test
