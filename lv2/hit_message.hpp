// The note-on the instrument reports on its notify port, so that a window
// showing the kit can light the drum that was hit: an atom object of type
// Hit with the drum's index and the note's velocity (0 to 1).
#pragma once

#include <cstdint>
#include <optional>

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/urid/urid.h>

namespace korravellin_lv2 {

constexpr const char* kHitUri = "urn:korravellin:lv2:drum-kit#Hit";
constexpr const char* kHitDrumUri = "urn:korravellin:lv2:drum-kit#drum";
constexpr const char* kHitVelocityUri = "urn:korravellin:lv2:drum-kit#velocity";

struct HitUrids {
    explicit HitUrids(LV2_URID_Map* map);
    LV2_URID atomObject, atomInt, atomFloat;
    LV2_URID hit, drum, velocity;
};

struct Hit {
    std::int32_t drum;
    float velocity;
};

// Appends one Hit event at `frame` to the sequence the forge is writing.
// Real time: writes only into the forge's buffer; false when it is full.
bool writeHit(LV2_Atom_Forge& forge, const HitUrids& urids, std::int64_t frame, const Hit& hit);

// The Hit an atom carries, or nothing when it is anything else or malformed.
// `size` is the number of bytes readable at `atom`, header included.
std::optional<Hit> readHit(const LV2_Atom* atom, std::uint32_t size, const HitUrids& urids);

}  // namespace korravellin_lv2
