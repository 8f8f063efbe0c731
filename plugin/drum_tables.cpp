#include "plugin/drum_tables.hpp"

#include "library/sample_library.hpp"

namespace zell {

const DrumKnobTables& drumKnobTables() {
    // Built in place, so the name pointers never see their texts move.
    struct Built : DrumKnobTables {
        Built() { buildDrumKnobTables(*this, sampleLibrary().choices); }
    };
    static const Built tables;
    return tables;
}

}  // namespace zell
