/*
 * Converts between linear peaks and dBFS and formats a peak for printing: a peak of 0.5 prints as
 * "-6.0 dBFS".
 */
#include "host/zelldev/output/loudness.hpp"

#include <cmath>
#include <cstdio>

namespace zelldev {

double toDbfs(double peak) { return 20.0 * std::log10(peak); }

float fromDbfs(double dbfs) { return static_cast<float>(std::pow(10.0, dbfs / 20.0)); }

std::string dbfsText(double peak) {
    // Zero, negative and NaN peaks all fail this test and print as silence.
    if (!(peak > 0.0)) return "-inf dBFS";
    char text[32];
    std::snprintf(text, sizeof text, "%+.1f dBFS", toDbfs(peak));
    return text;
}

}  // namespace zelldev
