// Step patterns: a groove a person writes by hand.
//
//   # a comment runs to the end of its line
//   tempo 120          beats per minute (default 120)
//   steps 16           steps per four-beat bar (default 16: sixteenth notes)
//   BD.M   x...x...x...x...
//   MYRRH SNARE  ....X.......X..o
//   CH     x.x.
//
// A drum is named by its name or its code; its steps are the last word of
// the line: '.' or '-' rest, 'x' a hit at velocity 0.8, 'X' an accent at
// 1.0, 'o' a ghost at 0.4, '|' marks a bar and takes no time. The pattern is
// as long as its longest row; a shorter row repeats from its start. Drum
// names match in any case.
#pragma once

#include <string>
#include <vector>

#include "host/zelldev/kits/knob_directory.hpp"
#include "host/zelldev/score/score.hpp"

namespace zelldev {

struct Pattern {
    struct Row {
        int drum;
        std::vector<float> velocities;  // one per step, 0 for a rest
        int line;        // where its steps are, for messages
        int column;
        int longestBar;  // most steps between two '|'
    };

    double tempo = 120.0;
    int stepsPerBar = 16;
    std::vector<Row> rows;

    int length() const;  // steps in the longest row
    int bars() const;    // the longest row, rounded up to whole bars
};

// Reads a pattern; throws InputError naming the file, line and column, and
// warns about a row with more steps than a bar and no '|' marking bars.
Pattern parsePattern(const std::string& text, const std::string& file,
                     const KnobDirectory& directory);

// The hits of `bars` bars of the pattern (it repeats to fill them) at
// `tempo` beats per minute; the score lasts exactly those bars.
Score scorePattern(const Pattern& pattern, double tempo, int bars);

}  // namespace zelldev
