/*
 * Parses the hand-written step format line by line into a Pattern, and turns a Pattern into timed
 * hits. parsePattern drops '#' comments and splits each line into words that keep their columns.
 * It reads each line as a tempo or steps setting, or as a drum row whose last word holds its
 * steps, and throws InputError at the line and column at fault. The bar-length warning runs only
 * after every line is read, so a setting holds for the whole pattern wherever it appears.
 * scorePattern walks bars × stepsPerBar steps and loops each row over its own length.
 */
#include "host/zelldev/score/pattern.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

#include "host/zelldev/input_error.hpp"
#include "host/zelldev/text.hpp"

namespace zelldev {

namespace {

// The ranges parsePattern checks: a tempo in (0, 1000] and steps per bar from 1 to 192.
constexpr double kMaxTempo = 1000.0;
constexpr int kMaxStepsPerBar = 192;

struct Word {
    std::string text;
    int column;  // 1-based
};

// Splits on spaces, tabs and carriage returns, so a CRLF line leaves no stray '\r' on its last
// word.
std::vector<Word> wordsOf(const std::string& line) {
    std::vector<Word> words;
    for (size_t i = 0; i < line.size();) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        words.push_back({line.substr(start, i - start), static_cast<int>(start) + 1});
    }
    return words;
}

// A step's velocity; negative for a character that is not a step.
float stepVelocity(char c) {
    switch (c) {
        case '.':
        case '-': return 0.0f;
        case 'x': return 0.8f;
        case 'X': return 1.0f;
        case 'o': return 0.4f;
        default: return -1.0f;
    }
}

// True only when from_chars reads the whole text: "120bpm" fails. For a double, "1e2" also reads,
// as 100.
template <typename Number>
bool parseWhole(const std::string& text, Number& value) {
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

}  // namespace

int Pattern::length() const {
    size_t longest = 0;
    for (const Row& row : rows) longest = std::max(longest, row.velocities.size());
    return static_cast<int>(longest);
}

// Rounds up: 20 steps at 16 per bar gives (20 + 15) / 16 = 2 bars. A pattern with no steps still
// counts as 1 bar.
int Pattern::bars() const { return std::max(1, (length() + stepsPerBar - 1) / stepsPerBar); }

Pattern parsePattern(const std::string& text, const std::string& file,
                     const KnobDirectory& directory) {
    Pattern pattern;
    std::istringstream lines(text);
    std::string line;
    // Line numbers count every line, blank and comment lines included, so messages point at the
    // file's real lines.
    for (int number = 1; std::getline(lines, line); ++number) {
        line = line.substr(0, line.find('#'));
        const std::vector<Word> words = wordsOf(line);
        if (words.empty()) continue;
        const Word& first = words.front();

        if (first.text == "tempo" || first.text == "steps") {
            const bool tempo = first.text == "tempo";
            const std::string expected = tempo ? "expected \"tempo BPM\" with BPM above 0 and up to 1000"
                                               : "expected \"steps N\" with N a whole number from 1 to 192";
            if (words.size() != 2) throw InputError(file, number, first.column, expected);
            const Word& value = words[1];
            if (tempo) {
                double bpm = 0.0;
                // The negated test also rejects NaN, because both comparisons are false for it;
                // "inf" fails the upper bound.
                if (!parseWhole(value.text, bpm) || !(bpm > 0.0 && bpm <= kMaxTempo))
                    throw InputError(file, number, value.column, expected);
                pattern.tempo = bpm;
            } else {
                int steps = 0;
                if (!parseWhole(value.text, steps) || steps < 1 || steps > kMaxStepsPerBar)
                    throw InputError(file, number, value.column, expected);
                pattern.stepsPerBar = steps;
            }
            continue;
        }

        // A drum's name may hold spaces ("MYRRH KICK"): it is every word but the last.
        std::string name = first.text;
        // For "MYRRH SNARE ....X..." the words are MYRRH, SNARE and the steps, so the name is
        // "MYRRH SNARE".
        for (size_t i = 1; i + 1 < words.size(); ++i) name += " " + words[i].text;
        // A lone word is either a known drum without its steps or an unknown keyword; looking it
        // up chooses the more helpful message.
        if (words.size() == 1) {
            const std::string problem =
                directory.drum(name) >= 0
                    ? "expected the drum's steps after its name"
                    : "expected \"tempo BPM\", \"steps N\" or a drum followed by its steps";
            throw InputError(file, number, first.column, problem);
        }
        const int drum = directory.drum(name);
        if (drum < 0)
            throw InputError(file, number, first.column,
                             "unknown drum \"" + name + "\" (expected one of " + directory.drumNames() + ")");
        const Word& steps = words.back();
        // The column is that of the steps word, so the bar-length warning points at the steps
        // rather than at the name.
        Pattern::Row row{drum, {}, number, steps.column, 0};
        int bar = 0;  // steps since the last '|'
        for (size_t i = 0; i < steps.text.size(); ++i) {
            if (steps.text[i] == '|') {
                bar = 0;
                continue;
            }
            // For "x...x...|x.x." bar counts to 8, resets at '|', then counts to 4, so longestBar
            // is 8. A '|' adds no velocity and so takes no time.
            row.longestBar = std::max(row.longestBar, ++bar);
            const float velocity = stepVelocity(steps.text[i]);
            if (velocity < 0.0f)
                throw InputError(file, number, steps.column + static_cast<int>(i),
                                 std::string("unexpected step '") + steps.text[i] +
                                     "' (expected '.' or '-' rest, 'x' hit, 'X' accent, 'o' ghost, '|' bar)");
            row.velocities.push_back(velocity);
        }
        // A steps word made only of '|' characters holds no steps.
        if (row.velocities.empty())
            throw InputError(file, number, steps.column, "expected at least one step");
        pattern.rows.push_back(std::move(row));
    }
    if (pattern.rows.empty())
        throw InputError(file, "", "no drum rows (expected lines such as \"BD.M x...x...\")");
    // More steps than a bar holds, with no '|' to say so, is more than one bar.
    for (const Pattern::Row& row : pattern.rows)
        if (row.longestBar > pattern.stepsPerBar)
            warn(file + ":" + std::to_string(row.line) + ":" + std::to_string(row.column) + ": " +
                 std::to_string(row.longestBar) + " steps without a '|', more than a bar of " +
                 std::to_string(pattern.stepsPerBar) + " (steps " + std::to_string(pattern.stepsPerBar) +
                 "); the row plays over " + counted((row.longestBar + pattern.stepsPerBar - 1) / pattern.stepsPerBar, "bar"));
    return pattern;
}

// Timing uses the tempo and bars passed in, not pattern.tempo. At 120 BPM and 16 steps,
// stepSeconds = 240 / 1920 = 0.125 s.
Score scorePattern(const Pattern& pattern, double tempo, int bars) {
    // A four-beat bar lasts 240 / tempo seconds.
    const double stepSeconds = 240.0 / (tempo * pattern.stepsPerBar);
    const int steps = bars * pattern.stepsPerBar;
    Score score;
    for (int step = 0; step < steps; ++step) {
        for (const Pattern::Row& row : pattern.rows) {
            // Each row loops by its own length: a 4-step row at step 9 uses velocity 9 % 4 = 1.
            const float velocity = row.velocities[step % row.velocities.size()];
            // Rests (0) add no hit. Hits come out step by step, rows in file order within a step,
            // so frames never decrease.
            if (velocity > 0.0f) score.hits.push_back({frameAt(step * stepSeconds), row.drum, velocity});
        }
    }
    // The frame where step `steps` would fall: 2 bars at 120 BPM and 16 steps is 32 × 0.125 = 4 s,
    // 192000 frames.
    score.length = frameAt(steps * stepSeconds);
    return score;
}

}  // namespace zelldev
