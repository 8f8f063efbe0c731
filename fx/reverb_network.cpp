#include "fx/reverb_network.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace zell {

namespace {

constexpr std::int32_t kFirstDiffuserDistance = 143;
constexpr std::int32_t kSecondDiffuserDistance = 380;
constexpr float kDiffusion = 0.6f;     // all-pass coefficient of both diffusers
constexpr float kHadamardScale = 0.5f;  // makes the 4×4 Hadamard matrix orthonormal
constexpr float kCrossFeed = 0.6f;      // share of lines 2 and 3 in the outputs

// Schroeder all-pass: the cell `distance` behind the write point is the delay.
float diffuse(DelayLine& line, std::int32_t distance, float x) {
    const float d = line.read(distance);
    const float v = x + kDiffusion * d;
    const float y = d - kDiffusion * v;
    line.write(v);
    return y;
}

// The four lines side by side, one lane each. Every lane does what step()
// does for its line, operation for operation.
using Lanes = float __attribute__((vector_size(16)));
using IndexLanes = std::int32_t __attribute__((vector_size(16)));

// The columns of the Hadamard matrix after the first: adding x·sign is
// adding or subtracting x exactly.
constexpr Lanes kSign1 = {1.0f, -1.0f, 1.0f, -1.0f};
constexpr Lanes kSign2 = {1.0f, 1.0f, -1.0f, -1.0f};
constexpr Lanes kSign3 = {1.0f, -1.0f, -1.0f, 1.0f};

constexpr IndexLanes kAllOnes = {-1, -1, -1, -1};
constexpr IndexLanes kMagnitude = {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF};

// What the block's settling makes of written values: below the silence
// floor in magnitude, +0; anything else, NaN included, as it is. Notes the
// bits written and whether all were numbers (at most the largest float).
Lanes settled(Lanes x, IndexLanes& bits, IndexLanes& finite) {
    const Lanes magnitude = (Lanes)((IndexLanes)x & kMagnitude);
    const IndexLanes keep = (magnitude >= kSilenceFloor) | (magnitude != magnitude);
    const Lanes out = (Lanes)((IndexLanes)x & keep);
    bits |= (IndexLanes)out;
    finite &= magnitude <= std::numeric_limits<float>::max();
    return out;
}

// One diffuser inside run: the line's cells, mask and write point held
// locally for the block (the line itself is brought up to date after it).
struct DiffuserCursor {
    float* cells;
    std::int32_t mask;
    std::int32_t position;

    // The Schroeder all-pass of step(), writing its cell settled as
    // settled() does, one value at a time.
    float diffuse(std::int32_t distance, float x, std::uint32_t& bits, bool& finite) {
        const float d = cells[(position - distance) & mask];
        const float v = x + kDiffusion * d;
        const float y = d - kDiffusion * v;
        const float written = std::fabs(v) < kSilenceFloor ? 0.0f : v;
        bits |= std::bit_cast<std::uint32_t>(written);
        finite &= std::fabs(written) <= std::numeric_limits<float>::max();
        cells[position] = written;
        position = (position + 1) & mask;
        return y;
    }
};

}  // namespace

void ReverbNetwork::configure(const Voicing& voicing, float t60) {
    if (configuredVoicing == &voicing && configuredT60 == t60) return;
    for (int i = 0; i < 4; ++i) {
        delay[i] = voicing.delay[i];
        gain[i] = std::pow(10.0f, -voicing.k[i] / t60);
        damping[i].coefficient = voicing.dampingCoefficient;
    }
    configuredVoicing = &voicing;
    configuredT60 = t60;
}

StereoSample ReverbNetwork::step(float x) {
    const float y = diffuse(diffusers[0], kFirstDiffuserDistance, x);
    const float z = diffuse(diffusers[1], kSecondDiffuserDistance, y);

    float c[4];
    for (int i = 0; i < 4; ++i) {
        const float readPoint = static_cast<float>(lines[i].position) - 1.0f - delay[i];
        const float r = lines[i].readFractional(readPoint);
        c[i] = damping[i].step(r) * gain[i];
    }

    lines[0].write(z + kHadamardScale * (c[0] + c[1] + c[2] + c[3]));
    lines[1].write(z + kHadamardScale * (c[0] - c[1] + c[2] - c[3]));
    lines[2].write(z + kHadamardScale * (c[0] + c[1] - c[2] - c[3]));
    lines[3].write(z + kHadamardScale * (c[0] - c[1] - c[2] + c[3]));

    return {c[0] + kCrossFeed * c[2], c[1] + kCrossFeed * c[3]};
}

// Zeros stay zeros: with +0 in every cell and memory, a ±0 input gives +0
// at every step of the diffusers (±0 + +0 is +0), +0 reads, +0 damping
// memories and +0 writes, so skipping such a block changes no bit.
bool ReverbNetwork::idle() const {
    if (silentFrames < kLineLength) return false;
    for (const OnePole& d : damping)
        if (std::bit_cast<std::uint32_t>(d.state) != 0) return false;
    return true;
}

void ReverbNetwork::settle(StateCheck& check, std::int32_t frames) {
    // A skipped block wrote nothing and left every memory at +0.
    if (skipped) return;
    // The cells written in the block were settled as they were written.
    if (!writtenFinite) check.value(std::numeric_limits<float>::quiet_NaN());
    for (int i = 0; i < 4; ++i) {
        damping[i].settle(check);
        check.value(delay[i]);
        check.value(gain[i]);
    }

    std::uint32_t bits = writtenBits;
    for (const OnePole& d : damping) bits |= std::bit_cast<std::uint32_t>(d.state);
    silentFrames = heardSilence && bits == 0 ? std::min(silentFrames + frames, kLineLength) : 0;
}

void ReverbNetwork::clear() {
    for (DelayLine& line : lines) line.clear();
    for (DelayLine& line : diffusers) line.clear();
    for (OnePole& filter : damping) filter.state = 0.0f;
    markSilent();
}

void ReverbNetwork::run(const float* in, float* wetLeft, float* wetRight, int m) {
    heardSilence = allZero(in, m);
    skipped = heardSilence && idle();
    if (skipped) {
        for (DelayLine& line : lines) line.skip(m);
        for (DelayLine& line : diffusers) line.skip(m);
        for (int k = 0; k < m; ++k) wetLeft[k] = wetRight[k] = 0.0f;
        return;
    }

    const Lanes delays = {delay[0], delay[1], delay[2], delay[3]};
    const Lanes gains = {gain[0], gain[1], gain[2], gain[3]};
    const Lanes coefficients = {damping[0].coefficient, damping[1].coefficient,
                                damping[2].coefficient, damping[3].coefficient};
    Lanes state = {damping[0].state, damping[1].state, damping[2].state, damping[3].state};
    // The four lines are written together from their start, so they share
    // one write point and one mask.
    float* const cells[4] = {lines[0].buffer.data(), lines[1].buffer.data(),
                             lines[2].buffer.data(), lines[3].buffer.data()};
    const std::int32_t mask = lines[0].mask;
    std::int32_t position = lines[0].position;
    DiffuserCursor first{diffusers[0].buffer.data(), diffusers[0].mask, diffusers[0].position};
    DiffuserCursor second{diffusers[1].buffer.data(), diffusers[1].mask, diffusers[1].position};

    IndexLanes bits = {};
    IndexLanes finite = kAllOnes;
    std::uint32_t diffuserBits = 0;
    bool diffusersFinite = true;
    for (int k = 0; k < m; ++k) {
        // The diffusers, each writing its cell settled; no cell written in a
        // block is read in the same block (every read lies at least 143
        // cells back), so settling at the write is settling at the block end.
        const float y =
            first.diffuse(kFirstDiffuserDistance, in[k], diffuserBits, diffusersFinite);
        const float z = second.diffuse(kSecondDiffuserDistance, y, diffuserBits, diffusersFinite);

        // Fractional reads. The read points lie within a line length of 0,
        // where truncation less one below a negative value is the floor.
        const Lanes readPoint = static_cast<float>(position) - 1.0f - delays;
        const IndexLanes truncated = __builtin_convertvector(readPoint, IndexLanes);
        const IndexLanes below = truncated + (readPoint < __builtin_convertvector(truncated, Lanes));
        const Lanes fraction = readPoint - __builtin_convertvector(below, Lanes);
        const IndexLanes i0 = below & mask;
        const IndexLanes i1 = (i0 + 1) & mask;
        const Lanes b0 = {cells[0][i0[0]], cells[1][i0[1]], cells[2][i0[2]], cells[3][i0[3]]};
        const Lanes b1 = {cells[0][i1[0]], cells[1][i1[1]], cells[2][i1[2]], cells[3][i1[3]]};
        const Lanes r = b0 + (b1 - b0) * fraction;
        state = state + coefficients * (r - state);
        const Lanes c = state * gains;

        const Lanes c0 = {c[0], c[0], c[0], c[0]};
        const Lanes c1 = {c[1], c[1], c[1], c[1]};
        const Lanes c2 = {c[2], c[2], c[2], c[2]};
        const Lanes c3 = {c[3], c[3], c[3], c[3]};
        const Lanes sum = c0 + c1 * kSign1 + c2 * kSign2 + c3 * kSign3;
        const Lanes written = settled(z + kHadamardScale * sum, bits, finite);
        for (int i = 0; i < 4; ++i) cells[i][position] = written[i];
        position = (position + 1) & mask;

        wetLeft[k] = c[0] + kCrossFeed * c[2];
        wetRight[k] = c[1] + kCrossFeed * c[3];
    }
    for (int i = 0; i < 4; ++i) {
        damping[i].state = state[i];
        lines[i].position = position;
    }
    diffusers[0].position = first.position;
    diffusers[1].position = second.position;
    writtenBits = diffuserBits | static_cast<std::uint32_t>(bits[0] | bits[1] | bits[2] | bits[3]);
    writtenFinite = diffusersFinite && (finite[0] & finite[1] & finite[2] & finite[3]) != 0;
}

}  // namespace zell
