// A small LV2 host written with lilv: finds the instrument through LV2_PATH,
// instantiates it, sets its control ports and plays MIDI notes into it block
// by block, collecting the stereo output.
#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/urid/urid.h>

#include <cstdint>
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

class Instance {
public:
    Instance(World& world, double rate) : world_(world), plugin_(world.plugin()) {
        mapFeature_ = {LV2_URID__map, &map_};
        features_[0] = &mapFeature_;
        features_[1] = nullptr;
        instance_ = lilv_plugin_instantiate(plugin_, rate, features_);
        if (instance_ == nullptr) throw std::runtime_error("instantiation failed");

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
        lilv_instance_connect_port(instance_, 0, sequence_.data());
        lilv_instance_connect_port(instance_, 1, left_.data());
        lilv_instance_connect_port(instance_, 2, right_.data());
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
            beginSequence();
            for (; next < notes.size() && notes[next].frame < start + frames; ++next)
                addNote(notes[next].frame - start, notes[next].note, notes[next].velocity);
            lilv_instance_run(instance_, static_cast<std::uint32_t>(frames));
            left.insert(left.end(), left_.begin(), left_.begin() + frames);
            right.insert(right.end(), right_.begin(), right_.begin() + frames);
            start += frames;
        }
    }

    std::vector<float> left;
    std::vector<float> right;

    static constexpr int kMaxBlock = 512;

private:
    static constexpr std::size_t kSequenceBytes = 8192;

    void beginSequence() {
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(sequence_.data());
        sequence->atom.type = mapUri(LV2_ATOM__Sequence);
        sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
        sequence->body.unit = 0;
        sequence->body.pad = 0;
    }

    void addNote(long frame, int note, int velocity) {
        struct {
            LV2_Atom_Event event;
            std::uint8_t message[3];
        } midi{};
        midi.event.time.frames = frame;
        midi.event.body.type = mapUri(LV2_MIDI__MidiEvent);
        midi.event.body.size = 3;
        midi.message[0] = 0x99;  // note-on, channel 10
        midi.message[1] = static_cast<std::uint8_t>(note);
        midi.message[2] = static_cast<std::uint8_t>(velocity);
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

    World& world_;
    const LilvPlugin* plugin_;
    std::vector<std::string> uris_;
    LV2_URID_Map map_{this, &Instance::mapCallback};
    LV2_Feature mapFeature_{};
    const LV2_Feature* features_[2] = {};
    LilvInstance* instance_ = nullptr;
    std::vector<float> controls_;
    std::vector<std::uint64_t> sequence_;  // 64-bit aligned, as atoms must be
    std::vector<float> left_;
    std::vector<float> right_;
};

}  // namespace lv2test
