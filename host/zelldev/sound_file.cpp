/*
 * Picks a libsndfile format from an output path's extension, in any case, and a sample-type
 * option, then writes stereo float audio in that format. soundFormatFor maps .wav, .aif/.aiff,
 * .flac and .ogg/.oga to a format code, a flag set only for the integer formats, and a
 * description, and throws for combinations it refuses. SoundWriter opens on the PendingFile's
 * descriptor and buffers interleaved left/right samples in chunk_, writing them once 8192 frames
 * have built up. finish must run to write the last partial batch and close, because the destructor
 * only closes without flushing.
 */
#include "host/zelldev/sound_file.hpp"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>

#include "host/zelldev/score.hpp"

namespace zelldev {

namespace {

constexpr size_t kChunkFrames = 8192;

std::string lowerExtension(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

}  // namespace

SoundFormat soundFormatFor(const std::string& path, const std::string& sampleType) {
    const std::string extension = lowerExtension(path);
    // Any sampleType except "16" gets 24 bits here; "float" and the empty type are handled per
    // container below.
    const int bits = sampleType == "16" ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24;
    const std::string width = sampleType == "16" ? "16-bit " : "24-bit ";
    if (extension == ".wav") {
        // Float samples in the extensible header: its format chunk is
        // complete, where the plain one leaves readers to guess.
        if (sampleType.empty() || sampleType == "float")
            return {SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, false, "32-bit float WAV"};
        return {SF_FORMAT_WAV | bits, true, width + "WAV"};
    }
    if (extension == ".aif" || extension == ".aiff") {
        if (sampleType == "float") return {SF_FORMAT_AIFF | SF_FORMAT_FLOAT, false, "32-bit float AIFF"};
        return {SF_FORMAT_AIFF | bits, true, width + "AIFF"};
    }
    if (extension == ".flac") {
        if (sampleType == "float")
            throw std::runtime_error(path + ": FLAC holds 16 or 24 bits, not float (--format 16 or 24)");
        return {SF_FORMAT_FLAC | bits, true, width + "FLAC"};
    }
    if (extension == ".ogg" || extension == ".oga") {
        if (!sampleType.empty())
            throw std::runtime_error(path + ": Ogg Vorbis has no sample format to choose (no --format)");
        return {SF_FORMAT_OGG | SF_FORMAT_VORBIS, false, "Ogg Vorbis"};
    }
    throw std::runtime_error(path + ": cannot tell the sound file type from \"" + extension +
                             "\"; name it .wav, .flac, .aiff or .ogg");
}

SoundWriter::SoundWriter(PendingFile& file, const std::string& name, const SoundFormat& format)
    : name_(name) {
    SF_INFO info{};
    info.samplerate = kSampleRate;
    info.channels = 2;
    info.format = format.sndfileFormat;
    // SF_FALSE keeps libsndfile from closing the descriptor on sf_close, so the PendingFile still
    // owns it.
    sndfile_ = sf_open_fd(file.descriptor(), SFM_WRITE, &info, SF_FALSE);
    if (sndfile_ == nullptr)
        throw std::runtime_error(name + ": cannot write: " + sf_strerror(nullptr));
    // No PEAK chunk: it carries the time of writing, and the same render
    // must write the same bytes.
    sf_command(sndfile_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    // Integer formats clip at full scale rather than wrap around.
    sf_command(sndfile_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    chunk_.reserve(2 * kChunkFrames);
}

SoundWriter::~SoundWriter() {
    if (sndfile_ != nullptr) sf_close(sndfile_);
}

// Interleaves the channels as sf_writef_float expects. The check runs after the whole append, so
// one large append can buffer well past 8192 frames before it writes.
void SoundWriter::append(const float* left, const float* right, int frames) {
    for (int i = 0; i < frames; ++i) {
        chunk_.push_back(left[i]);
        chunk_.push_back(right[i]);
    }
    if (chunk_.size() >= 2 * kChunkFrames) flush();
}

// A failing close is reported as an error. Setting sndfile_ to null keeps the destructor from
// closing it a second time.
void SoundWriter::finish() {
    flush();
    const int error = sf_close(sndfile_);
    sndfile_ = nullptr;
    if (error != 0) throw std::runtime_error(name_ + ": cannot write: " + sf_error_number(error));
}

void SoundWriter::flush() {
    // chunk_ holds whole left/right pairs, so size / 2 is exact. A short write throws before
    // chunk_ is cleared.
    const sf_count_t frames = static_cast<sf_count_t>(chunk_.size() / 2);
    if (sf_writef_float(sndfile_, chunk_.data(), frames) != frames)
        throw std::runtime_error(name_ + ": cannot write: " + sf_strerror(sndfile_));
    chunk_.clear();
}

}  // namespace zelldev
