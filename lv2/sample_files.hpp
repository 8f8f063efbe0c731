// The files the two sample voices play, chosen by path: decoded off the
// audio thread, handed to the engine's sample slots, and reported through
// the host's log when a file cannot be played.
//
// Every member is for threads other than the audio thread (instantiate,
// activate, the worker, state save and restore); the instrument calls them
// one at a time. The audio thread only ever sees the buffers through the
// engine's slots.
#pragma once

#include <array>
#include <string>

#include <lv2/log/logger.h>

#include "lv2/port_layout.hpp"
#include "plugin/engine.hpp"

namespace korravellin_lv2 {

class SampleFiles {
public:
    // voiceNames: "SAMPLE 1", "SAMPLE 2", as the log names the voices.
    SampleFiles(const zell::HostServices* decoder, const LV2_Log_Logger& logger,
                std::array<std::string, kSampleVoices> voiceNames);

    // Voice k plays `path` from now on: decodes it and keeps the buffer. A
    // file that is missing or not a sound file libsndfile reads leaves the
    // voice silent, says so in the host's log naming the file, and is still
    // the voice's file (it plays once it is back and chosen or restored
    // again). An empty path: silent, without a word.
    zell::SamplePtr choose(int voice, const std::string& path);

    const std::string& path(int voice) const { return paths_[voice]; }

    // Makes the voices' buffers the ones the engine's next hits take.
    void handOver(zell::Korravellin& engine) const;

private:
    const zell::HostServices* decoder_;
    LV2_Log_Logger logger_;  // a copy: the logging calls take it by pointer
    const std::array<std::string, kSampleVoices> voiceNames_;
    std::array<std::string, kSampleVoices> paths_;
    std::array<zell::SamplePtr, kSampleVoices> buffers_;
};

}  // namespace korravellin_lv2
