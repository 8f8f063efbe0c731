/*
 * Holds the built-in groove as two text constants, a step pattern and a kit, which are parsed the
 * same way as a user's pattern and kit.
 */
#include "host/zelldev/score/demo.hpp"

namespace zelldev {

// Bars last 240 / 104 = 2.3077 s.
const char* const kDemoPattern = R"(# zelldev demo groove
tempo 104
steps 16
BD.M   X.....x...X.....|X.....x...X..x..|X.....x...X.....|X.....x...X.x.X.
BD.A   ................|................|x.......x.......|x.......x..x....
SD.M   ....X.......X...|....X.......X..o|....X.......X...|....X.......X.XX
SD.A   ..............o.|........o.....o.|..............o.|....o...o.o.o.o.
CLAP   ................|............X...|................|............X...
TAMB   ..x...x...x...x.
CH     x.x.x.x.x.x.x.xx|x.x.x.x.x.x.x.x.|x.x.x.x.x.x.x.xx|x.x.x.x.x.......
OH     ..............x.|..............x.|..............x.|........x.......
MTL    ........o.......|..x.............|........o.......|..x.......x.....
CYM    ................|................|X...............|................
S1     ................|................|x...x...x...x...|x...x...x...x...
S2     X...............|................|................|................
)";

// The automation times fall just before bar lines at 104 beats per minute: bars end at 2.308,
// 4.615, 6.923 and 9.231 seconds, so 2.3, 4.6, 6.9 and 9.2 each lead the next bar or the groove's
// end by a few milliseconds.
const char* const kDemoKit = R"({
  "global": { "LAMP": "HALL", "SMOKE": 0.35, "SPELL": 0.5, "WRATH": 0.08 },
  "drums": {
    "MYRRH KICK": { "LEVEL": 0.6 },
    "AMBER KICK": { "LEVEL": 0.7 },
    "MYRRH SNARE": { "LEVEL": 0.75, "RUB": "LAMP" },
    "CLAP": { "LEVEL": 0.8, "RUB": "LAMP" },
    "TAMB": { "LEVEL": 0.65 },
    "CLOSED HAT": { "LEVEL": 0.65 },
    "OPEN HAT": { "LEVEL": 0.6 },
    "METAL": { "LEVEL": 0.6, "RUB": "LAMP" },
    "CYMBAL": { "LEVEL": 0.6 },
    "SAMPLE 1": { "LEVEL": 0.6 },
    "SAMPLE 2": { "LEVEL": 0.65 }
  },
  "automation": [
    { "time": 2.3, "until": 4.0, "global": { "CARPET": 0.12 } },
    { "time": 4.0, "until": 4.6, "global": { "CARPET": 0.5 } },
    { "time": 4.6, "global": { "LAMP": "PING-PONG", "SMOKE": 0.3 } },
    { "time": 6.9, "until": 8.6, "global": { "CARPET": 0.75 } },
    { "time": 9.2, "global": { "CARPET": 0.5 } }
  ]
}
)";

}  // namespace zelldev
