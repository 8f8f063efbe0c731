// The files the window offers a sample voice: the bundle's own samples,
// then the sound files in the user's folder. The window only offers them:
// what a voice plays is what the plug-in reports, whichever way the file
// was chosen.
#pragma once

#include <string>
#include <vector>

namespace korravellin_lv2::ui {

// Whether a file's name is one of a sound file the instrument plays: WAV,
// FLAC, AIFF or Ogg, by its extension in any case. Hidden files are not
// (a copied folder often holds "._kick.wav", another system's notes about
// kick.wav).
bool isSoundFileName(const std::string& name);

// The sound files in `folder` (files, or links to files), in the byte order
// of their names, each as folder/name; none where it cannot be read.
std::vector<std::string> soundFilesIn(const std::string& folder);

class SampleChoices {
public:
    SampleChoices() = default;
    // bundle: the bundle's samples as the plug-in lists them (its FILE
    // knobs' choices, in their order); userFolder: "" for none; defaults:
    // each voice's own file.
    SampleChoices(std::vector<std::string> bundle, std::string userFolder, std::vector<std::string> defaults);

    // Reads the user's folder again, so a file put there since is offered
    // and one taken away is not. Reading a folder waits for the disk: the
    // window's thread does it, never the plug-in's audio thread.
    void relist();

    // The bundle's files, then the user's (one that is also the bundle's
    // only once), as last listed.
    const std::vector<std::string>& files() const { return files_; }
    const std::vector<std::string>& bundle() const { return bundle_; }
    // Voice k's own file ("" for a voice it does not know).
    std::string defaultFile(int voice) const;

private:
    std::vector<std::string> bundle_;
    std::string userFolder_;
    std::vector<std::string> defaults_;
    std::vector<std::string> files_;
};

}  // namespace korravellin_lv2::ui
