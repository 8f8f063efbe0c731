/*
 * Builds and reads the patch messages about the sample voices' files. The constructor maps every
 * URI it needs once, so the other methods only compare or write numbers. askForAll and choose
 * forge an atom object into a vector of 64-bit words, which keeps the atom's header aligned, and
 * bytes gives how much of that vector to send. read checks an incoming atom's size, type and keys
 * before matching its property against each voice's file key.
 */
#include "lv2/ui/file_messages.hpp"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>

#include <cstring>

namespace korravellin_lv2::ui {

namespace {

// Turns a URI into the host's number for it through the map feature.
LV2_URID urid(LV2_URID_Map* map, const char* uri) { return map->map(map->handle, uri); }

// Room for a message with a path of any length a file system allows.
constexpr std::size_t kMessageRoom = 8192;

}  // namespace

FileMessages::FileMessages(LV2_URID_Map* map)
    : map_(map),
      atomObject_(urid(map, LV2_ATOM__Object)),
      atomPath_(urid(map, LV2_ATOM__Path)),
      atomUrid_(urid(map, LV2_ATOM__URID)),
      eventTransfer_(urid(map, LV2_ATOM__eventTransfer)),
      patchGet_(urid(map, LV2_PATCH__Get)),
      patchSet_(urid(map, LV2_PATCH__Set)),
      patchProperty_(urid(map, LV2_PATCH__property)),
      patchValue_(urid(map, LV2_PATCH__value)) {
    // files_ follows the order of kSampleFileUris, so a key's place in it is the voice that read
    // reports.
    for (int k = 0; k < kSampleVoices; ++k) files_[k] = urid(map, kSampleFileUris[k]);
}

std::uint32_t FileMessages::bytes(const std::vector<std::uint64_t>& atom) {
    // The header's size counts only the body, so the header is added: a 24-byte body gives 32
    // bytes to send, however large the vector is.
    return static_cast<std::uint32_t>(sizeof(LV2_Atom) + reinterpret_cast<const LV2_Atom*>(atom.data())->size);
}

std::vector<std::uint64_t> FileMessages::askForAll() const {
    // 8192 bytes make 1024 words, zeroed, with room for an object that has no properties.
    std::vector<std::uint64_t> buffer(kMessageRoom / sizeof(std::uint64_t));
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, map_);
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<std::uint8_t*>(buffer.data()), kMessageRoom);
    LV2_Atom_Forge_Frame frame;
    // No property: every file.
    lv2_atom_forge_object(&forge, &frame, 0, patchGet_);
    // Popping the frame closes the object, so its header's size covers everything forged inside
    // it.
    lv2_atom_forge_pop(&forge, &frame);
    return buffer;
}

std::vector<std::uint64_t> FileMessages::choose(int voice, const std::string& path) const {
    // The room grows with the path and rounds up by one word: a 100-byte path gives (8192 + 100) /
    // 8 + 1 = 1037 words, or 8296 bytes.
    std::vector<std::uint64_t> buffer((kMessageRoom + path.size()) / sizeof(std::uint64_t) + 1);
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, map_);
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<std::uint8_t*>(buffer.data()),
                              buffer.size() * sizeof(std::uint64_t));
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_object(&forge, &frame, 0, patchSet_);
    lv2_atom_forge_key(&forge, patchProperty_);
    // voice indexes files_ unchecked, so it must be from 0 to kSampleVoices - 1.
    lv2_atom_forge_urid(&forge, files_[voice]);
    lv2_atom_forge_key(&forge, patchValue_);
    lv2_atom_forge_path(&forge, path.c_str(), static_cast<std::uint32_t>(path.size()));
    lv2_atom_forge_pop(&forge, &frame);
    return buffer;
}

std::optional<FileReport> FileMessages::read(const LV2_Atom* atom, std::uint32_t size) const {
    // An atom too short for an object header, not an object, or claiming more body than the `size`
    // readable bytes hold is turned away before any field past the header is read.
    if (atom == nullptr || size < sizeof(LV2_Atom_Object) || atom->type != atomObject_ ||
        atom->size > size - sizeof(LV2_Atom))
        return std::nullopt;
    const auto* object = reinterpret_cast<const LV2_Atom_Object*>(atom);
    if (object->body.otype != patchSet_) return std::nullopt;
    const LV2_Atom* property = nullptr;
    const LV2_Atom* value = nullptr;
    // Each pointer is set only when its key is present and stays null otherwise; the list ends
    // with the 0 key.
    lv2_atom_object_get(object, patchProperty_, &property, patchValue_, &value, 0);
    if (property == nullptr || property->type != atomUrid_ || property->size != sizeof(LV2_URID) ||
        value == nullptr || value->type != atomPath_)
        return std::nullopt;
    const LV2_URID key = reinterpret_cast<const LV2_Atom_URID*>(property)->body;
    // A key naming no voice's file matches nothing here and falls through to no report.
    for (int k = 0; k < kSampleVoices; ++k) {
        if (key != files_[k]) continue;
        // The path's bytes end in a 0 that is not part of it.
        const char* text = static_cast<const char*>(LV2_ATOM_BODY_CONST(value));
        // strnlen stops at the body's end even if no 0 lies within it.
        return FileReport{k, std::string(text, strnlen(text, value->size))};
    }
    return std::nullopt;
}

}  // namespace korravellin_lv2::ui
