/*
 * Loads the plug-in with null arguments and checks the name its descriptor reports.
 */
#include <gtest/gtest.h>

#include "host/plugin_host.hpp"

TEST(Smoke, LoadsThePlugin) {
    zellhost::Plugin plugin(KORRAVELLIN_PLUGIN, nullptr, nullptr);
    EXPECT_STREQ(plugin.descriptor().name, "KORRAVELLIN");
}
