/*
 * Two jobs on sample folders, done before the plug-in loads. keepComplainingFilesFromLoader
 * decodes every listed entry with libsndfile while StderrCapture sends standard error into an
 * in-memory file, cuts what the MPEG decoder printed down to its first sentence, warns, and hands
 * all complaining paths to keepFromLoader in one call. convertSampleFolder collects a folder's
 * FLAC, AIFF and Ogg files, writes each as WAV into an OutputSet, and commits them only after
 * every file is written, so a throw part way never reaches the commit.
 */
#include "host/zelldev/kits/sample_folders.hpp"

#include <sndfile.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include "host/zelldev/input_error.hpp"
#include "host/zelldev/render/loader_watch.hpp"
#include "host/zelldev/output/output_file.hpp"
#include "host/zelldev/text.hpp"

namespace zelldev {

namespace {

namespace fs = std::filesystem;

// Whatever the libraries print to standard error in the meantime, kept
// instead of shown.
class StderrCapture {
public:
    // Flushing first sends text buffered earlier to the real standard error; saved_ keeps the old
    // descriptor for restore. If memfd_create or dup fails, standard error is left where it was.
    StderrCapture() {
        std::fflush(stderr);
        file_ = memfd_create("zelldev-stderr", 0);
        saved_ = dup(STDERR_FILENO);
        if (file_ >= 0 && saved_ >= 0) dup2(file_, STDERR_FILENO);
    }
    // Restores standard error even when text() was never called.
    ~StderrCapture() {
        restore();
        if (file_ >= 0) close(file_);
    }

    // What was printed, its lines joined by spaces.
    std::string text() {
        // Restoring first flushes stdio's buffer into the memory file and ends the capture, so
        // nothing after this is caught.
        restore();
        std::string text;
        char buffer[4096];
        // The writes leave the shared offset at the end, so pread from offset text.size() reads
        // from the start in 4096-byte pieces without moving it.
        for (ssize_t n; file_ >= 0 && (n = pread(file_, buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0;)
            text.append(buffer, static_cast<size_t>(n));
        return oneLine(text);
    }

private:
    void restore() {
        // saved_ is set to -1 after the first call, so the second call, from text() then the
        // destructor, does nothing.
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }

    int file_ = -1;
    int saved_ = -1;
};

// What decoding the file with libsndfile prints, or empty if it says nothing
// (or the file is no MPEG audio, which decodes without a word).
std::string decoderComplaint(const std::string& path) {
    StderrCapture capture;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file != nullptr) {
        // Only MPEG Layer I, II and III are read through; other files are just opened and closed.
        const int subtype = info.format & SF_FORMAT_SUBMASK;
        if (subtype == SF_FORMAT_MPEG_LAYER_I || subtype == SF_FORMAT_MPEG_LAYER_II ||
            subtype == SF_FORMAT_MPEG_LAYER_III) {
            // Reads to the end so the decoder meets every frame; the samples are thrown away.
            // max(channels, 1) keeps the buffer from being empty.
            std::vector<float> chunk(4096 * static_cast<size_t>(std::max(info.channels, 1)));
            while (sf_readf_float(file, chunk.data(), 4096) > 0) {
            }
        }
        sf_close(file);
    }
    std::string said = capture.text();
    // mpg123 starts each line with "Note: ".
    for (size_t at; (at = said.find("Note: ")) != std::string::npos;) said.erase(at, 6);
    // Its first sentence says what is wrong.
    const size_t stop = said.find(". ");
    // "Note: Bad frame. Note: Resync." becomes "Bad frame. Resync." and then "Bad frame"; the loop
    // below drops trailing spaces and dots.
    if (stop != std::string::npos) said.erase(stop);
    while (!said.empty() && (said.back() == ' ' || said.back() == '.')) said.pop_back();
    return said;
}

// Makes sf_close run on every way out, the throws below included.
struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfilePtr = std::unique_ptr<SNDFILE, SndfileCloser>;

void convertFile(const fs::path& source, PendingFile& file) {
    const std::string sourceName = validUtf8(source.string());
    const std::string targetName = validUtf8(file.target());
    SF_INFO info{};
    const SndfilePtr in(sf_open(source.c_str(), SFM_READ, &info));
    if (!in) throw std::runtime_error(sourceName + ": cannot read: " + sf_strerror(nullptr));
    SF_INFO out{};
    out.samplerate = info.samplerate;
    out.channels = info.channels;
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    // 16-bit and signed or unsigned 8-bit sources become 16-bit WAV; every other subtype, float
    // and compressed ones included, becomes 24-bit.
    out.format = SF_FORMAT_WAV | (subtype == SF_FORMAT_PCM_16 || subtype == SF_FORMAT_PCM_S8 ||
                                          subtype == SF_FORMAT_PCM_U8
                                      ? SF_FORMAT_PCM_16
                                      : SF_FORMAT_PCM_24);
    // SF_FALSE leaves the descriptor open for PendingFile, which closes it at the end.
    SndfilePtr writer(sf_open_fd(file.descriptor(), SFM_WRITE, &out, SF_FALSE));
    if (!writer) throw std::runtime_error(targetName + ": cannot write: " + sf_strerror(nullptr));
    // With clipping on, float samples beyond full scale are written as full scale instead of
    // wrapping in the integer file.
    sf_command(writer.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
    std::vector<float> chunk(static_cast<size_t>(4096) * static_cast<size_t>(info.channels));
    for (;;) {
        const sf_count_t got = sf_readf_float(in.get(), chunk.data(), 4096);
        if (got <= 0) break;
        // A short write counts as a failure.
        if (sf_writef_float(writer.get(), chunk.data(), got) != got)
            throw std::runtime_error(targetName + ": cannot write: " + sf_strerror(writer.get()));
    }
    // A read error ends the loop just as the end of the file does, so it is told apart here.
    if (sf_error(in.get()) != SF_ERR_NO_ERROR)
        throw std::runtime_error(sourceName + ": cannot read: " + sf_strerror(in.get()));
    // release() hands the handle to sf_close so the closer does not close it a second time; a
    // failing close is an error too.
    if (sf_close(writer.release()) != 0) throw std::runtime_error(targetName + ": cannot write");
    file.close();
}

}  // namespace

void keepComplainingFilesFromLoader(const SampleFolders& folders) {
    std::vector<std::string> refused;
    for (const SampleEntry& entry : folders.entries()) {
        const std::string complaint = decoderComplaint(entry.path);
        if (complaint.empty()) continue;
        warn(validUtf8(entry.path) + ": its MPEG audio is damaged (the decoder says: " + validUtf8(complaint) +
             "); zelldev does not hand it to the plug-in, so it plays as silence");
        refused.push_back(entry.path);
    }
    // Called once with the whole list, even when it is empty.
    keepFromLoader(refused);
}

int convertSampleFolder(const std::string& from, const std::string& to) {
    std::vector<fs::path> sources;
    std::error_code error;
    for (fs::directory_iterator entry(from, error); !error && entry != fs::directory_iterator();
         entry.increment(error)) {
        const std::string type = soundType(entry->path().filename().string());
        // Only FLAC, AIFF and Ogg by extension in any case; .wav files and everything else are
        // skipped.
        if (!type.empty() && type != "WAV") sources.push_back(entry->path());
    }
    // A listing error stops the loop and throws here, before the target folder is made.
    if (error) throw std::runtime_error(validUtf8(from) + ": cannot list: " + error.message());
    // Sorting fixes the conversion order, so the same file fails first on every run.
    std::sort(sources.begin(), sources.end());
    OutputSet outputs;
    outputs.makeFolder(to);
    for (const fs::path& source : sources)
        convertFile(source, outputs.add((fs::path(to) / source.filename().replace_extension(".wav")).string()));
    outputs.commit();
    return static_cast<int>(sources.size());
}

}  // namespace zelldev
