// A decodeWav/freeDecoded pair the tests control: what each file decodes to,
// whether a decode waits for the test to let it go, and a record of every
// call and every pointer handed out and freed. Safe from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "plugin/zell_api.hpp"

namespace testsupport {

// What the fake answers for one file (matched by the path's file name).
struct FakeAnswer {
    std::int32_t frames = 0;
    std::int32_t channels = 1;
    std::int32_t sampleRate = 48000;
    std::vector<float> samples;  // interleaved; each decode hands out a fresh copy
    bool nullPointer = false;    // store no pointer at all
};

// A mono 48 kHz answer holding these values.
FakeAnswer monoAnswer(std::vector<float> values, std::int32_t sampleRate = 48000);

class FakeDecoder {
public:
    static FakeDecoder& instance();
    // Services whose decodeWav and freeDecoded are this fake.
    static const zell::HostServices& services();

    // Forgets every answer, hold and record (no decode may be running).
    void reset();
    void answer(const std::string& fileName, FakeAnswer answer);
    // Decodes of this file block, once started, until release.
    void hold(const std::string& fileName);
    void release(const std::string& fileName);

    int decodes(const std::string& fileName) const;
    int decodesHeld() const;                     // decodes blocked in hold right now
    std::vector<std::string> decodeOrder() const;  // file names in call order
    std::vector<std::thread::id> decodeThreads() const;
    int handedOut() const;                       // pointers stored by decodeWav
    int freed() const;                           // freeDecoded calls
    // Every pointer handed out was freed exactly once, and nothing else was.
    bool everyPointerFreedOnce() const;

    std::int32_t decode(const char* path, float** samples, std::int32_t* channels,
                        std::int32_t* sampleRate);
    void free(float* samples);

private:
    mutable std::mutex mutex_;
    std::condition_variable released_;
    std::map<std::string, FakeAnswer> answers_;
    std::set<std::string> held_;
    int waiting_ = 0;
    std::vector<std::string> order_;
    std::vector<std::thread::id> threads_;
    std::set<const float*> outstanding_;
    int handedOut_ = 0;
    int freed_ = 0;
    int strayFrees_ = 0;
};

// Polls `condition` until it holds or `bound` has passed; answers the last look.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds bound = std::chrono::seconds(10));

}  // namespace testsupport
