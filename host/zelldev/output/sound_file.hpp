// Writing a render to a sound file of the type its name asks for: WAV,
// FLAC, AIFF or Ogg Vorbis, through libsndfile.
#pragma once

#include <sndfile.h>

#include <string>
#include <vector>

#include "host/zelldev/output/loudness.hpp"
#include "host/zelldev/output/output_file.hpp"

namespace zelldev {

// "float", "16", "24", or empty for the type's own default.
struct SoundFormat {
    int sndfileFormat;   // SF_FORMAT_* major type and subtype
    bool fixedPoint;     // integer samples: anything beyond full scale clips
    bool lossy;          // what a player decodes is not what was written
    std::string name;    // "16-bit WAV", for messages
};

// The format for an output file, by its extension (any case) and the
// sample type asked for; throws std::runtime_error naming the file for an
// extension or a combination libsndfile is not asked to write.
SoundFormat soundFormatFor(const std::string& path, const std::string& sampleType);

// Stereo frames gathered into chunks and written with libsndfile.
class SoundWriter {
public:
    SoundWriter(PendingFile& file, const SoundFormat& format, int sampleRate);
    ~SoundWriter();
    SoundWriter(const SoundWriter&) = delete;
    SoundWriter& operator=(const SoundWriter&) = delete;

    void append(const float* left, const float* right, int frames);
    void finish();

private:
    void flush();

    std::string name_;  // the file's own name, for messages
    SNDFILE* sndfile_ = nullptr;
    std::vector<float> chunk_;
};

// Reads a sound file back as a player would decode it and measures it;
// throws std::runtime_error naming `name` if it cannot.
PeakMeter measureDecoded(const std::string& path, const std::string& name);

}  // namespace zelldev
