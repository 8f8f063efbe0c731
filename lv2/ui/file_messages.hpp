// The messages about the sample voices' files that pass between the window
// and the plug-in: patch:Get and patch:Set of the voice's file parameter
// (an atom:Path) going in on its control port, patch:Set coming back on its
// notify port whenever a file changes or is asked for.
#pragma once

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lv2/port_layout.hpp"

namespace korravellin_lv2::ui {

struct FileReport {
    int voice;
    std::string path;
};

class FileMessages {
public:
    explicit FileMessages(LV2_URID_Map* map);

    // The atoms to send, whole (header included), 64-bit aligned.
    std::vector<std::uint64_t> askForAll() const;
    std::vector<std::uint64_t> choose(int voice, const std::string& path) const;
    static std::uint32_t bytes(const std::vector<std::uint64_t>& atom);

    // The voice and file a notification names; nothing for any other atom.
    // `size` is the number of bytes readable at `atom`, header included.
    std::optional<FileReport> read(const LV2_Atom* atom, std::uint32_t size) const;

    LV2_URID fileKey(int voice) const { return files_[voice]; }
    LV2_URID eventTransfer() const { return eventTransfer_; }

private:
    LV2_URID_Map* map_;
    LV2_URID atomObject_, atomPath_, atomUrid_, eventTransfer_;
    LV2_URID patchGet_, patchSet_, patchProperty_, patchValue_;
    LV2_URID files_[kSampleVoices];
};

}  // namespace korravellin_lv2::ui
