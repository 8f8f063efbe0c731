/*
 * Runs two commands. kitCommand builds the default kit from a fresh engine and writes it as JSON
 * indented by two spaces, either to standard output for "-" or through a PendingFile that is
 * written, then committed. convertCommand converts a sample folder and prints the count.
 */
#include "host/zelldev/kits/command.hpp"

#include <iostream>

#include "host/zelldev/kits/kit.hpp"
#include "host/zelldev/kits/sample_folders.hpp"
#include "host/zelldev/output/output_file.hpp"
#include "host/zelldev/text.hpp"

namespace zelldev {

void kitCommand(const zellhost::Plugin& plugin, const SampleFolders& folders, const std::string& output) {
    const zellhost::EnginePtr engine = plugin.createEngine();
    const std::string text = defaultKit(KnobDirectory(*engine), folders).dump(2) + "\n";
    if (output == "-") {
        std::cout << text;
        return;
    }
    PendingFile file(output);
    file.write(text);
    file.commit();
}

void convertCommand(const std::string& from, const std::string& to) {
    const int converted = convertSampleFolder(from, to);
    std::cout << "converted " << counted(converted, "file") << " into " << to << "\n";
}

}  // namespace zelldev
