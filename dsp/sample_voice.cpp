// The SAMPLE 1 / SAMPLE 2 drum model.
#include "plugin/engine.hpp"

namespace zell {

bool Korravellin::renderSampleVoice(int, Voice&, const float*, int, float*) { return false; }

}  // namespace zell
