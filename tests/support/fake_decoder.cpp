/*
 * Puts a scriptable decoder behind the engine's decode hooks. The two free functions forward to
 * the process-wide FakeDecoder, and services() puts them in the HostServices table an engine is
 * created with. A test sets answers and holds first; each decode made by the engine records its
 * file name and thread, blocks while that file is held, then hands out a fresh copy tracked in
 * outstanding_. free() checks every pointer against that set. One mutex guards all state, and the
 * condition variable wakes blocked decodes when a hold is lifted.
 */
#include "tests/support/fake_decoder.hpp"

#include <algorithm>
#include <filesystem>

namespace testsupport {

namespace {

// Matches the signature of the decodeWav slot in HostServices, so its address can go in the table.
std::int32_t fakeDecodeWav(const char* path, float** samples, std::int32_t* channels,
                           std::int32_t* sampleRate) {
    return FakeDecoder::instance().decode(path, samples, channels, sampleRate);
}

void fakeFreeDecoded(float* samples) { FakeDecoder::instance().free(samples); }

}  // namespace

// Mono has one value per frame, so frames is the value count; channels keeps its default of 1.
FakeAnswer monoAnswer(std::vector<float> values, std::int32_t sampleRate) {
    FakeAnswer answer;
    answer.frames = static_cast<std::int32_t>(values.size());
    answer.sampleRate = sampleRate;
    answer.samples = std::move(values);
    return answer;
}

FakeDecoder& FakeDecoder::instance() {
    // A function-local static is built on first use, and C++ makes that first construction
    // thread-safe.
    static FakeDecoder decoder;
    return decoder;
}

const zell::HostServices& FakeDecoder::services() {
    static const zell::HostServices table = {nullptr, nullptr, nullptr, &fakeDecodeWav,
                                             &fakeFreeDecoded};
    return table;
}

void FakeDecoder::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.clear();
    held_.clear();
    order_.clear();
    threads_.clear();
    handedOut_ = 0;
    freed_ = 0;
    strayFrees_ = 0;
}

void FakeDecoder::answer(const std::string& fileName, FakeAnswer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A second answer for the same name replaces the first.
    answers_[fileName] = std::move(answer);
}

void FakeDecoder::hold(const std::string& fileName) {
    std::lock_guard<std::mutex> lock(mutex_);
    held_.insert(fileName);
}

void FakeDecoder::release(const std::string& fileName) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The lock is dropped before notifying, so a woken decode can take the mutex at once;
        // notify_all because each waiter rechecks only its own file.
        held_.erase(fileName);
    }
    released_.notify_all();
}

int FakeDecoder::decodes(const std::string& fileName) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Names are recorded on entry, before the hold, so a decode still blocked is already counted.
    return static_cast<int>(std::count(order_.begin(), order_.end(), fileName));
}

int FakeDecoder::decodesHeld() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_;
}

std::vector<std::string> FakeDecoder::decodeOrder() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return order_;
}

std::vector<std::thread::id> FakeDecoder::decodeThreads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
}

int FakeDecoder::handedOut() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return handedOut_;
}

int FakeDecoder::freed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return freed_;
}

bool FakeDecoder::everyPointerFreedOnce() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return outstanding_.empty() && strayFrees_ == 0 && freed_ == handedOut_;
}

std::int32_t FakeDecoder::decode(const char* path, float** samples, std::int32_t* channels,
                                 std::int32_t* sampleRate) {
    // Only the file name keys answers and records: /a/e03.wav and /b/e03.wav get the same answer.
    const std::string fileName = std::filesystem::path(path).filename().string();
    std::unique_lock<std::mutex> lock(mutex_);
    order_.push_back(fileName);
    threads_.push_back(std::this_thread::get_id());
    ++waiting_;
    // The predicate guards against spurious wakeups, and the lock is released while blocked, so
    // release() and decodesHeld() can run meanwhile.
    released_.wait(lock, [&] { return held_.count(fileName) == 0; });
    --waiting_;

    const auto found = answers_.find(fileName);
    // An unknown file yields 0 frames and leaves all three outputs untouched.
    if (found == answers_.end()) return 0;
    const FakeAnswer& answer = found->second;
    if (!answer.nullPointer) {
        // At least one element, so an empty answer still yields a distinct pointer; the ()
        // zero-fills it.
        float* copy = new float[std::max<std::size_t>(answer.samples.size(), 1)]();
        std::copy(answer.samples.begin(), answer.samples.end(), copy);
        outstanding_.insert(copy);
        ++handedOut_;
        *samples = copy;
    }
    *channels = answer.channels;
    *sampleRate = answer.sampleRate;
    return answer.frames;
}

void FakeDecoder::free(float* samples) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++freed_;
    // erase answers 0 when the pointer is not outstanding.
    if (outstanding_.erase(samples) == 0) {
        ++strayFrees_;  // never handed out, or freed twice: leave it alone
        return;
    }
    // Pairs with the new[] in decode.
    delete[] samples;
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        // One last look after the deadline, so a condition that came true during the final sleep
        // still passes.
        if (std::chrono::steady_clock::now() > deadline) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace testsupport
