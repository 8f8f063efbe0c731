#include "host/sndfile_decoder.hpp"

#include <sndfile.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace zellhost {

namespace {

// Bytes per sample of the fixed-width sample formats, 0 for the others.
int sampleBytes(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
            return 1;
        case SF_FORMAT_PCM_16:
            return 2;
        case SF_FORMAT_PCM_24:
            return 3;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:
            return 4;
        case SF_FORMAT_DOUBLE:
            return 8;
        default:
            return 0;
    }
}

// libsndfile quietly shortens a file whose data chunk runs past the end of
// the file; such a file was cut off and is not played at all.
bool cutShort(SNDFILE* file, const SF_INFO& info) {
    const int width = sampleBytes(info.format);
    if (width == 0) return false;
    SF_CHUNK_INFO wanted{};
    std::snprintf(wanted.id, sizeof wanted.id, "data");
    wanted.id_size = 4;
    SF_CHUNK_ITERATOR* chunk = sf_get_chunk_iterator(file, &wanted);
    if (chunk == nullptr) return false;
    SF_CHUNK_INFO found{};
    if (sf_get_chunk_size(chunk, &found) != SF_ERR_NO_ERROR) return false;
    if (found.datalen == UINT32_MAX) return false;  // written as a stream: length unknown
    const sf_count_t declared = found.datalen / (static_cast<sf_count_t>(width) * info.channels);
    return info.frames < declared;
}

}  // namespace

std::int32_t sndfileDecodeWav(const char* path, float** samples, std::int32_t* channels,
                              std::int32_t* sampleRate) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (file == nullptr) return 0;

    const sf_count_t frames = info.frames;
    const bool sane = info.channels >= 1 && info.samplerate >= 1 && frames >= 1 &&
                      frames <= INT32_MAX / info.channels && !cutShort(file, info);
    float* data = nullptr;
    if (sane) data = static_cast<float*>(std::malloc(sizeof(float) * frames * info.channels));
    // A file that ends early is treated as unreadable rather than half-played.
    if (data == nullptr || sf_readf_float(file, data, frames) != frames) {
        std::free(data);
        sf_close(file);
        return 0;
    }
    sf_close(file);
    *samples = data;
    *channels = info.channels;
    *sampleRate = info.samplerate;
    return static_cast<std::int32_t>(frames);
}

void sndfileFreeDecoded(float* samples) { std::free(samples); }

const zell::HostServices& sndfileServices() {
    static const zell::HostServices services = {nullptr, nullptr, nullptr, &sndfileDecodeWav,
                                                &sndfileFreeDecoded};
    return services;
}

}  // namespace zellhost
