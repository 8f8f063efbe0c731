// The plug-in's sample list as zelldev sees it before the plug-in is
// loaded: the two folders listed by the plug-in's own rule, what the plug-in
// leaves out of them, and a kit's FILE found by the file's name.
//
// The plug-in lists .wav files only, 62 entries at most (the primary
// folder's first, ride samples leading), each shown by its name in capitals
// cut to 14 bytes, so a folder of FLAC files or a large one loses files, and
// two files can show the same name, without a word from the plug-in itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "plugin/zell_api.hpp"

namespace zelldev {

struct SampleEntry {
    std::string file;     // the name as it is in its folder ("HatClosed-Hardest.wav")
    std::string path;     // as the plug-in opens it: folder, "/", file
    std::string shownAs;  // the plug-in's name for it ("HATCLOSED-HARD")
};

// A sound file the plug-in does not list: FLAC, AIFF or Ogg.
struct UnlistedFile {
    std::string file;
    std::string folder;
    std::string type;  // "FLAC", "AIFF", "Ogg"
};

// "WAV", or "FLAC", "AIFF", "Ogg" for the sound files the plug-in does not
// list, by a file name's extension in any case; empty for anything else.
std::string soundType(const std::string& file);

class SampleFolders {
public:
    // Lists the folders (either may be empty: none); no folder lists nothing.
    SampleFolders(const std::string& primary = "", const std::string& secondary = "");

    // The entries in the plug-in's order.
    const std::vector<SampleEntry>& entries() const { return entries_; }
    // Whether these are the choices of the plug-in's FILE knob: the
    // plug-in lists by the rule zelldev follows here.
    bool agreesWith(const zell::KnobInfo& fileKnob) const;

    // Warns, once per folder, about sound files the plug-in does not list
    // (naming a few) and .wav files beyond the 62 it lists.
    void warnAboutUnlisted() const;
    // Entries by their file name: exactly, or in any case if that names one.
    std::vector<int> byFileName(std::string_view name) const;
    // Entries the plug-in shows by this name, in any case (a name that is
    // not valid UTF-8 also by the name zelldev prints for it).
    std::vector<int> byShownName(std::string_view name) const;
    // An unlisted file by its name or its name without the extension, in
    // any case; null if none.
    const UnlistedFile* unlisted(std::string_view name) const;

private:
    void scan(const std::string& folder, bool rideFirst);

    std::vector<SampleEntry> entries_;
    std::vector<UnlistedFile> unlisted_;
    struct Folder {
        std::string path;
        std::vector<std::string> unlisted;  // file names, sorted
        std::vector<std::string> beyond;    // .wav files past the 62
        int wavFiles = 0;
    };
    std::vector<Folder> folders_;
};

}  // namespace zelldev
