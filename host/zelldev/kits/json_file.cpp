#include "host/zelldev/kits/json_file.hpp"

#include <algorithm>
#include <set>
#include <vector>

#include "host/zelldev/input_error.hpp"

namespace zelldev {

namespace {

using Json = nlohmann::ordered_json;

// The first pass over the text: follows where each value sits, so that a
// number that overflows and a key given twice can be named by their JSON
// pointers, which the library's own messages never say.
class PlaceFinder final : public nlohmann::json_sax<Json> {
public:
    PlaceFinder(const std::string& text, const std::string& file) : text_(text), file_(file) {}

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }

    bool start_object(std::size_t) override { return open(true); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& key) override {
        Level& level = levels_.back();
        level.key = key;
        if (!level.keys.insert(key).second)
            warn(file_ + ": " + here() + ": given twice in one object; the later value counts");
        return true;
    }

    bool parse_error(std::size_t position, const std::string& token,
                     const nlohmann::detail::exception& error) override {
        if (error.id == 406) {
            const std::string shown = token.size() > 24 ? token.substr(0, 20) + "… (" +
                                                              std::to_string(token.size()) + " characters)"
                                                        : token;
            throw InputError(file_, here().empty() ? "/" : here(),
                             "the number " + shown + " is too large to read");
        }
        // The library says "[json.exception.parse_error.101] parse error at
        // line 3, column 5: what went wrong"; keep the reason, and find the
        // place from the byte it stopped at.
        const std::string what = error.what();
        const size_t colon = what.find(": ", what.find(" at "));
        const std::string reason = colon == std::string::npos ? "" : ": " + what.substr(colon + 2);
        const size_t stop = std::min(position, text_.size());
        const size_t lineStart = text_.rfind('\n', stop == 0 ? 0 : stop - 1);
        const int line = 1 + static_cast<int>(std::count(text_.begin(), text_.begin() + stop, '\n'));
        const int column = static_cast<int>(lineStart == std::string::npos || stop == 0
                                                ? stop
                                                : stop - lineStart - 1);
        throw InputError(file_, line, std::max(column, 1), "not valid JSON" + reason);
    }

private:
    struct Level {
        bool object;
        std::string pointer;  // of the object or array itself
        std::string key;      // the member being read
        size_t index = 0;     // the element being read
        std::set<std::string> keys;
    };

    // The pointer of the value being read.
    std::string here() const {
        if (levels_.empty()) return "";
        const Level& level = levels_.back();
        return level.object ? jsonPointer(level.pointer, level.key)
                            : jsonPointer(level.pointer, level.index);
    }

    bool value() {
        if (!levels_.empty() && !levels_.back().object) ++levels_.back().index;
        return true;
    }
    bool open(bool object) {
        levels_.push_back({object, here(), "", 0, {}});
        return true;
    }
    bool close() {
        levels_.pop_back();
        return value();
    }

    const std::string& text_;
    const std::string& file_;
    std::vector<Level> levels_;
};

}  // namespace

std::string jsonPointer(const std::string& parent, const std::string& key) {
    std::string escaped;
    for (char c : key) escaped += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
    return parent + "/" + escaped;
}

std::string jsonPointer(const std::string& parent, size_t index) {
    return parent + "/" + std::to_string(index);
}

nlohmann::ordered_json parseJson(const std::string& text, const std::string& file) {
    PlaceFinder finder(text, file);
    Json::sax_parse(text, &finder);
    // Whatever the first pass let through parses.
    return Json::parse(text);
}

}  // namespace zelldev
