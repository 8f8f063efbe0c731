// Decoding one library entry through the host into a SampleBuf: mono,
// quantised to 12 bits, at most twelve seconds.
#include "library/sample_load.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>

#include "library/sample_library.hpp"

namespace zell {

namespace {

constexpr std::int32_t kMaxSeconds = 12;               // longest sample kept
constexpr float kQuantSteps = 2047.0f;                 // 12-bit signed full scale
constexpr float kQuantStep = 1.0f / 2047.0f;           // one quantisation step
constexpr float kRatePeriod = 2.0833333e-5f;           // 1/48000 s
constexpr float kLoudestValue = 16.0f;                 // +24 dB over full scale

// Hands the host's decoded block back to the host however loadSample leaves.
class DecodedBlock {
public:
    explicit DecodedBlock(const HostServices& host) : host_(host) {}
    ~DecodedBlock() {
        if (samples != nullptr && host_.freeDecoded != nullptr) host_.freeDecoded(samples);
    }
    DecodedBlock(const DecodedBlock&) = delete;
    DecodedBlock& operator=(const DecodedBlock&) = delete;

    float* samples = nullptr;

private:
    const HostServices& host_;
};

// A decoded value as the voice may play it. Integer files decode to ±1 and
// float files may carry overs, which play as written up to 24 dB above full
// scale. No value (NaN) is silence; an infinity or anything louder is held
// at ±16, so that the voice's interpolation and every stage after it (level,
// the LAMP's feedback, CARPET's resonance, the compressor's squared level)
// stay many decades inside the float range.
float playable(float value) {
    if (std::isnan(value)) return 0.0f;
    return std::clamp(value, -kLoudestValue, kLoudestValue);
}

void convertDecoded(SampleBuf& buffer, const float* samples, std::int32_t frames,
                    std::int32_t channels, std::int32_t sampleRate) {
    // Outside the decoder's contract: no rate, no channel, or a rate whose
    // twelve seconds do not fit the frame count's 32 bits. Nothing is kept.
    if (sampleRate <= 0 || channels < 1 || sampleRate > INT32_MAX / kMaxSeconds) return;

    const std::int32_t limit = kMaxSeconds * sampleRate;
    const std::int32_t n = frames < limit ? frames : limit;
    buffer.data.resize(static_cast<std::size_t>(n));
    const std::size_t stride = static_cast<std::size_t>(channels);
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
        const float* frame = samples + stride * i;
        const float x = channels == 2 ? (playable(frame[0]) + playable(frame[1])) * 0.5f
                                      : playable(frame[0]);
        buffer.data[i] = std::round(x * kQuantSteps) * kQuantStep;
    }
    buffer.rateRatio = static_cast<float>(sampleRate) * kRatePeriod;
}

}  // namespace

SamplePtr loadSample(const HostServices* host, std::int32_t index) {
    const SampleLibrary& library = sampleLibrary();
    if (index < 0 || index >= library.count()) return std::make_shared<SampleBuf>();
    // The NONE placeholder's path is empty: an empty buffer.
    return loadSampleFile(host, library.paths[static_cast<std::size_t>(index)]);
}

SamplePtr loadSampleFile(const HostServices* host, const std::string& path) {
    auto buffer = std::make_shared<SampleBuf>();
    if (host == nullptr || host->decodeWav == nullptr || path.empty()) return buffer;

    DecodedBlock decoded(*host);
    std::int32_t channels = 1;
    std::int32_t sampleRate = 48000;
    const std::int32_t frames = host->decodeWav(path.c_str(), &decoded.samples, &channels,
                                                &sampleRate);
    if (frames >= 1 && decoded.samples != nullptr)
        convertDecoded(*buffer, decoded.samples, frames, channels, sampleRate);
    return buffer;
}

}  // namespace zell
