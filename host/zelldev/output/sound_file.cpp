/*
 * Picks a libsndfile format from an output name and sample type, then writes stereo float frames
 * to a pending file's open descriptor. The SoundFormat from soundFormatFor feeds the SoundWriter
 * constructor. append gathers frames into an interleaved buffer that flush writes in chunks, and
 * finish writes the rest and closes libsndfile. measureDecoded reopens a file by path to meter
 * what a player would hear.
 */
#include "host/zelldev/output/sound_file.hpp"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>


namespace zelldev {

namespace {

// Frames per write and per read-back; the interleaved buffer holds twice as many floats, one per
// channel.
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
    // Any sample type but "16", empty and "float" included, gives 24 bits, used only by the
    // fixed-point branches; "kit.AIF" with "" lowers to ".aif" and yields 24-bit AIFF.
    const int bits = sampleType == "16" ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24;
    const std::string width = sampleType == "16" ? "16-bit " : "24-bit ";
    if (extension == ".wav") {
        // Float samples in the extensible header: its format chunk is
        // complete, where the plain one leaves readers to guess.
        if (sampleType.empty() || sampleType == "float")
            return {SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, false, false, "32-bit float WAV"};
        return {SF_FORMAT_WAV | bits, true, false, width + "WAV"};
    }
    if (extension == ".aif" || extension == ".aiff") {
        if (sampleType == "float") return {SF_FORMAT_AIFF | SF_FORMAT_FLOAT, false, false, "32-bit float AIFF"};
        return {SF_FORMAT_AIFF | bits, true, false, width + "AIFF"};
    }
    if (extension == ".flac") {
        if (sampleType == "float")
            throw std::runtime_error(path + ": FLAC holds 16 or 24 bits, not float (--format 16 or 24)");
        return {SF_FORMAT_FLAC | bits, true, false, width + "FLAC"};
    }
    if (extension == ".ogg" || extension == ".oga") {
        if (!sampleType.empty())
            throw std::runtime_error(path + ": Ogg Vorbis has no sample format to choose (no --format)");
        return {SF_FORMAT_OGG | SF_FORMAT_VORBIS, false, true, "Ogg Vorbis"};
    }
    throw std::runtime_error(path + ": cannot tell the sound file type from \"" + extension +
                             "\"; name it .wav, .flac, .aiff or .ogg");
}

SoundWriter::SoundWriter(PendingFile& file, const SoundFormat& format, int sampleRate)
    : name_(file.target()) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 2;
    info.format = format.sndfileFormat;
    // SF_FALSE leaves the descriptor open on sf_close, since the PendingFile owns and closes it;
    // after a failed open only sf_strerror(nullptr) holds the reason.
    sndfile_ = sf_open_fd(file.descriptor(), SFM_WRITE, &info, SF_FALSE);
    if (sndfile_ == nullptr)
        throw std::runtime_error(name_ + ": cannot write: " + sf_strerror(nullptr));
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

void SoundWriter::append(const float* left, const float* right, int frames) {
    for (int i = 0; i < frames; ++i) {
        chunk_.push_back(left[i]);
        chunk_.push_back(right[i]);
    }
    // Flushes once at least 8192 frames are buffered, writing all it holds: 8180 buffered plus a
    // 24-frame block sends 8204 at once.
    if (chunk_.size() >= 2 * kChunkFrames) flush();
}

void SoundWriter::finish() {
    flush();
    const int error = sf_close(sndfile_);
    // Cleared so the destructor never closes the handle again, even after sf_close reported an
    // error.
    sndfile_ = nullptr;
    if (error != 0) throw std::runtime_error(name_ + ": cannot write: " + sf_error_number(error));
}

void SoundWriter::flush() {
    // The buffer alternates left and right, so its frame count is half its size; it is cleared
    // only after a complete write.
    const sf_count_t frames = static_cast<sf_count_t>(chunk_.size() / 2);
    if (sf_writef_float(sndfile_, chunk_.data(), frames) != frames)
        throw std::runtime_error(name_ + ": cannot write: " + sf_strerror(sndfile_));
    chunk_.clear();
}

PeakMeter measureDecoded(const std::string& path, const std::string& name) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) throw std::runtime_error(name + ": cannot read it back: " + sf_strerror(nullptr));
    PeakMeter meter;
    // Sized by the file's own channel count; sf_readf_float returns frames, multiplied by channels
    // to give samples.
    std::vector<float> chunk(kChunkFrames * static_cast<size_t>(info.channels));
    for (sf_count_t got; (got = sf_readf_float(file, chunk.data(), kChunkFrames)) > 0;)
        meter.addInterleaved(chunk.data(), got * info.channels, info.channels);
    sf_close(file);
    return meter;
}

}  // namespace zelldev
