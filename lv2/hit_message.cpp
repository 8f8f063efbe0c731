/*
 * Encodes and decodes the Hit atom object. The URIDs are mapped once, when HitUrids is built.
 * writeHit appends a timed object to an open forge sequence. readHit checks the atom's bounds, its
 * types and each property's size before it reads any body.
 */
#include "lv2/hit_message.hpp"

#include <lv2/atom/util.h>

namespace korravellin_lv2 {

HitUrids::HitUrids(LV2_URID_Map* map)
    : atomObject(map->map(map->handle, LV2_ATOM__Object)),
      atomInt(map->map(map->handle, LV2_ATOM__Int)),
      atomFloat(map->map(map->handle, LV2_ATOM__Float)),
      hit(map->map(map->handle, kHitUri)),
      drum(map->map(map->handle, kHitDrumUri)),
      velocity(map->map(map->handle, kHitVelocityUri)) {}

bool writeHit(LV2_Atom_Forge& forge, const HitUrids& urids, std::int64_t frame, const Hit& hit) {
    // The forge returns 0 for every write that no longer fits; the frame
    // written last is then never closed into the sequence.
    LV2_Atom_Forge_Frame object;
    if (lv2_atom_forge_frame_time(&forge, frame) == 0) return false;
    // If the event's time stamp did not fit, the function returns before any object frame is
    // opened, so there is nothing to pop.
    if (lv2_atom_forge_object(&forge, &object, 0, urids.hit) == 0) return false;
    const bool written = lv2_atom_forge_key(&forge, urids.drum) != 0 &&
                         lv2_atom_forge_int(&forge, hit.drum) != 0 &&
                         lv2_atom_forge_key(&forge, urids.velocity) != 0 &&
                         lv2_atom_forge_float(&forge, hit.velocity) != 0;
    // The object frame is popped even when a property failed to fit, so the forge's frame stack
    // stays balanced.
    lv2_atom_forge_pop(&forge, &object);
    return written;
}

std::optional<Hit> readHit(const LV2_Atom* atom, std::uint32_t size, const HitUrids& urids) {
    // The size check makes the object header and otype readable, and the check on atom->size keeps
    // the declared body inside the readable bytes.
    if (atom == nullptr || size < sizeof(LV2_Atom_Object) || atom->type != urids.atomObject ||
        atom->size > size - sizeof(LV2_Atom))
        return std::nullopt;
    const auto* object = reinterpret_cast<const LV2_Atom_Object*>(atom);
    if (object->body.otype != urids.hit) return std::nullopt;
    const LV2_Atom* drum = nullptr;
    const LV2_Atom* velocity = nullptr;
    lv2_atom_object_get(object, urids.drum, &drum, urids.velocity, &velocity, 0);
    // Keys that are missing stay null. The exact sizes make the int and float bodies safe to read
    // below.
    if (drum == nullptr || drum->type != urids.atomInt || drum->size != sizeof(std::int32_t) ||
        velocity == nullptr || velocity->type != urids.atomFloat || velocity->size != sizeof(float))
        return std::nullopt;
    return Hit{reinterpret_cast<const LV2_Atom_Int*>(drum)->body,
               reinterpret_cast<const LV2_Atom_Float*>(velocity)->body};
}

}  // namespace korravellin_lv2
