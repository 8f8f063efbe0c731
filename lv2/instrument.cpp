#include "lv2/instrument.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/units/units.h>

#include "host/sndfile_decoder.hpp"
#include "lv2/kit_engine.hpp"

namespace korravellin_lv2 {

namespace {

// Notes that may wait to be played; more in one block than the queue holds
// are dropped (a MIDI cable carries about one per millisecond).
constexpr std::size_t kNoteCapacity = 1024;

// The one message the worker is sent.
constexpr std::uint32_t kRefusedSequence = 1;

LV2_URID_Map* requireMap(LV2_URID_Map* map) {
    if (map == nullptr) throw std::runtime_error("the host offers no URID map");
    return map;
}

}  // namespace

Instrument::Instrument(double hostRate, const std::string& bundlePath, const HostFeatures& features)
    : hostRate_(static_cast<std::uint32_t>(std::lround(hostRate))),
      hitUrids_(requireMap(features.map)),
      schedule_(features.schedule) {
    if (!(hostRate >= kMinHostRate && hostRate <= kMaxHostRate))
        throw std::runtime_error("unsupported sample rate");
    LV2_URID_Map* map = features.map;
    midiEvent_ = map->map(map->handle, LV2_MIDI__MidiEvent);
    frameUnit_ = map->map(map->handle, LV2_UNITS__frame);
    lv2_log_logger_init(&logger_, map, features.log);
    lv2_atom_forge_init(&forge_, map);

    engine_ = createEngine(bundleSampleDir(bundlePath), userSampleDir(), &zellhost::sndfileServices());
    knobPorts_ = knobPorts(*engine_);
    // An unconnected port reads its default.
    for (const KnobPort& port : knobPorts_) knobDefaults_.push_back(port.defaultValue());
    for (const float& value : knobDefaults_) knobIn_.push_back(&value);
    knobBits_.assign(knobPorts_.size(), 0);
    for (const KnobPort& port : knobPorts_)
        knobValue_.push_back(port.drum < 0 ? &globals_.values[port.knob]
                                           : &drums_.values[port.drum * zell::kKnobsPerDrum + port.knob]);
    readKnobs(true);  // every port still unconnected: the defaults
    engine_->setDrumKnobValues(&drums_);

    notes_.resize(kNoteCapacity);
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
        case kMidiInPort: midiIn_ = static_cast<const LV2_Atom_Sequence*>(data); break;
        case kLeftOutPort: out_[0] = static_cast<float*>(data); break;
        case kRightOutPort: out_[1] = static_cast<float*>(data); break;
        case kLatencyPort: latencyOut_ = static_cast<float*>(data); break;
        case kNotifyPort: notify_ = static_cast<LV2_Atom_Sequence*>(data); break;
        default:
            if (port - kFirstKnobPort < knobIn_.size())
                knobIn_[port - kFirstKnobPort] = data != nullptr ? static_cast<const float*>(data)
                                                                 : &knobDefaults_[port - kFirstKnobPort];
            break;
    }
}

void Instrument::activate() {
    engine_->start();
    hostFrame_ = 0;
    engineFrame_ = 0;
    noteHead_ = 0;
    noteEnd_ = 0;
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
    notifying_ = beginNotify();
    if (out_[0] == nullptr || out_[1] == nullptr) return endNotify();
    readKnobs();
    queueNotes(frames);
    for (std::uint32_t done = 0; done < frames;) {
        const std::uint32_t chunk = std::min<std::uint32_t>(kChunkFrames, frames - done);
        // A note not yet read lies at or after the chunk's end, so every
        // piece that ends there is final.
        renderUntil(engineFrameOf(hostFrame_ + chunk));
        emit(out_[0] + done, out_[1] + done, chunk);
        hostFrame_ += chunk;
        done += chunk;
    }
    endNotify();
}

void Instrument::readKnobs(bool all) {
    // Most blocks change none of the 77 ports: one pass finds out, and only
    // a changed port's value is turned into the engine's.
    const std::size_t count = knobPorts_.size();
    const float* const* in = knobIn_.data();
    std::uint32_t* last = knobBits_.data();
    std::uint32_t changed = all ? 1 : 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, in[i], sizeof bits);
        changed |= bits ^ last[i];
    }
    if (changed == 0) return;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, in[i], sizeof bits);
        if (bits == last[i] && !all) continue;
        last[i] = bits;
        *knobValue_[i] = knobPorts_[i].engineValue(*in[i]);
    }
}

bool Instrument::stampedInFrames(const LV2_Atom_Sequence& sequence) const {
    // Stamps in run() are audio frames unless the sequence names another
    // unit. Beats would need the host's tempo and position, which this
    // instrument is not given: such a sequence is not played.
    return sequence.body.unit == 0 || sequence.body.unit == frameUnit_;
}

void Instrument::reportRefusedSequence() {
    if (refusalReported_) return;
    refusalReported_ = true;
    // Only a trace may be logged on the audio thread; a warning goes
    // through the worker.
    if (schedule_ != nullptr)
        schedule_->schedule_work(schedule_->handle, sizeof kRefusedSequence, &kRefusedSequence);
    else if (logger_.log != nullptr)
        lv2_log_trace(&logger_, "KORRAVELLIN: MIDI stamped in beats or an unknown unit is not played\n");
}

void Instrument::work(std::uint32_t size, const void* data) {
    std::uint32_t message = 0;
    if (size != sizeof message) return;
    std::memcpy(&message, data, sizeof message);
    if (message == kRefusedSequence)
        lv2_log_warning(&logger_,
                        "KORRAVELLIN: MIDI events stamped in beats (or in any unit but audio frames) "
                        "are not played; the host must stamp them in frames\n");
}

bool Instrument::beginNotify() {
    if (notify_ == nullptr) return false;
    // The host gives the buffer's capacity in the atom's size, anew for
    // each run; every run writes a sequence, empty or not, so the port never
    // repeats an earlier run's hits.
    lv2_atom_forge_set_buffer(&forge_, reinterpret_cast<std::uint8_t*>(notify_), notify_->atom.size);
    return lv2_atom_forge_sequence_head(&forge_, &notifyFrame_, 0) != 0;
}

void Instrument::endNotify() {
    if (notifying_) lv2_atom_forge_pop(&forge_, &notifyFrame_);
    notifying_ = false;
}

void Instrument::queueNotes(std::uint32_t frames) {
    if (midiIn_ == nullptr) return;
    if (!stampedInFrames(*midiIn_)) {
        reportRefusedSequence();
        return;
    }
    // A stamp outside the block, however far, plays on the block's nearest
    // frame: it moves its own note only, and no arithmetic sees it.
    const std::int64_t lastFrame = frames > 0 ? std::int64_t{frames} - 1 : 0;
    if (noteHead_ == noteEnd_) noteHead_ = noteEnd_ = 0;
    LV2_ATOM_SEQUENCE_FOREACH(midiIn_, event) {
        if (event->body.type != midiEvent_ || event->body.size < 3) continue;
        const auto* message = reinterpret_cast<const std::uint8_t*>(event + 1);
        // Note-offs (and note-ons at velocity 0) end nothing: the drums are one-shots.
        if ((message[0] & 0xF0) != LV2_MIDI_MSG_NOTE_ON || message[2] == 0) continue;
        const std::int64_t offset = std::clamp<std::int64_t>(event->time.frames, 0, lastFrame);
        const Note note{engineFrameOf(hostFrame_ + offset), engine_->drumForNote(message[1] & 0x7F),
                        static_cast<float>(message[2]) / 127.0f};
        insertNote(note);
        if (notifying_) writeHit(forge_, hitUrids_, offset, {note.drum, note.velocity});
    }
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

}  // namespace korravellin_lv2
