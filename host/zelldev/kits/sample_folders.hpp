// What zelldev does with sample folders besides listing them: keeps from
// the plug-in's loader the files its decoder cannot read without complaint,
// and converts the sound files the plug-in does not list into WAV files.
#pragma once

#include <string>

#include "host/zelldev/kits/sample_list.hpp"

namespace zelldev {

// Decodes the listed files whose samples are MPEG audio (the others decode
// without a word), with standard error caught; each whose decoder complains
// gets one warning naming it and is kept from the plug-in's loader, which
// then plays it as silence. Call before the plug-in is loaded: it writes to
// standard error's descriptor while it looks.
void keepComplainingFilesFromLoader(const SampleFolders& folders);

// Converts each FLAC, AIFF and Ogg file in `from` to a WAV file of the same
// name in `to`, made if need be (16-bit sources stay 16-bit, others become
// 24-bit), at its own rate and channels. The files appear together once all
// are written. Returns how many it wrote; throws naming the file that failed.
int convertSampleFolder(const std::string& from, const std::string& to);

}  // namespace zelldev
