#include "dsp/kit.hpp"

#include <bit>
#include <cstdint>
#include <utility>

#include "dsp/clamp.hpp"
#include "dsp/drums/amber_kick.hpp"
#include "dsp/drums/amber_snare.hpp"
#include "dsp/drums/clap.hpp"
#include "dsp/drums/cymbal.hpp"
#include "dsp/drums/hats.hpp"
#include "dsp/drums/metal.hpp"
#include "dsp/drums/myrrh_kick.hpp"
#include "dsp/drums/myrrh_snare.hpp"
#include "dsp/drums/sample_voice.hpp"
#include "dsp/drums/tamb.hpp"
#include "dsp/mix.hpp"

namespace zell {

namespace {

constexpr float kSoftestHit = 0.05f;
constexpr float kHardestHit = 1.0f;
constexpr float kRubLamp = 0.5f;  // RUB above this: into the LAMP

// The feed each drum listens to, in drum order.
constexpr NoiseFeed kFeeds[kKitDrums] = {
    MyrrhKick::kFeed, AmberKick::kFeed, MyrrhSnare::kFeed,  AmberSnare::kFeed,
    Clap::kFeed,      Tamb::kFeed,      ClosedHat::kFeed,   OpenHat::kFeed,
    Metal::kFeed,     Cymbal::kFeed,    SampleVoice::kFeed, SampleVoice::kFeed,
};

// The drums that listen to a feed, one bit each.
constexpr std::uint32_t listeners(NoiseFeed feed) {
    std::uint32_t drums = 0;
    for (int d = 0; d < kKitDrums; ++d)
        if (kFeeds[d] == feed) drums |= 1u << d;
    return drums;
}
constexpr std::uint32_t kDrumFeedListeners = listeners(NoiseFeed::Drum);
constexpr std::uint32_t kMetalFeedListeners = listeners(NoiseFeed::Metal);

// One block of a drum model (its knobs, m, its noise feed if it has one,
// out), then its settling. Answers whether the block is to be mixed: the
// voice is alive and still made of numbers.
template <class Model, class... Block>
bool play(Voice& v, Block... block) {
    const bool alive = Model::render(v, block...);
    // A voice whose state stopped being numbers, by a fault nobody foresaw,
    // starts afresh and its block is dropped: the fault costs this one
    // block and never reaches the buses.
    if (!Model::settle(v)) return false;
    if (!alive) v.active = 0;
    return alive;
}

}  // namespace

void Kit::start() {
    for (Voice& voice : voices_) voice = Voice{};
    sounding_ = 0;
    noise_.seed();
}

void Kit::silence() {
    for (Voice& voice : voices_) voice.restartKeepingSample();
    sounding_ = 0;
}

void Kit::trigger(int drum, float velocity, SamplePtr sample) {
    Voice& v = voices_[drum];
    v.time = 0.0f;
    v.active = 1;
    sounding_ |= 1u << drum;
    // A NaN velocity counts as the softest hit rather than poisoning the mix.
    v.velocity = velocity > kHardestHit    ? kHardestHit
                 : velocity >= kSoftestHit ? velocity
                                           : kSoftestHit;
    switch (drum) {
        case kMyrrhKick: MyrrhKick::restart(v); break;
        case kAmberKick: AmberKick::restart(v); break;
        case kMyrrhSnare: MyrrhSnare::restart(v); break;
        case kAmberSnare: AmberSnare::restart(v); break;
        case kClap: Clap::restart(v); break;
        case kTamb: Tamb::restart(v); break;
        case kClosedHat: ClosedHat::restart(v, voices_[kOpenHat]); break;
        case kOpenHat: OpenHat::restart(v); break;
        case kMetal: Metal::restart(v); break;
        case kCymbal: Cymbal::restart(v); break;
        default: SampleVoice::restart(v, std::move(sample)); break;
    }
}

void Kit::render(const KitKnobs& knobs, int m, Buses& buses, FileRequests& requests) {
    // No drum's rendering changes another's: the drums that sound at the
    // block's start are the ones that render.
    std::uint32_t sounding = sounding_;

    float drumNoise[kBlockFrames];
    float metalNoise[kBlockFrames];
    // A feed no sounding drum listens to is not computed; the noise moves on.
    noise_.render(knobs.brass, knobs.sand, m,
                  (sounding & kDrumFeedListeners) != 0 ? drumNoise : nullptr,
                  (sounding & kMetalFeedListeners) != 0 ? metalNoise : nullptr);

    buses.clear();
    for (; sounding != 0; sounding &= sounding - 1) {
        const int d = std::countr_zero(sounding);
        Voice& v = voices_[d];
        // What the model and the mixing read: NaN counts as 0 and anything
        // else is limited to [0, 1], so a bad value from the host cannot
        // reach a filter memory. Values in range pass bit for bit.
        float values[kKnobValuesPerDrum];
        static_assert(kKnobValuesPerDrum % 4 == 0);
        clamp01Each(knobs.drums + d * kKnobValuesPerDrum, values, kKnobValuesPerDrum);
        float out[kBlockFrames];
        bool mixed;
        switch (d) {
            case kMyrrhKick: mixed = play<MyrrhKick>(v, values, m, drumNoise, out); break;
            case kAmberKick: mixed = play<AmberKick>(v, values, m, drumNoise, out); break;
            case kMyrrhSnare: mixed = play<MyrrhSnare>(v, values, m, drumNoise, out); break;
            case kAmberSnare: mixed = play<AmberSnare>(v, values, m, drumNoise, out); break;
            case kClap: mixed = play<Clap>(v, values, m, drumNoise, out); break;
            case kTamb: mixed = play<Tamb>(v, values, m, drumNoise, out); break;
            case kClosedHat: mixed = play<ClosedHat>(v, values, m, drumNoise, out); break;
            case kOpenHat: mixed = play<OpenHat>(v, values, m, drumNoise, out); break;
            case kMetal: mixed = play<Metal>(v, values, m, metalNoise, out); break;
            case kCymbal: mixed = play<Cymbal>(v, values, m, metalNoise, out); break;
            default: {
                // Whatever becomes of the block, the voice sounded in it.
                const int k = d - kSample1;
                requests.asked |= 1u << k;
                requests.file[k] = SampleVoice::Knobs::of(values).file;
                mixed = play<SampleVoice>(v, values, m, out);
                break;
            }
        }
        if (!mixed) {
            // Ended, or started afresh after a fault: silent until its next trigger.
            sounding_ &= ~(1u << d);
            continue;
        }
        const CommonKnobs common = CommonKnobs::of(d, values);
        const float curve =
            d == kMyrrhKick ? MyrrhKick::levelCurve(common.level) : common.level * common.level;
        const bool toLamp = common.rub > kRubLamp;
        mixInto(MixGains::of(v.velocity, curve, common.pan), out, m,
                toLamp ? buses.sendLeft : buses.dryLeft, toLamp ? buses.sendRight : buses.dryRight);
    }
}

}  // namespace zell
