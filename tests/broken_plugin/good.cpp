// The toy as it is: passes every check.
#include "tests/broken_plugin/toy_engine.hpp"

TOY_PLUGIN(toy::ToyEngine)
