// The built-in demo: four bars that play every drum, both sample voices and
// the LAMP, with a CARPET sweep and a change of effect along the way.
#pragma once

namespace zelldev {

// A step pattern, in the format `parsePattern` reads.
extern const char* const kDemoPattern;
// A kit with automation, in the format `parseKit` reads; its times suit the
// pattern's own tempo.
extern const char* const kDemoKit;

}  // namespace zelldev
