// Engine start and destruction, and the loader thread that decodes the
// samples the FILE knobs ask for.
#include <chrono>
#include <system_error>

#include "knobs/choice_index.hpp"
#include "knobs/knob_tables.hpp"
#include "library/sample_library.hpp"
#include "plugin/engine.hpp"

namespace zell {

namespace {

// How long the loader sleeps between looks at the requests. The audio thread
// only stores a request (waking a thread is a system call), so this period
// is how soon a FILE change is served, besides the decoding time.
constexpr auto kLoaderWaitPeriod = std::chrono::milliseconds(10);

}  // namespace

void Korravellin::start() {
    for (Voice& voice : voices) voice = Voice{};
    lamp.prepareLines();
    noise.seed();

    const DrumKnobTables& tables = drumKnobTables();
    const std::int32_t entries = sampleLibrary().count();
    for (int k = 0; k < 2; ++k) {
        // The FILE default, not the host's current value: the first sounding
        // block asks for that one.
        const float fileDefault = tables.knobs[kSample1 + k][0].defaultValue;
        const std::int32_t index = choiceIndex(fileDefault, entries);
        // Loaded before requested, so a loader still running finds nothing to do.
        loadedIndex[k].store(index);
        requestedIndex[k].store(index);
        sampleSlot[k].publish(loadSample(index));
    }

    stopLoader();
    loaderStop.store(false);
    try {
        loaderThread = std::thread(&Korravellin::runSampleLoader, this);
    } catch (const std::system_error& error) {
        // Same error number, in the words the host is told to expect.
        throw std::system_error(error.code().value(), std::system_category(),
                                "thread constructor failed");
    }
}

void Korravellin::runSampleLoader() {
    std::unique_lock<std::mutex> lock(loaderMutex);
    while (!loaderStop.load()) {
        // Woken (by start or destruction), timed out or spuriously woken:
        // all three just look again.
        loaderWake.wait_for(lock, kLoaderWaitPeriod);
        for (int k = 0; k < 2; ++k) {
            if (loaderStop.load()) break;
            const std::int32_t requested = requestedIndex[k].load();
            if (requested == loadedIndex[k].load()) {
                // Buffers the voices have let go of are freed here, never
                // on the audio thread, and without the loader's mutex.
                lock.unlock();
                sampleSlot[k].releaseUnused();
                lock.lock();
                continue;
            }

            // Decoding, the hand-over and freeing old buffers all run
            // without the loader's mutex.
            lock.unlock();
            sampleSlot[k].publish(loadSample(requested));
            lock.lock();
            loadedIndex[k].store(requested);
        }
    }
}

void Korravellin::stopLoader() {
    loaderStop.store(true);
    loaderWake.notify_all();
    if (loaderThread.joinable()) loaderThread.join();
}

// Members then go in reverse order: the wake-up and the thread handle, the
// slots (SAMPLE 2's first), the effect lines, the voices from drum 11 down.
Korravellin::~Korravellin() { stopLoader(); }

}  // namespace zell
