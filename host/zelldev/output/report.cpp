/*
 * Prints each written file's one-line summary to standard output and, when its peak passes full
 * scale, also raises a warning through warn.
 */
#include "host/zelldev/output/report.hpp"

#include <iostream>

#include "host/zelldev/input_error.hpp"
#include "host/zelldev/output/loudness.hpp"
#include "host/zelldev/text.hpp"

namespace zelldev {

void reportWritten(const WrittenFile& file) {
    std::cout << file.path << ": peak " << dbfsText(file.peak) << (file.decoded ? " (decoded)" : "");
    if (file.fixedPoint) std::cout << ", " << counted(file.clipped, "sample") << " clipped";
    std::cout << "\n";
    // Full scale is a linear peak of 1.0, so a peak of exactly 1.0 gets no warning.
    if (file.peak <= 1.0f) return;
    warn(file.path + ": peak " + dbfsText(file.peak) + " is above full scale" +
         (file.fixedPoint ? "; " + counted(file.clipped, "sample") + " clipped"
                          : std::string("; most players will clip it")) +
         " (--normalize or --limit keeps it below)");
}

}  // namespace zelldev
