#include "fx/reverb_network.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <type_traits>

#include "dsp/lanes.hpp"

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

// Four frames side by side, one lane each: every lane does what step() does
// for its frame, operation for operation. No read reaches a cell written
// less than 143 frames before (the first diffuser's distance is the
// shortest), so a pass over fewer frames can read all its cells before it
// writes any: only the damping memories carry from one frame to the next,
// and each line and diffuser is read and written four consecutive cells at
// a time.
using IndexLanes = LaneMask;  // cell indices as well as masks

// Frames in one pass: a multiple of four, and fewer than every line's and
// diffuser's shortest read distance.
constexpr int kPassFrames = 32;

constexpr IndexLanes kLaneIndex = {0, 1, 2, 3};

// Rows become columns: lane j of rows a, b, c, d becomes row j.
[[gnu::always_inline]] inline void transpose(Lanes& a, Lanes& b, Lanes& c, Lanes& d) {
    const Lanes ab01 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
    const Lanes ab23 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const Lanes cd01 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    const Lanes cd23 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(ab01, cd01, 0, 1, 4, 5);
    b = __builtin_shufflevector(ab01, cd01, 2, 3, 6, 7);
    c = __builtin_shufflevector(ab23, cd23, 0, 1, 4, 5);
    d = __builtin_shufflevector(ab23, cd23, 2, 3, 6, 7);
}

// What the writes of a pass have been: every bit written, or-ed together,
// and whether all were numbers (at most the largest float).
struct WriteLog {
    IndexLanes bits = {};
    IndexLanes finite = {-1, -1, -1, -1};
};

// A line or diffuser during a pass: its cells, mask and write point, held
// locally (the line itself is brought up to date after the pass). With
// kStraight the caller knows that no four cells it names wrap past the end
// and that every group of four frames is whole.
struct Cursor {
    float* cells;
    std::int32_t mask;
    std::int32_t position;

    explicit Cursor(DelayLine& line)
        : cells(line.buffer.data()), mask(line.mask), position(line.position) {}

    // Whether cells first … first + count − 1 (first within the line) run
    // on without wrapping.
    bool straight(std::int32_t first, int count) const { return first <= mask + 1 - count; }

    // The four cells from `first` (within the line) on.
    template <bool kStraight>
    [[gnu::always_inline]] Lanes load(std::int32_t first) const {
        if (kStraight || straight(first, 4)) return loadLanes(cells + first);
        return Lanes{cells[first], cells[(first + 1) & mask], cells[(first + 2) & mask],
                     cells[(first + 3) & mask]};
    }

    // Writes lanes 0 … count − 1 of x into the cells from `first` (within
    // the line) on, as the block's settling makes them: below the silence
    // floor in magnitude, +0; anything else, NaN included, as it is. No
    // cell written in a block is read in it, so settling at the write is
    // settling at the block end. Lanes past `count` count as +0 in the log.
    // Without kNumbers the log's note of non-numbers is left as it is.
    template <bool kStraight, bool kNumbers = true>
    [[gnu::always_inline]] void write(std::int32_t first, Lanes x, int count, WriteLog& log) {
        if (!kStraight) x = (Lanes)((IndexLanes)x & (kLaneIndex < count));
        const Lanes size = magnitude(x);
        // Not below the floor: at or above it, or NaN.
        const Lanes out = (Lanes)((IndexLanes)x & ~(size < kSilenceFloor));
        log.bits |= (IndexLanes)out;
        if (kNumbers) log.finite &= size <= std::numeric_limits<float>::max();
        if (kStraight || (count == 4 && straight(first, 4))) {
            storeLanes(cells + first, out);
            return;
        }
        for (int j = 0; j < count; ++j) cells[(first + j) & mask] = out[j];
    }
};

// The Schroeder all-pass of step() over four frames from frame k of a pass.
// A non-number it writes makes z, and so every line's write of the same
// frame, a non-number too (+, − and × give a number only from numbers): the
// lines' writes alone tell whether all writes were numbers.
template <bool kStraight>
[[gnu::always_inline]] inline Lanes diffuse(Cursor& line, std::int32_t distance, Lanes x, int k,
                                            int count, WriteLog& log) {
    const std::int32_t at = kStraight ? line.position + k : (line.position + k) & line.mask;
    const Lanes d = line.load<kStraight>((at - distance) & line.mask);
    const Lanes v = x + kDiffusion * d;
    line.write<kStraight, false>(at, v, count, log);
    return d - kDiffusion * v;
}

// Where step() reads a line for four frames: floor and fraction of the read
// point. The read points lie within a line length of 0, where truncation
// less one below a negative value is the floor.
struct ReadPoints {
    IndexLanes below;
    Lanes fraction;
};

[[gnu::always_inline]] inline ReadPoints readPoints(Lanes writePointLessOne, float delay) {
    const Lanes readPoint = writePointLessOne - delay;
    const IndexLanes truncated = __builtin_convertvector(readPoint, IndexLanes);
    const IndexLanes below = truncated + (readPoint < __builtin_convertvector(truncated, Lanes));
    return {below, readPoint - __builtin_convertvector(below, Lanes)};
}

// step()'s fractional reads of one line over frames 0 … n − 1 of a pass
// (and the padding up to whole groups of four), given each frame's write
// point less one. The floors usually run on one by one without wrapping,
// so all pairs of cells come from one run of consecutive cells; the floors
// are compared with that run's, and where one differs the line is read
// again cell by cell.
void readLine(const DelayLine& line, float delay, const float* writePointLessOne, float* r,
              int n) {
    const float* const cells = line.buffer.data();
    const std::int32_t mask = line.mask;
    const std::int32_t below0 = readPoints(loadLanes(writePointLessOne), delay).below[0];
    const std::int32_t first = below0 & mask;
    if (first + ((n + 3) & ~3) <= mask) {
        IndexLanes expected = below0 + kLaneIndex;
        IndexLanes differs = {};
        for (int k = 0; k < n; k += 4) {
            const ReadPoints p = readPoints(loadLanes(writePointLessOne + k), delay);
            differs |= p.below ^ expected;
            expected += 4;
            const Lanes b0 = loadLanes(cells + first + k);
            const Lanes b1 = loadLanes(cells + first + k + 1);
            storeLanes(r + k, b0 + (b1 - b0) * p.fraction);
        }
        if ((differs[0] | differs[1] | differs[2] | differs[3]) == 0) return;
    }
    for (int k = 0; k < n; k += 4) {
        const ReadPoints p = readPoints(loadLanes(writePointLessOne + k), delay);
        const IndexLanes i0 = p.below & mask;
        const IndexLanes i1 = (i0 + 1) & mask;
        const Lanes b0 = {cells[i0[0]], cells[i0[1]], cells[i0[2]], cells[i0[3]]};
        const Lanes b1 = {cells[i1[0]], cells[i1[1]], cells[i1[2]], cells[i1[3]]};
        storeLanes(r + k, b0 + (b1 - b0) * p.fraction);
    }
}

// Frames 0 … n − 1 (at most kPassFrames) of ReverbNetwork::run.
void runPass(ReverbNetwork& net, const float* in, float* wetLeft, float* wetRight, int n,
             WriteLog& passes) {
    // The lines are written together from their start, so they share one
    // write point and one mask.
    Cursor lines[4] = {Cursor(net.lines[0]), Cursor(net.lines[1]), Cursor(net.lines[2]),
                       Cursor(net.lines[3])};
    const std::int32_t mask = lines[0].mask;
    const std::int32_t position = lines[0].position;

    float writePointLessOne[kPassFrames];
    for (int k = 0; k < n; k += 4) {
        const IndexLanes at = (position + k + kLaneIndex) & mask;
        storeLanes(writePointLessOne + k, __builtin_convertvector(at, Lanes) - 1.0f);
    }
    float reads[4][kPassFrames];
    for (int i = 0; i < 4; ++i) readLine(net.lines[i], net.delay[i], writePointLessOne, reads[i], n);

    Cursor first(net.diffusers[0]);
    Cursor second(net.diffusers[1]);
    const Lanes gains = {net.gain[0], net.gain[1], net.gain[2], net.gain[3]};
    const Lanes coefficients = {net.damping[0].coefficient, net.damping[1].coefficient,
                                net.damping[2].coefficient, net.damping[3].coefficient};
    Lanes state = {net.damping[0].state, net.damping[1].state, net.damping[2].state,
                   net.damping[3].state};
    WriteLog log = passes;

    auto frames = [&](const float* x, auto straight) {
        constexpr bool kStraight = decltype(straight)::value;
        for (int k = 0; k < n; k += 4) {
            const int count = kStraight ? 4 : std::min(4, n - k);
            const Lanes y =
                diffuse<kStraight>(first, kFirstDiffuserDistance, loadLanes(x + k), k, count, log);
            const Lanes z = diffuse<kStraight>(second, kSecondDiffuserDistance, y, k, count, log);

            // The damping memories, with the four lines side by side in the
            // lanes: the frames one after another.
            Lanes c0 = loadLanes(reads[0] + k);
            Lanes c1 = loadLanes(reads[1] + k);
            Lanes c2 = loadLanes(reads[2] + k);
            Lanes c3 = loadLanes(reads[3] + k);
            transpose(c0, c1, c2, c3);
            const Lanes s0 = state + coefficients * (c0 - state);
            const Lanes s1 = s0 + coefficients * (c1 - s0);
            const Lanes s2 = s1 + coefficients * (c2 - s1);
            const Lanes s3 = s2 + coefficients * (c3 - s2);
            state = count == 4 ? s3 : count == 3 ? s2 : count == 2 ? s1 : s0;
            c0 = s0 * gains;
            c1 = s1 * gains;
            c2 = s2 * gains;
            c3 = s3 * gains;
            transpose(c0, c1, c2, c3);

            // Back to one line per vector: the Hadamard mix, each line's sum
            // step()'s, left to right (c0 ± c1, then ± c2, then ± c3).
            const Lanes plus = c0 + c1;
            const Lanes minus = c0 - c1;
            const std::int32_t at = kStraight ? position + k : (position + k) & mask;
            lines[0].write<kStraight>(at, z + kHadamardScale * (plus + c2 + c3), count, log);
            lines[1].write<kStraight>(at, z + kHadamardScale * (minus + c2 - c3), count, log);
            lines[2].write<kStraight>(at, z + kHadamardScale * (plus - c2 - c3), count, log);
            lines[3].write<kStraight>(at, z + kHadamardScale * (minus - c2 + c3), count, log);

            const Lanes left = c0 + kCrossFeed * c2;
            const Lanes right = c1 + kCrossFeed * c3;
            if (kStraight || count == 4) {
                storeLanes(wetLeft + k, left);
                storeLanes(wetRight + k, right);
            } else {
                for (int j = 0; j < count; ++j) {
                    wetLeft[k + j] = left[j];
                    wetRight[k + j] = right[j];
                }
            }
        }
    };
    // Whole groups of four, and no cell run that wraps: the usual pass.
    const bool straight =
        n % 4 == 0 && lines[0].straight(position, n) &&
        first.straight(first.position, n) &&
        first.straight((first.position - kFirstDiffuserDistance) & first.mask, n) &&
        second.straight(second.position, n) &&
        second.straight((second.position - kSecondDiffuserDistance) & second.mask, n);
    if (straight) {
        frames(in, std::true_type{});
    } else {
        float x[kPassFrames] = {};
        std::copy(in, in + n, x);
        frames(x, std::false_type{});
    }
    passes = log;

    for (int i = 0; i < 4; ++i) {
        net.damping[i].state = state[i];
        net.lines[i].position = (position + n) & mask;
    }
    for (DelayLine& line : net.diffusers) line.position = (line.position + n) & line.mask;
}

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

void ReverbNetwork::runPlain(const float* in, float* wetLeft, float* wetRight, int m) {
    for (int k = 0; k < m; ++k) {
        const StereoSample wet = step(in[k]);
        wetLeft[k] = wet.left;
        wetRight[k] = wet.right;
    }
}

void ReverbNetwork::settlePlain(StateCheck& check, std::int32_t frames) {
    for (DelayLine& line : lines) line.settleWritten(check, frames);
    for (DelayLine& line : diffusers) line.settleWritten(check, frames);
    for (int i = 0; i < 4; ++i) {
        damping[i].settle(check);
        check.value(delay[i]);
        check.value(gain[i]);
    }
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

    WriteLog log;
    for (int start = 0; start < m; start += kPassFrames) {
        runPass(*this, in + start, wetLeft + start, wetRight + start,
                std::min(kPassFrames, m - start), log);
    }
    writtenBits = static_cast<std::uint32_t>(log.bits[0] | log.bits[1] | log.bits[2] | log.bits[3]);
    writtenFinite = (log.finite[0] & log.finite[1] & log.finite[2] & log.finite[3]) != 0;
}

}  // namespace zell
