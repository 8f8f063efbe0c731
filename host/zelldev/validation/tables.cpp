// The descriptor and the engine's tables: every record and string the
// interface hands over, for every index a host might pass.
#include <climits>
#include <cmath>
#include <cstring>
#include <set>

#include "host/zelldev/text.hpp"
#include "host/zelldev/validation/checks.hpp"

namespace zelldev::validation {

namespace {

// Collects problems; the verdict shows the first few.
struct Problems {
    // Problems in the order they were found; verdict's detail quotes the first.
    std::vector<std::string> list;
    void add(const std::string& text) { list.push_back(text); }
    // Adds a problem only when the string is null or unterminated within 64 KiB, as "engine 0 id
    // is null".
    void string(const std::string& what, const char* text) {
        std::string problem;
        if (!validString(text, problem)) add(what + " is " + problem);
    }
    // No problems gives a PASS with `passed`. Otherwise the FAIL detail gives the count and the
    // first problem, and the continuation lines list up to eight. For 11 problems the lines are
    // the first 8 plus "... and 3 more".
    void verdict(Report& report, const std::string& check, const std::string& passed) const {
        if (list.empty()) {
            report.pass(check, passed);
            return;
        }
        std::vector<std::string> shown(list.begin(), list.begin() + std::min<std::size_t>(list.size(), 8));
        if (list.size() > shown.size()) shown.push_back("... and " + std::to_string(list.size() - shown.size()) + " more");
        report.fail(check, std::to_string(list.size()) + (list.size() == 1 ? " problem: " : " problems, first: ") +
                               list.front(),
                    shown);
    }
};

// A null table with a positive count is one problem, and its entries are not read. Otherwise every
// entry's names, kind, default and choice fields are checked.
void checkKnobTable(Problems& problems, const std::string& where, const zell::KnobInfo* table, int count) {
    if (count > 0 && table == nullptr) {
        problems.add(where + ": " + std::to_string(count) + " knobs but no table");
        return;
    }
    for (int i = 0; i < count; ++i) {
        const zell::KnobInfo& knob = table[i];
        const std::string at = where + " knob " + std::to_string(i);
        problems.string(at + " name", knob.name);
        problems.string(at + " short name", knob.shortName);
        const auto kind = static_cast<int>(knob.kind);
        // Kinds are compared as integers, so any number past Pitch's is reported.
        if (kind > static_cast<int>(zell::KnobKind::Pitch)) problems.add(at + ": unknown kind " + std::to_string(kind));
        // Written as a negated range test so that a NaN default fails it too.
        if (!(knob.defaultValue >= 0.0f && knob.defaultValue <= 1.0f))
            problems.add(at + ": default " + showValue(knob.defaultValue) + " outside 0..1");
        // A Choice knob needs at least one choice and a text array; only then is each choice text
        // checked.
        if (knob.kind == zell::KnobKind::Choice) {
            if (knob.choiceCount < 1) problems.add(at + ": a Choice knob with " + std::to_string(knob.choiceCount) + " choices");
            else if (knob.choices == nullptr) problems.add(at + ": a Choice knob without choice texts");
            else
                for (int c = 0; c < knob.choiceCount; ++c)
                    problems.string(at + " choice " + std::to_string(c), knob.choices[c]);
        } else if (knob.choiceCount != 0 || knob.choices != nullptr) {
            // A non-Choice knob must have a zero choice count and a null array.
            problems.add(at + ": choices on a knob that is not a Choice knob");
        }
    }
}

// Compares only kind, choice count and name; defaults, short names and choice texts may differ.
// The same pointer matches without reading, and a null and a non-null table differ.
bool sameTable(const zell::KnobInfo* a, const zell::KnobInfo* b, int count) {
    if (a == b) return true;
    if (a == nullptr || b == nullptr) return false;
    for (int i = 0; i < count; ++i) {
        if (a[i].kind != b[i].kind || a[i].choiceCount != b[i].choiceCount) return false;
        if ((a[i].name == nullptr) != (b[i].name == nullptr)) return false;
        if (a[i].name != nullptr && std::strcmp(a[i].name, b[i].name) != 0) return false;
    }
    return true;
}

// True for the same pointer (both null included) or equal contents.
bool sameText(const char* a, const char* b) {
    return a == b || (a != nullptr && b != nullptr && std::strcmp(a, b) == 0);
}

}  // namespace

// Checks every string of the descriptor and each engine entry, and that engine ids are unique. An
// id that is not a valid string is reported once and kept out of the uniqueness set. Name and
// version reach the PASS detail only when no problem was found, since only then are both known to
// be valid strings.
void checkDescriptor(Context& context) {
    Problems problems;
    const zell::PluginDescriptor& descriptor = context.plugin.descriptor();
    problems.string("name", descriptor.name);
    problems.string("version", descriptor.version);
    std::set<std::string> ids;
    for (std::uint32_t e = 0; e < descriptor.engineCount; ++e) {
        const zell::EngineInfo& info = descriptor.engines[e];
        const std::string at = "engine " + std::to_string(e);
        problems.string(at + " id", info.id);
        problems.string(at + " label", info.label);
        if (info.create == nullptr) problems.add(at + ": no create function");
        std::string problem;
        if (validString(info.id, problem) && !ids.insert(info.id).second)
            problems.add(at + ": id " + info.id + " is not unique");
    }
    // A second call of the entry point must describe the same plug-in.
    const zell::PluginDescriptor* again = context.plugin.entry()(nullptr);
    // Only the engine count and name are compared with the first answer.
    if (again == nullptr || again->engineCount != descriptor.engineCount || !sameText(again->name, descriptor.name))
        problems.add("a second call of zell_plugin_entry describes another plug-in");
    std::string detail = "API " + std::to_string(descriptor.apiVersion) + ", " +
                         counted(descriptor.engineCount, "engine");
    if (problems.list.empty()) detail = std::string(descriptor.name) + " " + descriptor.version + ", " + detail;
    problems.verdict(context.report, "descriptor", detail);
}

// Reads every table of one fresh engine, including deliberately bad indices. A crash here is
// reported by the runner as the check's verdict.
void checkTables(Context& context) {
    Problems problems;
    const zellhost::EnginePtr engine = context.createEngine();
    if (!engine) {
        context.report.fail("tables", "create returned no engine");
        return;
    }
    zell::Engine& e = *engine;
    problems.string("name", e.name());
    problems.string("subtitle", e.subtitle());
    problems.string("description", e.description());
    problems.string("help", e.help());
    problems.string("tag id", e.tag().id);

    // The unnamed entries answer a constant; the ones that answer nothing
    // must at least do nothing harmful.
    if (e.reserved9() != e.reserved9() || e.reserved14() != e.reserved14() || e.reserved15() != e.reserved15() ||
        e.reserved29() != e.reserved29() || e.reserved31() != e.reserved31())
        problems.add("an unnamed entry answers differently on a second call");
    if (!sameText(e.reserved32(), e.reserved32())) problems.add("unnamed entry 32 answers differently on a second call");
    // The answers are ignored: these calls only have to return without harm.
    e.reserved11();
    e.reserved12();
    e.reserved30();
    e.reserved34();

    // A count outside 0..kGlobalKnobCount skips the global table, so an unsized table is never
    // read.
    const int globalCount = e.knobCount();
    if (globalCount < 0 || globalCount > zell::kGlobalKnobCount)
        problems.add("knobCount " + std::to_string(globalCount) + " outside 0.." + std::to_string(zell::kGlobalKnobCount));
    else
        checkKnobTable(problems, "global", e.knobs(), globalCount);

    const int drums = e.drumCount();
    // An out-of-range drum count skips every per-drum check, including the clamping and note
    // tests.
    if (drums < 0 || drums > zell::kDrumCount) {
        problems.add("drumCount " + std::to_string(drums) + " outside 0.." + std::to_string(zell::kDrumCount));
    } else {
        for (int d = 0; d < drums; ++d) {
            const std::string at = "drum " + std::to_string(d);
            problems.string(at + " name", e.drumName(d));
            problems.string(at + " short name", e.drumShortName(d));
            const int count = e.drumKnobCount(d);
            if (count < 0 || count > zell::kKnobsPerDrum) problems.add(at + ": knob count " + std::to_string(count));
            else checkKnobTable(problems, at, e.drumKnobs(d), count);
        }
        // Out of range, every answer is the nearest drum's.
        if (drums > 0) {
            // With 12 drums, −1000 and INT_MIN must answer as drum 0, while 12, 1000 and INT_MAX
            // must answer as drum 11.
            for (const int d : {-1, -2, -1000, INT_MIN, drums, drums + 1, 1000, INT_MAX}) {
                const int nearest = d < 0 ? 0 : drums - 1;
                const std::string at = "drum index " + std::to_string(d);
                const char* name = e.drumName(d);
                const char* shortName = e.drumShortName(d);
                problems.string(at + " name", name);
                problems.string(at + " short name", shortName);
                if (!sameText(name, e.drumName(nearest)) || !sameText(shortName, e.drumShortName(nearest)))
                    problems.add(at + ": names are not drum " + std::to_string(nearest) + "'s");
                const int count = e.drumKnobCount(d);
                // The tables are compared only when the counts agree and lie within range, so
                // sameTable never reads past a valid table.
                if (count != e.drumKnobCount(nearest)) {
                    problems.add(at + ": knob count " + std::to_string(count) + " is not drum " +
                                 std::to_string(nearest) + "'s");
                } else if (count >= 0 && count <= zell::kKnobsPerDrum &&
                           !sameTable(e.drumKnobs(d), e.drumKnobs(nearest), count)) {
                    problems.add(at + ": knob table is not drum " + std::to_string(nearest) + "'s");
                }
            }
            // The notes are the extremes, every note from −300 to 300, and 2000 draws from stream
            // 1, so they repeat for a given seed and engine. Only the first wrong answer is
            // recorded, however many there are.
            auto random = context.random(1);
            std::vector<int> notes = {INT_MIN, INT_MIN + 1, -129, -1, INT_MAX, INT_MAX - 1};
            for (int n = -300; n <= 300; ++n) notes.push_back(n);
            for (int i = 0; i < 2000; ++i) notes.push_back(static_cast<int>(random()));
            int wrong = 0;
            for (const int note : notes) {
                const int drum = e.drumForNote(note);
                if ((drum < 0 || drum >= drums) && wrong++ == 0)
                    problems.add("drumForNote(" + std::to_string(note) + ") = " + std::to_string(drum) +
                                 ", not a drum");
            }
        }
    }

    // The status text gets the global defaults from a usable table, or all zeros when the count or
    // table is unusable.
    zell::GlobalKnobValues defaults{};
    if (globalCount >= 0 && globalCount <= zell::kGlobalKnobCount && e.knobs() != nullptr)
        for (int i = 0; i < globalCount; ++i) defaults.values[i] = e.knobs()[i].defaultValue;
    const std::string status = e.statusText(&defaults);
    if (status.find('\0') != std::string::npos) problems.add("statusText holds a NUL byte");

    // The PASS detail restates what was covered.
    problems.verdict(context.report, "tables",
                     counted(globalCount, "global knob") + ", " + counted(drums, "drum") +
                         "; every index, out-of-range ones clamped, every note a drum");
}

}  // namespace zelldev::validation
