// Engine start and destruction, sample loading and the loader thread.
#include "knobs/knob_tables.hpp"
#include "plugin/engine.hpp"

namespace zell {

void Korravellin::start() {
    drumKnobTables();
    for (Voice& voice : voices) voice = Voice{};
    lamp.prepareLines();
    noise.seed();
}

SamplePtr Korravellin::loadSample(std::int32_t) { return std::make_shared<const SampleBuf>(); }

void Korravellin::runSampleLoader() {}

void Korravellin::stopLoader() {
    loaderStop.store(true);
    loaderWake.notify_all();
    if (loaderThread.joinable()) loaderThread.join();
}

Korravellin::~Korravellin() { stopLoader(); }

}  // namespace zell
