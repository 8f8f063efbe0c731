// The sample directory the sample tests share: made once per process, before
// the plug-in is loaded, because the plug-in fills its sample list only on
// its first entry-point call in a process.
//
// It holds kSampleEntries files e00.wav … e07.wav, so library entry i is
// sampleEntry(i) and a FILE value of i/7 selects it. Their contents matter
// only to the libsndfile decoder: e00.wav is a 48 kHz mono float file of
// sampleFileValues(), e01.wav is not a WAV file at all, the rest are short
// 16-bit files.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/plugin_host.hpp"

namespace testsupport {

constexpr int kSampleEntries = 8;

std::string sampleEntry(int index);        // "e03.wav"
float fileValue(int index);                // the FILE value that selects entry index
const std::string& sampleDirectory();
std::vector<float> sampleFileValues();     // what e00.wav holds

// The plug-in, loaded with sampleDirectory() as its primary directory.
zellhost::Plugin& samplePlugin();

// Writes interleaved float values into a WAV file of the given libsndfile
// subformat (SF_FORMAT_PCM_16, SF_FORMAT_PCM_24, SF_FORMAT_FLOAT).
void writeWav(const std::string& path, int subformat, int channels, int sampleRate,
              const std::vector<float>& interleaved);

}  // namespace testsupport
