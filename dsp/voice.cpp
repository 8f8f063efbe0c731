/*
 * Settles a drum voice's state once per block: groups of four adjacent floats are copied out
 * through the record's bytes, each group is given to a lane state check, and the groups the check
 * may rewrite are copied back. The compile-time checks below pin the field layout this depends on.
 * A voice can also be reset to its start state while it keeps its sample reference.
 */
#include "dsp/voice.hpp"

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

#include "dsp/state_check.hpp"

namespace zell {

namespace {

// The record's fields are looked at four adjacent floats at a time, read
// and written through the record's bytes from the first one's offset.
static_assert(std::is_standard_layout_v<Voice>);
// ic1 and ic2 are settled as memories and a1 to k as values, so a field added to Svf would go
// unchecked; this check then fails to compile.
static_assert(sizeof(Svf) == 6 * sizeof(float), "every field of a filter is settled below");

constexpr bool adjacent(std::size_t first, std::size_t second) {
    return second == first + sizeof(float);
}

template <std::size_t Offset>
Lanes loadFour(const Voice& v) {
    Lanes x;
    // Copying bytes from an offset needs no pointer cast to the field's type, and the standard
    // layout asserted above gives offsetof a defined meaning.
    std::memcpy(&x, reinterpret_cast<const char*>(&v) + Offset, sizeof x);
    return x;
}

template <std::size_t Offset>
void storeFour(Voice& v, Lanes x) {
    std::memcpy(reinterpret_cast<char*>(&v) + Offset, &x, sizeof x);
}

// Two adjacent floats from each offset, as one group of four.
template <std::size_t Low, std::size_t High>
Lanes loadPairs(const Voice& v) {
    Lanes x;
    std::memcpy(&x, reinterpret_cast<const char*>(&v) + Low, 2 * sizeof(float));
    std::memcpy(reinterpret_cast<char*>(&x) + 2 * sizeof(float),
                reinterpret_cast<const char*>(&v) + High, 2 * sizeof(float));
    return x;
}

template <std::size_t Low, std::size_t High>
void storePairs(Voice& v, Lanes x) {
    std::memcpy(reinterpret_cast<char*>(&v) + Low, &x, 2 * sizeof(float));
    std::memcpy(reinterpret_cast<char*>(&v) + High,
                reinterpret_cast<const char*>(&x) + 2 * sizeof(float), 2 * sizeof(float));
}

// Asserts that four fields are consecutive floats with no padding between them, so one four-float
// copy from the first covers all four.
#define ZELL_VOICE_FOUR(a, b, c, d)                                                         \
    static_assert(adjacent(offsetof(Voice, a), offsetof(Voice, b)) &&                       \
                  adjacent(offsetof(Voice, b), offsetof(Voice, c)) &&                       \
                  adjacent(offsetof(Voice, c), offsetof(Voice, d)))
ZELL_VOICE_FOUR(env, env2, pitchEnv, clickEnv);
ZELL_VOICE_FOUR(velocity, time, phase, phase2);
ZELL_VOICE_FOUR(svf.a1, svf.a2, svf.a3, svf.k);
ZELL_VOICE_FOUR(svf2.a1, svf2.a2, svf2.a3, svf2.k);
#undef ZELL_VOICE_FOUR
static_assert(adjacent(offsetof(Voice, svf.ic1), offsetof(Voice, svf.ic2)) &&
              adjacent(offsetof(Voice, svf2.ic1), offsetof(Voice, svf2.ic2)));
// With metalInc starting six floats after metalPhase, three loads of four from kMetal cover all
// twelve: metalPhase[0 … 5], then metalInc[0 … 5].
static_assert(offsetof(Voice, metalInc) == offsetof(Voice, metalPhase) + 6 * sizeof(float));

}  // namespace

bool Voice::settle() {
    LaneStateCheck check;
    Lanes envelopes = loadFour<offsetof(Voice, env)>(*this);  // env, env2, pitchEnv, clickEnv
    // memories() may rewrite the lanes, so they are stored back into the record at once.
    check.memories(envelopes);
    storeFour<offsetof(Voice, env)>(*this, envelopes);
    // Gathers svf.ic1, svf.ic2, svf2.ic1 and svf2.ic2 into one group, which relies on the
    // adjacency asserted above.
    Lanes integrators = loadPairs<offsetof(Voice, svf.ic1), offsetof(Voice, svf2.ic1)>(*this);
    check.memories(integrators);
    storePairs<offsetof(Voice, svf.ic1), offsetof(Voice, svf2.ic1)>(*this, integrators);
    check.memory(lp);
    check.values(loadFour<offsetof(Voice, velocity)>(*this));  // velocity, time, phase, phase2
    check.values(loadFour<offsetof(Voice, svf.a1)>(*this));    // a1, a2, a3, k
    check.values(loadFour<offsetof(Voice, svf2.a1)>(*this));
    // metalPhase[0 … 5], then metalInc[0 … 5]
    constexpr std::size_t kMetal = offsetof(Voice, metalPhase);
    check.values(loadFour<kMetal>(*this));
    check.values(loadFour<kMetal + 4 * sizeof(float)>(*this));
    check.values(loadFour<kMetal + 8 * sizeof(float)>(*this));
    check.value(attack);
    check.value(lpCoef);
    check.value(samplePos);
    return check.finite();
}

void Voice::restartKeepingSample() {
    // Moved out before the reset, so the assignment does not release the last reference to the
    // buffer.
    std::shared_ptr<const SampleBuf> kept = std::move(sample);
    *this = Voice{};
    sample = std::move(kept);
}

}  // namespace zell
