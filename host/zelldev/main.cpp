// zelldev: the development host for zell plug-ins.
#include <CLI/CLI.hpp>

#include <iostream>

#include "host/zelldev/info.hpp"

int main(int argc, char** argv) {
    CLI::App app{"zelldev: render, draw and inspect a zell plug-in without the hardware"};
    app.require_subcommand(1);

    std::string pluginPath = zellhost::pluginBesideExecutable();
    std::string primaryDir;
    std::string secondaryDir;
    app.add_option("--plugin", pluginPath, "plug-in shared object")->capture_default_str();
    app.add_option("--primary", primaryDir, "primary sample directory (ride samples first)");
    app.add_option("--secondary", secondaryDir, "secondary sample directory");

    auto* info = app.add_subcommand("info", "the descriptor, drums, knobs and sample list");
    bool asJson = false;
    info->add_flag("--json", asJson, "print JSON");

    CLI11_PARSE(app, argc, argv);

    try {
        const zellhost::Plugin plugin(pluginPath, primaryDir.empty() ? nullptr : primaryDir.c_str(),
                                      secondaryDir.empty() ? nullptr : secondaryDir.c_str());
        if (*info) {
            const nlohmann::json description = zelldev::describePlugin(plugin);
            std::cout << (asJson ? description.dump(2) + "\n" : zelldev::formatDescription(description));
        }
    } catch (const std::exception& error) {
        std::cerr << "zelldev: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
