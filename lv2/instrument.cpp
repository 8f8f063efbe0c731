#include "lv2/instrument.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/time/time.h>
#include <lv2/units/units.h>

#include "host/sndfile_decoder.hpp"
#include "knobs/knob_tables.hpp"
#include "lv2/kit_engine.hpp"

namespace korravellin_lv2 {

namespace {

// Notes that may wait to be played; more in one block than the queue holds
// are dropped (a MIDI cable carries about one per millisecond).
constexpr std::size_t kNoteCapacity = 1024;

// The worker's messages: a header, then for a file its path (no 0 byte).
enum WorkKind : std::uint32_t {
    kRefusedSequence = 1,  // MIDI stamped in beats: say so once
    kLoadSample = 2,       // decode the path for the voice
    kPathTooLong = 3,      // a patch:Set whose path the queue cannot carry
};
struct WorkHeader {
    std::uint32_t kind;
    std::uint32_t voice;
};

// MIDI's channel mode messages that silence an instrument, and its reset.
constexpr std::uint8_t kAllSoundOff = 120;
constexpr std::uint8_t kAllNotesOff = 123;
constexpr std::uint8_t kSystemReset = 0xFF;

LV2_Log_Logger makeLogger(LV2_URID_Map* map, LV2_Log_Log* log) {
    LV2_Log_Logger logger{};
    if (map != nullptr) lv2_log_logger_init(&logger, map, log);
    return logger;
}

LV2_URID_Map* requireMap(LV2_URID_Map* map) {
    if (map == nullptr) throw std::runtime_error("the host offers no URID map");
    return map;
}

const void* featureData(const LV2_Feature* const* features, const char* uri) {
    for (int i = 0; features != nullptr && features[i] != nullptr; ++i)
        if (std::strcmp(features[i]->URI, uri) == 0) return features[i]->data;
    return nullptr;
}

// The host's path mapping for a state being saved or restored (its
// state:mapPath and state:freePath), or none: paths then pass unchanged.
class PathMapping {
public:
    explicit PathMapping(const LV2_Feature* const* features)
        : map_(static_cast<const LV2_State_Map_Path*>(featureData(features, LV2_STATE__mapPath))),
          free_(static_cast<const LV2_State_Free_Path*>(featureData(features, LV2_STATE__freePath))) {}

    // What the state keeps of a file: the host's abstract path, so that a
    // session that travels with its files finds them where they went.
    std::string abstract(const std::string& path) const {
        return map_ != nullptr ? mapped(map_->abstract_path(map_->handle, path.c_str()), path) : path;
    }
    std::string absolute(const std::string& stored) const {
        return map_ != nullptr ? mapped(map_->absolute_path(map_->handle, stored.c_str()), stored) : stored;
    }

private:
    std::string mapped(char* result, const std::string& unmapped) const {
        if (result == nullptr) return unmapped;
        std::string path = result;
        if (free_ != nullptr) free_->free_path(free_->handle, result);
        else std::free(result);
        return path;
    }

    const LV2_State_Map_Path* map_;
    const LV2_State_Free_Path* free_;
};

}  // namespace

Instrument::Instrument(double hostRate, const std::string& bundlePath, const HostFeatures& features)
    : hostRate_(static_cast<std::uint32_t>(std::lround(hostRate))),
      bundlePath_(bundlePath),
      engine_(createEngine(bundlePath, &zellhost::sndfileServices())),
      hitUrids_(requireMap(features.map)),
      logger_(makeLogger(features.map, features.log)),
      schedule_(features.schedule),
      files_(&zellhost::sndfileServices(), logger_,
             {engine_->drumName(zell::kSample1), engine_->drumName(zell::kSample1 + 1)}) {
    if (!(hostRate >= kMinHostRate && hostRate <= kMaxHostRate))
        throw std::runtime_error("unsupported sample rate");
    LV2_URID_Map* map = features.map;
    const auto urid = [map](const char* uri) { return map->map(map->handle, uri); };
    uris_.midiEvent = urid(LV2_MIDI__MidiEvent);
    uris_.beatUnit = urid(LV2_UNITS__beat);
    uris_.atomFloat = urid(LV2_ATOM__Float);
    uris_.timePosition = urid(LV2_TIME__Position);
    uris_.timeSpeed = urid(LV2_TIME__speed);
    uris_.atomPath = urid(LV2_ATOM__Path);
    uris_.atomUrid = urid(LV2_ATOM__URID);
    uris_.patchSet = urid(LV2_PATCH__Set);
    uris_.patchGet = urid(LV2_PATCH__Get);
    uris_.patchProperty = urid(LV2_PATCH__property);
    uris_.patchValue = urid(LV2_PATCH__value);
    for (int k = 0; k < kSampleVoices; ++k) uris_.sampleFile[k] = urid(kSampleFileUris[k]);
    lv2_atom_forge_init(&forge_, map);

    knobPorts_ = knobPorts(*engine_);
    // An unconnected port reads its default.
    for (const KnobPort& port : knobPorts_) knobDefaults_.push_back(port.defaultValue());
    for (const float& value : knobDefaults_) knobIn_.push_back(&value);
    knobBits_.assign(knobPorts_.size(), 0);
    for (const KnobPort& port : knobPorts_)
        knobValue_.push_back(port.drum < 0 ? &globals_.values[port.knob]
                                           : &drums_.values[port.drum * zell::kKnobsPerDrum + port.knob]);
    // Knobs without a port (the FILE lists) stay at their defaults.
    for (int d = 0; d < engine_->drumCount(); ++d)
        for (int k = 0; k < engine_->drumKnobCount(d); ++k)
            drums_.values[d * zell::kKnobsPerDrum + k] = engine_->drumKnobs(d)[k].defaultValue;
    readKnobs(true);  // every port still unconnected: the defaults

    const std::array<std::string, kSampleVoices> defaults = defaultSampleFiles(*engine_);
    for (int k = 0; k < kSampleVoices; ++k) {
        files_.choose(k, defaults[k]);
        announced_[k].set(defaults[k]);
    }
    engine_->setDrumKnobValues(&drums_);
    files_.handOver(*engine_);

    notes_.resize(kNoteCapacity);
    hits_.resize(kNoteCapacity);
    if (hostRate_ == kEngineRate) {
        latency_ = kLookahead;
        for (auto& channel : queued_) channel.assign(kLookahead + kChunkFrames + 2 + 2 * kPieceFrames, 0.0f);
    } else {
        // A chunk's output needs the engine frames up to its end, less the
        // pieces still waiting (kLookahead) and half a frame that rounding a
        // note to its engine frame may take.
        const std::int64_t delay =
            korravellin_resample::Resampler::minimumDelay(static_cast<int>(hostRate_), kLookahead + 0.5);
        resampler_ = std::make_unique<korravellin_resample::Resampler>(static_cast<int>(hostRate_), delay);
        latency_ = static_cast<std::uint32_t>(delay);
    }
}

Instrument::~Instrument() = default;

void Instrument::connectPort(std::uint32_t port, void* data) {
    switch (port) {
        case kControlPort: controlIn_ = static_cast<const LV2_Atom_Sequence*>(data); break;
        case kLeftOutPort: out_[0] = static_cast<float*>(data); break;
        case kRightOutPort: out_[1] = static_cast<float*>(data); break;
        case kLatencyPort: latencyOut_ = static_cast<float*>(data); break;
        case kNotifyPort: notifyOut_ = static_cast<LV2_Atom_Sequence*>(data); break;
        case kChannelPort: channelIn_ = static_cast<const float*>(data); break;
        default:
            if (port - kFirstKnobPort < knobIn_.size())
                knobIn_[port - kFirstKnobPort] = data != nullptr ? static_cast<const float*>(data)
                                                                 : &knobDefaults_[port - kFirstKnobPort];
            break;
    }
}

void Instrument::activate() {
    {
        // Every state the last render left (voices, the noise source, the
        // LAMP's and CARPET's memories, phases that ran on in silence) goes
        // with the old engine, so that two renders of the same notes after
        // an activation give the same bits. The files stay.
        const std::lock_guard<std::mutex> lock(control_);
        try {
            auto fresh = createEngine(bundlePath_, &zellhost::sndfileServices());
            fresh->setDrumKnobValues(&drums_);
            fresh->startWithoutLoader();
            files_.handOver(*fresh);
            engine_ = std::move(fresh);
        } catch (const std::bad_alloc&) {
            // No memory for another engine: the old one starts again.
            engine_->startWithoutLoader();
        }
    }
    waiting_ = true;
    hostFrame_ = 0;
    engineFrame_ = 0;
    noteHead_ = 0;
    noteEnd_ = 0;
    panicCount_ = 0;
    refusalReported_ = false;
    if (resampler_ != nullptr) {
        resampler_->reset();
    } else {
        for (auto& channel : queued_) std::fill(channel.begin(), channel.begin() + kLookahead, 0.0f);
        queuedFrames_ = kLookahead;
    }
}

void Instrument::run(std::uint32_t frames) {
    if (latencyOut_ != nullptr) *latencyOut_ = static_cast<float>(latency_);
    beginNotifications();
    if (out_[0] == nullptr || out_[1] == nullptr) return;
    readKnobs();
    const bool inFrames = readMessages();
    // Until the kit starts, it is silent and nothing moves: see waiting_.
    std::uint32_t start = 0;
    if (waiting_) {
        start = std::min(transportStart_, inFrames ? firstNote(frames) : frames);
        for (float* out : out_) std::fill(out, out + start, 0.0f);
        if (start == frames) return;
        waiting_ = false;
    }
    if (inFrames) queueMidi(start, frames);
    std::uint32_t done = start;
    for (int p = 0; p < panicCount_; ++p) {
        play(done, panics_[p]);
        silenceAt(hostFrame_);
        done = panics_[p];
    }
    play(done, frames);
}

void Instrument::readKnobs(bool all) {
    // Most blocks change none of the knob ports: one pass finds out, and
    // only a changed port's value is turned into the engine's.
    const std::size_t count = knobPorts_.size();
    const float* const* in = knobIn_.data();
    std::uint32_t* last = knobBits_.data();
    std::uint32_t changed = all ? 1 : 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, in[i], sizeof bits);
        changed |= bits ^ last[i];
    }
    for (std::size_t i = 0; i < count && changed != 0; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, in[i], sizeof bits);
        if (bits == last[i] && !all) continue;
        last[i] = bits;
        *knobValue_[i] = knobPorts_[i].engineValue(*in[i]);
    }
    const float channel = channelIn_ != nullptr ? *channelIn_ : 0.0f;
    // NaN and anything outside 0 to 16 count as omni.
    channel_ = channel >= 0.5f && channel < kMaxChannel + 0.5f ? static_cast<int>(std::lround(channel)) : 0;
}

bool Instrument::accepts(std::uint8_t status) const {
    return channel_ == 0 || (status & 0x0F) == channel_ - 1;
}

bool Instrument::stampedInFrames(const LV2_Atom_Sequence& sequence) const {
    // Stamps in run() are audio frames unless the sequence says beats.
    // Beats would need the host's tempo and position, which this instrument
    // is not given: such a sequence's notes are not played. Any other unit
    // counts as frames: Ardour 7 never writes the field, so it holds
    // whatever its buffer held, and refusing that played nothing there.
    return sequence.body.unit != uris_.beatUnit;
}

void Instrument::scheduleWork(std::uint32_t kind, int voice, const char* bytes, std::uint32_t size) {
    if (schedule_ == nullptr) return;
    // On the stack: the host copies the message before schedule_work returns.
    struct {
        WorkHeader header;
        char bytes[kMaxPathBytes];
    } message{{kind, static_cast<std::uint32_t>(voice)}, {}};
    size = std::min<std::uint32_t>(size, kMaxPathBytes);
    if (size > 0) std::memcpy(message.bytes, bytes, size);
    schedule_->schedule_work(schedule_->handle, sizeof(WorkHeader) + size, &message);
}

void Instrument::reportRefusedSequence() {
    if (refusalReported_) return;
    refusalReported_ = true;
    // Only a trace may be logged on the audio thread; a warning goes
    // through the worker.
    if (schedule_ != nullptr) scheduleWork(kRefusedSequence, 0, nullptr, 0);
    else if (logger_.log != nullptr)
        lv2_log_trace(&logger_, "KORRAVELLIN: MIDI stamped in beats is not played\n");
}

void Instrument::handlePatch(const LV2_Atom_Object& message) {
    const LV2_Atom* property = nullptr;
    const LV2_Atom* value = nullptr;
    lv2_atom_object_get(&message, uris_.patchProperty, &property, uris_.patchValue, &value, 0);
    int voice = -1;
    if (property != nullptr && property->type == uris_.atomUrid) {
        const LV2_URID key = reinterpret_cast<const LV2_Atom_URID*>(property)->body;
        for (int k = 0; k < kSampleVoices; ++k)
            if (key == uris_.sampleFile[k]) voice = k;
        if (voice < 0) return;  // someone else's property
    }
    if (message.body.otype == uris_.patchGet) {
        // No property: the whole description, which is both files.
        for (int k = 0; k < kSampleVoices; ++k)
            if (voice < 0 || voice == k) announced_[k].announce = true;
        return;
    }
    if (message.body.otype != uris_.patchSet || voice < 0 || value == nullptr || value->type != uris_.atomPath)
        return;
    // The atom's bytes end in a 0 that is not part of the path.
    const char* path = reinterpret_cast<const char*>(value + 1);
    const std::uint32_t size = static_cast<std::uint32_t>(strnlen(path, value->size));
    if (size > kMaxPathBytes) scheduleWork(kPathTooLong, voice, nullptr, 0);
    else scheduleWork(kLoadSample, voice, path, size);
}

void Instrument::beginNotifications() {
    if (notifyOut_ == nullptr) return;
    // The host gives the buffer's capacity as its atom's size.
    const std::uint32_t capacity = notifyOut_->atom.size;
    lv2_atom_forge_set_buffer(&forge_, reinterpret_cast<std::uint8_t*>(notifyOut_), capacity);
    // Every run writes a sequence, empty or not, so the port never repeats
    // an earlier run's messages.
    if (lv2_atom_forge_sequence_head(&forge_, &notifyFrame_, 0) == 0) {
        // Not even room for an empty sequence: write nothing more.
        lv2_atom_forge_set_buffer(&forge_, nullptr, 0);
        return;
    }
    // The sequence stays open until the block ends: the forge adds events
    // behind its header and keeps the header's size up to date, through
    // notifyFrame_.
}

void Instrument::announcePaths() {
    for (int k = 0; k < kSampleVoices; ++k) {
        if (restored_[k].take()) announced_[k] = restored_[k].reading();
        AnnouncedPath& path = announced_[k];
        if (!path.announce) continue;
        path.announce = false;
        if (notifyOut_ == nullptr || forge_.buf == nullptr) continue;
        LV2_Atom_Forge_Frame frame;
        if (lv2_atom_forge_frame_time(&forge_, 0) == 0 ||
            lv2_atom_forge_object(&forge_, &frame, 0, uris_.patchSet) == 0)
            continue;
        lv2_atom_forge_key(&forge_, uris_.patchProperty);
        lv2_atom_forge_urid(&forge_, uris_.sampleFile[k]);
        lv2_atom_forge_key(&forge_, uris_.patchValue);
        lv2_atom_forge_path(&forge_, path.bytes, path.size);
        lv2_atom_forge_pop(&forge_, &frame);
    }
}

void Instrument::reportHits() {
    if (notifyOut_ != nullptr && forge_.buf != nullptr)
        for (std::size_t i = 0; i < hitCount_; ++i)
            if (!writeHit(forge_, hitUrids_, hits_[i].offset, {hits_[i].drum, hits_[i].velocity})) break;
    hitCount_ = 0;
}

void Instrument::insertHit(const BlockHit& hit) {
    if (hitCount_ == hits_.size()) return;
    // A sequence's events run forward in time, whatever order the notes came
    // in; equal times keep their order.
    const auto end = hits_.begin() + static_cast<std::ptrdiff_t>(hitCount_);
    const auto at = std::upper_bound(hits_.begin(), end, hit.offset,
                                     [](std::int64_t offset, const BlockHit& queued) { return offset < queued.offset; });
    std::move_backward(at, end, end + 1);
    *at = hit;
    ++hitCount_;
}

bool Instrument::readMessages() {
    transportStart_ = std::numeric_limits<std::uint32_t>::max();
    if (controlIn_ != nullptr) {
        // Patch messages first: their answers lead the notifications, at frame 0.
        LV2_ATOM_SEQUENCE_FOREACH(controlIn_, event) {
            if (!lv2_atom_forge_is_object_type(&forge_, event->body.type)) continue;
            const auto& object = *reinterpret_cast<const LV2_Atom_Object*>(&event->body);
            if (object.body.otype == uris_.timePosition) readPosition(object, event->time.frames);
            else handlePatch(object);
        }
    }
    announcePaths();
    if (controlIn_ == nullptr) return false;
    if (!stampedInFrames(*controlIn_)) {
        reportRefusedSequence();
        return false;
    }
    return true;
}

void Instrument::readPosition(const LV2_Atom_Object& position, std::int64_t stamp) {
    const LV2_Atom* speed = nullptr;
    lv2_atom_object_get(&position, uris_.timeSpeed, &speed, 0);
    if (speed == nullptr || speed->type != uris_.atomFloat) return;
    // The transport rolls from here: the song, and the kit, start.
    if (reinterpret_cast<const LV2_Atom_Float*>(speed)->body != 0.0f)
        transportStart_ = std::min(transportStart_, static_cast<std::uint32_t>(std::max<std::int64_t>(stamp, 0)));
}

std::int64_t Instrument::blockOffset(const LV2_Atom_Event& event, std::uint32_t frames) {
    // A stamp outside the block, however far, plays on the block's nearest
    // frame: it moves its own event only, and no arithmetic sees it.
    return std::clamp<std::int64_t>(event.time.frames, 0, frames > 0 ? std::int64_t{frames} - 1 : 0);
}

bool Instrument::isNoteOn(const LV2_Atom_Event& event) const {
    if (event.body.type != uris_.midiEvent || event.body.size < 3) return false;
    const auto* message = reinterpret_cast<const std::uint8_t*>(&event + 1);
    // Note-offs (and note-ons at velocity 0) end nothing: the drums are one-shots.
    return (message[0] & 0xF0) == LV2_MIDI_MSG_NOTE_ON && message[2] != 0 && accepts(message[0]);
}

std::uint32_t Instrument::firstNote(std::uint32_t frames) const {
    std::int64_t first = frames;
    LV2_ATOM_SEQUENCE_FOREACH(controlIn_, event)
        if (isNoteOn(*event)) first = std::min(first, blockOffset(*event, frames));
    return static_cast<std::uint32_t>(first);
}

void Instrument::queueMidi(std::uint32_t start, std::uint32_t frames) {
    panicCount_ = 0;
    if (noteHead_ == noteEnd_) noteHead_ = noteEnd_ = 0;
    LV2_ATOM_SEQUENCE_FOREACH(controlIn_, event) {
        if (event->body.type != uris_.midiEvent || event->body.size < 1) continue;
        const auto* message = reinterpret_cast<const std::uint8_t*>(event + 1);
        // Before the kit started in this block there was nothing to play
        // or to silence: such an event counts from the start.
        const std::int64_t offset = std::max<std::int64_t>(blockOffset(*event, frames), start);
        if (isNoteOn(*event)) {
            const Note note{engineFrameOf(hostFrame_ + offset - start), engine_->drumForNote(message[1] & 0x7F),
                            static_cast<float>(message[2]) / 127.0f};
            insertNote(note);
            insertHit({offset, note.drum, note.velocity});
        } else if (message[0] == kSystemReset ||
                   (event->body.size >= 3 && accepts(message[0]) && (message[0] & 0xF0) == LV2_MIDI_MSG_CONTROLLER &&
                    (message[1] == kAllSoundOff || message[1] == kAllNotesOff))) {
            addPanic(static_cast<std::uint32_t>(offset));
        }
    }
    reportHits();
}

void Instrument::addPanic(std::uint32_t offset) {
    if (panicCount_ == kMaxPanics) {
        panics_[kMaxPanics - 1] = std::max(panics_[kMaxPanics - 1], offset);
        return;
    }
    // In time order; the same frame twice is one panic.
    std::uint32_t* end = panics_ + panicCount_;
    std::uint32_t* at = std::lower_bound(panics_, end, offset);
    if (at != end && *at == offset) return;
    std::move_backward(at, end, end + 1);
    *at = offset;
    ++panicCount_;
}

void Instrument::insertNote(const Note& note) {
    if (noteEnd_ == notes_.size()) {
        if (noteHead_ == 0) return;  // full
        std::copy(notes_.begin() + static_cast<std::ptrdiff_t>(noteHead_),
                  notes_.begin() + static_cast<std::ptrdiff_t>(noteEnd_), notes_.begin());
        noteEnd_ -= noteHead_;
        noteHead_ = 0;
    }
    // After every note at the same or an earlier time: hosts send events in
    // time order, so this is nearly always the end.
    const auto first = notes_.begin() + static_cast<std::ptrdiff_t>(noteHead_);
    const auto end = notes_.begin() + static_cast<std::ptrdiff_t>(noteEnd_);
    const auto at = std::upper_bound(first, end, note.frame,
                                     [](std::int64_t frame, const Note& queued) { return frame < queued.frame; });
    std::move_backward(at, end, end + 1);
    *at = note;
    ++noteEnd_;
}

std::int64_t Instrument::engineFrameOf(std::int64_t hostFrame) const {
    // The nearest engine frame, halves rounded up, in integers.
    return (2 * hostFrame * kEngineRate + hostRate_) / (2 * std::int64_t{hostRate_});
}

void Instrument::play(std::uint32_t from, std::uint32_t to) {
    for (std::uint32_t done = from; done < to;) {
        const std::uint32_t chunk = std::min<std::uint32_t>(kChunkFrames, to - done);
        // A note not yet reached lies at or after the chunk's end, so every
        // piece that ends there is final.
        renderUntil(engineFrameOf(hostFrame_ + chunk));
        emit(out_[0] + done, out_[1] + done, chunk);
        hostFrame_ += chunk;
        done += chunk;
    }
}

void Instrument::silenceAt(std::int64_t hostFrame) {
    // Every note up to the panic's frame has been played into the engine;
    // they all stop, and what the queue and the resampler still hold of
    // them never comes out.
    renderUntil(engineFrameOf(hostFrame));
    engine_->silence();
    silenceOutput();
}

void Instrument::renderUntil(std::int64_t horizon) {
    for (;;) {
        for (; noteHead_ < noteEnd_ && notes_[noteHead_].frame <= engineFrame_; ++noteHead_)
            engine_->trigger(notes_[noteHead_].drum, notes_[noteHead_].velocity);
        std::int64_t end = engineFrame_ + kPieceFrames;
        if (noteHead_ < noteEnd_) end = std::min(end, notes_[noteHead_].frame);
        if (end > horizon) return;
        const int frames = static_cast<int>(end - engineFrame_);
        if (resampler_ != nullptr) {
            const auto input = resampler_->inputSpace(static_cast<std::size_t>(frames));
            engine_->process(&globals_, input[0], input[1], frames);
            resampler_->commit(static_cast<std::size_t>(frames));
        } else {
            engine_->process(&globals_, queued_[0].data() + queuedFrames_,
                             queued_[1].data() + queuedFrames_, frames);
            queuedFrames_ += static_cast<std::size_t>(frames);
        }
        engineFrame_ = end;
    }
}

void Instrument::emit(float* left, float* right, std::uint32_t frames) {
    float* out[2] = {left, right};
    std::size_t written = 0;
    if (resampler_ != nullptr) {
        written = resampler_->pull(left, right, frames);
    } else {
        written = std::min<std::size_t>(frames, queuedFrames_);
        for (int c = 0; c < 2; ++c) {
            std::copy_n(queued_[c].data(), written, out[c]);
            std::copy(queued_[c].begin() + static_cast<std::ptrdiff_t>(written),
                      queued_[c].begin() + static_cast<std::ptrdiff_t>(queuedFrames_), queued_[c].begin());
        }
        queuedFrames_ -= written;
    }
    // Never reached with the latency above; silence rather than stale data.
    for (int c = 0; c < 2; ++c) std::fill(out[c] + written, out[c] + frames, 0.0f);
}

void Instrument::silenceOutput() {
    // What is queued keeps its length, so notes after the panic keep the
    // latency.
    if (resampler_ != nullptr) resampler_->silence();
    else
        for (auto& channel : queued_) std::fill_n(channel.begin(), queuedFrames_, 0.0f);
}

void Instrument::work(LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle,
                      std::uint32_t size, const void* data) {
    WorkHeader header{};
    if (size < sizeof header) return;
    std::memcpy(&header, data, sizeof header);
    const char* bytes = static_cast<const char*>(data) + sizeof header;
    const std::size_t length = size - sizeof header;
    const int voice = header.voice < kSampleVoices ? static_cast<int>(header.voice) : 0;
    switch (header.kind) {
        case kRefusedSequence:
            lv2_log_warning(&logger_,
                            "KORRAVELLIN: MIDI events stamped in beats are not played; the host must "
                            "stamp them in frames\n");
            break;
        case kPathTooLong:
            lv2_log_warning(&logger_, "KORRAVELLIN: a sample path longer than %zu bytes is not loaded\n",
                            kMaxPathBytes);
            break;
        case kLoadSample: {
            const std::lock_guard<std::mutex> lock(control_);
            files_.choose(voice, std::string(bytes, length));
            files_.handOver(*engine_);
            // Back to run()'s thread, to be announced: what plays now.
            respond(handle, size, data);
            break;
        }
        default:
            break;
    }
}

void Instrument::workResponse(std::uint32_t size, const void* data) {
    WorkHeader header{};
    if (size < sizeof header) return;
    std::memcpy(&header, data, sizeof header);
    const std::size_t length = size - sizeof header;
    if (header.kind != kLoadSample || header.voice >= kSampleVoices || length > kMaxPathBytes) return;
    announced_[header.voice].set({static_cast<const char*>(data) + sizeof header, length});
    announced_[header.voice].announce = true;
}

LV2_State_Status Instrument::save(LV2_State_Store_Function store, LV2_State_Handle handle,
                                  const LV2_Feature* const* features) {
    const PathMapping mapping(features);
    const std::lock_guard<std::mutex> lock(control_);
    for (int k = 0; k < kSampleVoices; ++k) {
        // An empty path (no file) is kept as it is.
        const std::string& path = files_.path(k);
        const std::string stored = path.empty() ? path : mapping.abstract(path);
        store(handle, uris_.sampleFile[k], stored.c_str(), stored.size() + 1, uris_.atomPath,
              LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    }
    return LV2_STATE_SUCCESS;
}

LV2_State_Status Instrument::restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                                     const LV2_Feature* const* features) {
    const PathMapping mapping(features);
    const std::lock_guard<std::mutex> lock(control_);
    for (int k = 0; k < kSampleVoices; ++k) {
        std::size_t size = 0;
        std::uint32_t type = 0;
        std::uint32_t flags = 0;
        const auto* value = static_cast<const char*>(retrieve(handle, uris_.sampleFile[k], &size, &type, &flags));
        // A state that does not name a voice's file (a preset of knobs
        // alone) leaves the voice as it is.
        if (value == nullptr || type != uris_.atomPath) continue;
        const std::string stored(value, strnlen(value, size));
        const std::string path = stored.empty() ? stored : mapping.absolute(stored);
        // Decoded now: the first hit after the restore plays the file.
        files_.choose(k, path);
        AnnouncedPath& restored = restored_[k].writing();
        restored.set(path);
        restored.announce = true;
        restored_[k].publish();
    }
    files_.handOver(*engine_);
    return LV2_STATE_SUCCESS;
}

}  // namespace korravellin_lv2
