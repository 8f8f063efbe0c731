// What the plug-in will and will not make of a sample folder, said before
// it is used, and the way to make a folder of other sound files usable.
//
// The plug-in lists .wav files only, 62 entries at most (the primary
// folder's first), so a folder of FLAC files or a large one loses files
// without a word from the plug-in itself.
#pragma once

#include <string>

namespace zelldev {

// Warns on stderr, once per folder, about sound files the plug-in does not
// list (FLAC, AIFF, Ogg) and about .wav files beyond the 62 it lists.
// Either folder may be empty (none).
void warnAboutSampleFolders(const std::string& primary, const std::string& secondary);

// Converts each FLAC, AIFF and Ogg file in `from` to a WAV file of the same
// name in `to` (16-bit sources stay 16-bit, others become 24-bit), at its own
// rate and channels. Returns how many it wrote; throws naming the file that
// failed.
int convertSampleFolder(const std::string& from, const std::string& to);

}  // namespace zelldev
