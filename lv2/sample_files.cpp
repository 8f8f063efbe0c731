#include "lv2/sample_files.hpp"

#include <filesystem>
#include <utility>

#include "library/sample_load.hpp"

namespace korravellin_lv2 {

namespace {

// Not a library entry: the loader's own thread, which would serve library
// entries, never runs in the instrument.
constexpr std::int32_t kNotInLibrary = -1;

// The file a chain of symbolic links ends at, or `path` itself. A host's
// saved state often names a link it made to the user's file; when that
// file is gone, the user wants to hear which one it was.
std::filesystem::path linkedFile(const std::filesystem::path& path) {
    std::filesystem::path file = path;
    std::error_code error;
    for (int hop = 0; hop < 16 && std::filesystem::is_symlink(file, error); ++hop) {
        const std::filesystem::path target = std::filesystem::read_symlink(file, error);
        if (error) break;
        file = (target.is_absolute() ? target : file.parent_path() / target).lexically_normal();
    }
    return file;
}

}  // namespace

SampleFiles::SampleFiles(const zell::HostServices* decoder, const LV2_Log_Logger& logger,
                         std::array<std::string, kSampleVoices> voiceNames)
    : decoder_(decoder), logger_(logger), voiceNames_(std::move(voiceNames)) {
    for (auto& buffer : buffers_) buffer = std::make_shared<zell::SampleBuf>();
}

zell::SamplePtr SampleFiles::choose(int voice, const std::string& path) {
    zell::SamplePtr buffer = zell::loadSampleFile(decoder_, path);
    if (!path.empty() && buffer->data.empty()) {
        std::error_code error;
        const bool there = std::filesystem::exists(path, error);
        const std::string file = linkedFile(path).string();
        const std::string link = file != path ? " (a link to \"" + file + "\")" : "";
        lv2_log_warning(&logger_, "KORRAVELLIN: %s: \"%s\"%s %s; the voice stays silent\n",
                        voiceNames_[voice].c_str(), path.c_str(), link.c_str(),
                        there ? "holds no sound libsndfile can read" : "is missing");
    }
    paths_[voice] = path;
    buffers_[voice] = buffer;
    return buffer;
}

void SampleFiles::handOver(zell::Korravellin& engine) const {
    for (int k = 0; k < kSampleVoices; ++k) engine.sampleLoader().handOver(k, kNotInLibrary, buffers_[k]);
}

}  // namespace korravellin_lv2
