#include "fx/reverb_network.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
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

// Four frames side by side, one lane each: every lane does what step() does
// for its frame, operation for operation. A pass over a block runs each part
// of the network over all of the block's frames before the next part: no
// read in a pass reaches a cell the pass writes (every read lies at least
// 143 cells back), so only the one-pole damping memories carry from frame
// to frame, and the lines and diffusers are read and written four
// consecutive cells at a time.
using Lanes = float __attribute__((vector_size(16)));
using IndexLanes = std::int32_t __attribute__((vector_size(16)));

// Frames in one pass: a multiple of four, and fewer than the shortest read
// distance of every line and diffuser.
constexpr int kPassFrames = 32;

constexpr IndexLanes kLaneIndex = {0, 1, 2, 3};
constexpr IndexLanes kMagnitude = {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF};

Lanes loadLanes(const float* x) {
    Lanes v;
    std::memcpy(&v, x, sizeof v);
    return v;
}

void storeLanes(float* x, Lanes v) { std::memcpy(x, &v, sizeof v); }

// The four cells of a line from cell `first` on, wrapping past its end.
Lanes loadCells(const float* cells, std::int32_t mask, std::int32_t first) {
    if (first <= mask - 3) return loadLanes(cells + first);
    return Lanes{cells[first], cells[(first + 1) & mask], cells[(first + 2) & mask],
                 cells[(first + 3) & mask]};
}

// Writes lanes 0 … count − 1 of v into the cells from `first` on.
void storeCells(float* cells, std::int32_t mask, std::int32_t first, Lanes v, int count) {
    if (count == 4 && first <= mask - 3) {
        storeLanes(cells + first, v);
        return;
    }
    for (int j = 0; j < count; ++j) cells[(first + j) & mask] = v[j];
}

// Whether every lane of a comparison is true.
bool allTrue(IndexLanes c) {
    const IndexLanes half = c & __builtin_shufflevector(c, c, 2, 3, 0, 1);
    return (half[0] & half[1]) != 0;
}

// Rows become columns: a[j], b[j], c[j], d[j] become lanes 0 … 3 of row j.
void transpose(Lanes (&rows)[4]) {
    const Lanes ab01 = __builtin_shufflevector(rows[0], rows[1], 0, 4, 1, 5);
    const Lanes ab23 = __builtin_shufflevector(rows[0], rows[1], 2, 6, 3, 7);
    const Lanes cd01 = __builtin_shufflevector(rows[2], rows[3], 0, 4, 1, 5);
    const Lanes cd23 = __builtin_shufflevector(rows[2], rows[3], 2, 6, 3, 7);
    rows[0] = __builtin_shufflevector(ab01, cd01, 0, 1, 4, 5);
    rows[1] = __builtin_shufflevector(ab01, cd01, 2, 3, 6, 7);
    rows[2] = __builtin_shufflevector(ab23, cd23, 0, 1, 4, 5);
    rows[3] = __builtin_shufflevector(ab23, cd23, 2, 3, 6, 7);
}

// What the block's settling makes of the lanes of x a pass writes: below
// the silence floor in magnitude, +0; anything else, NaN included, as it
// is. Notes the bits written and whether all were numbers (at most the
// largest float), counting only the `valid` lanes (the block's frames).
struct WriteLog {
    IndexLanes bits = {};
    IndexLanes finite = {-1, -1, -1, -1};

    Lanes settled(Lanes x, IndexLanes valid) {
        const Lanes magnitude = (Lanes)((IndexLanes)x & kMagnitude);
        const IndexLanes keep = (magnitude >= kSilenceFloor) | (magnitude != magnitude);
        const Lanes out = (Lanes)((IndexLanes)x & keep);
        bits |= (IndexLanes)out & valid;
        finite &= (magnitude <= std::numeric_limits<float>::max()) | ~valid;
        return out;
    }
};

// The Schroeder all-pass of step() over frames 0 … n − 1 of a pass, x into
// y (both padded to whole lane groups), writing its cells settled; no cell
// written in a block is read in it, so settling at the write is settling at
// the block end.
void diffusePass(DelayLine& line, std::int32_t distance, const float* x, float* y, int n,
                 WriteLog& log) {
    float* const cells = line.buffer.data();
    const std::int32_t mask = line.mask;
    for (int k = 0; k < n; k += 4) {
        const std::int32_t at = (line.position + k) & mask;
        const Lanes d = loadCells(cells, mask, (at - distance) & mask);
        const Lanes v = loadLanes(x + k) + kDiffusion * d;
        storeLanes(y + k, d - kDiffusion * v);
        storeCells(cells, mask, at, log.settled(v, kLaneIndex < n - k), std::min(4, n - k));
    }
    line.position = (line.position + n) & mask;
}

// The fractional reads of step() from one line over frames 0 … n − 1 of a
// pass (and the padding up to a whole lane group). The read points lie
// within a line length of 0, where truncation less one below a negative
// value is the floor.
void readPass(const DelayLine& line, float delay, float* r, int n) {
    const float* const cells = line.buffer.data();
    const std::int32_t mask = line.mask;
    for (int k = 0; k < n; k += 4) {
        const IndexLanes at = (line.position + k + kLaneIndex) & mask;
        const Lanes readPoint = __builtin_convertvector(at, Lanes) - 1.0f - delay;
        const IndexLanes truncated = __builtin_convertvector(readPoint, IndexLanes);
        const IndexLanes below = truncated + (readPoint < __builtin_convertvector(truncated, Lanes));
        const Lanes fraction = readPoint - __builtin_convertvector(below, Lanes);
        const IndexLanes i0 = below & mask;
        Lanes b0, b1;
        if (i0[0] <= mask - 4 && allTrue(i0 == i0[0] + kLaneIndex)) {
            b0 = loadLanes(cells + i0[0]);
            b1 = loadLanes(cells + i0[0] + 1);
        } else {
            const IndexLanes i1 = (i0 + 1) & mask;
            b0 = Lanes{cells[i0[0]], cells[i0[1]], cells[i0[2]], cells[i0[3]]};
            b1 = Lanes{cells[i1[0]], cells[i1[1]], cells[i1[2]], cells[i1[3]]};
        }
        storeLanes(r + k, b0 + (b1 - b0) * fraction);
    }
}

// Frames 0 … n − 1 (at most kPassFrames) of ReverbNetwork::run.
void runPass(ReverbNetwork& net, const float* in, float* wetLeft, float* wetRight, int n,
             WriteLog& log) {
    float x[kPassFrames] = {};
    std::copy(in, in + n, x);
    float y[kPassFrames];
    float z[kPassFrames];
    diffusePass(net.diffusers[0], kFirstDiffuserDistance, x, y, n, log);
    diffusePass(net.diffusers[1], kSecondDiffuserDistance, y, z, n, log);

    // c[i][k]: line i's read at frame k, then its damped and scaled output.
    float c[4][kPassFrames];
    for (int i = 0; i < 4; ++i) readPass(net.lines[i], net.delay[i], c[i], n);

    // The damping memories, the lines side by side in the lanes.
    const Lanes gains = {net.gain[0], net.gain[1], net.gain[2], net.gain[3]};
    const Lanes coefficients = {net.damping[0].coefficient, net.damping[1].coefficient,
                                net.damping[2].coefficient, net.damping[3].coefficient};
    Lanes state = {net.damping[0].state, net.damping[1].state, net.damping[2].state,
                   net.damping[3].state};
    for (int k = 0; k < n; k += 4) {
        Lanes frames[4] = {loadLanes(c[0] + k), loadLanes(c[1] + k), loadLanes(c[2] + k),
                           loadLanes(c[3] + k)};
        transpose(frames);
        const int count = std::min(4, n - k);
        for (int j = 0; j < count; ++j) {
            state = state + coefficients * (frames[j] - state);
            frames[j] = state * gains;
        }
        transpose(frames);
        for (int i = 0; i < 4; ++i) storeLanes(c[i] + k, frames[i]);
    }
    for (int i = 0; i < 4; ++i) net.damping[i].state = state[i];

    // The Hadamard mix into the lines, and the outputs. Each line's sum is
    // step()'s, left to right: c0 ± c1 first, then ± c2, then ± c3.
    const std::int32_t mask = net.lines[0].mask;
    const std::int32_t position = net.lines[0].position;
    for (int k = 0; k < n; k += 4) {
        const Lanes c0 = loadLanes(c[0] + k);
        const Lanes c1 = loadLanes(c[1] + k);
        const Lanes c2 = loadLanes(c[2] + k);
        const Lanes c3 = loadLanes(c[3] + k);
        const Lanes zk = loadLanes(z + k);
        const Lanes plus = c0 + c1;
        const Lanes minus = c0 - c1;
        const Lanes sums[4] = {plus + c2 + c3, minus + c2 - c3, plus - c2 - c3, minus - c2 + c3};
        const IndexLanes valid = kLaneIndex < n - k;
        const int count = std::min(4, n - k);
        const std::int32_t at = (position + k) & mask;
        for (int i = 0; i < 4; ++i) {
            const Lanes written = log.settled(zk + kHadamardScale * sums[i], valid);
            storeCells(net.lines[i].buffer.data(), mask, at, written, count);
        }
        const Lanes left = c0 + kCrossFeed * c2;
        const Lanes right = c1 + kCrossFeed * c3;
        for (int j = 0; j < count; ++j) {
            wetLeft[k + j] = left[j];
            wetRight[k + j] = right[j];
        }
    }
    // The four lines are written together from their start, so they share
    // one write point.
    for (DelayLine& line : net.lines) line.position = (position + n) & mask;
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
