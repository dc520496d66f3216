/*
 * Reads a settings file into a TYPE_INPUT and hands its values out by name. loadInput opens the
 * file on the fixed unit kInputUnit outside the unit registry, notes it as an input of the run,
 * and passes each line through splitSettingLine. Items are stored blank padded, so every lookup
 * compares names with trailing blanks removed. The typed getters go through presentValue, which
 * calls getValue and treats the text None as missing, and then parse with the free-format readers.
 */
#include "io/keyword_input.hpp"

#include <algorithm>
#include <fstream>
#include <string>

#include "diagnostics/console.hpp"
#include "diagnostics/text_fields.hpp"
#include "io/file_units.hpp"
#include "io/free_format.hpp"
#include "io/output_file.hpp"

namespace navlo {

namespace {

constexpr std::string_view kNone = "None";

std::string_view leadingBlanksRemoved(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

// The name and value of a settings line, or false for a comment or a line
// without "=".
bool splitSettingLine(std::string_view rawLine, std::string& name, std::string& value) {
    // The line is cut to 256 characters first. For "  dt = 0.5 ! step" the comment goes, the name
    // is "dt" and the value is "0.5". A "!" or "#" inside a value also ends it.
    std::string_view line = leadingBlanksRemoved(rawLine.substr(0, std::min(rawLine.size(), kInputLineLength)));
    if (line.empty() || line.front() == '!' || line.front() == '#') return false;
    line = line.substr(0, line.find('!'));
    line = line.substr(0, line.find('#'));
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return false;
    name = std::string(trimBlanks(line.substr(0, equals)));
    if (name.size() > kInputNameLength) name.resize(kInputNameLength);
    std::string rest(line.substr(equals + 1));
    std::replace(rest.begin(), rest.end(), '\t', ' ');
    value = std::string(trimBlanks(rest));
    if (value.size() > kInputValueLength) value.resize(kInputValueLength);
    return true;
}

// getValue followed by the typed getters' check for a missing item.
bool presentValue(const TYPE_INPUT& input, std::string_view name, std::string& value) {
    value = std::string(trimTrailingBlanks(input.getValue(name)));
    // A missing name gives four console lines, two from getValue and two here. A value written as
    // None in the file is treated the same way.
    if (value != kNone) return true;
    writeList({"warning @getInteger"});
    writeList({"item not exists. item = ", trimTrailingBlanks(name)});
    return false;
}

void reportUnreadable(std::string_view name, std::string_view value) {
    writeList({"warning @getInteger"});
    writeList({"item cannot be read as requested. item = ", trimTrailingBlanks(name), " value = ", value});
}

}  // namespace

void TYPE_INPUT::clearInput() { *this = TYPE_INPUT{}; }

void TYPE_INPUT::loadInput(std::string_view name) {
    clearInput();
    const std::string_view trimmed = trimTrailingBlanks(name);
    fileName = padText(trimmed, kInputFileNameLength);
    if (!connectUnit(kInputUnit, trimmed, std::ios::in)) {
        writeList({"Error: Cannot open file ", trimmed});
        return;
    }
    // Registers the file as an input of the run, so that an OutputFile opened later refuses to
    // overwrite it while a RunInputScope is active.
    noteRunInput(trimmed);
    std::fstream& in = *unitStream(kInputUnit);
    std::string line, itemName, itemValue;
    std::int32_t lineNumber = 0;
    while (std::getline(in, line)) {
        // The count includes comment and ignored lines, so items[k].line is the true 1-based line
        // of the file.
        ++lineNumber;
        // Drops the carriage return of files with CRLF line ends.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!splitSettingLine(line, itemName, itemValue)) continue;
        // The check comes after the line is split, so comments and lines without "=" after the
        // 100th item do not trigger the warning.
        if (count >= kMaxInputItems) {
            writeList({"Warning: Too many items, only the first 100 will be stored."});
            break;
        }
        items[count] = {padText(itemName, kInputNameLength), padText(itemValue, kInputValueLength), lineNumber};
        ++count;
    }
    disconnectUnit(kInputUnit);
    showInput();
}

void TYPE_INPUT::showInput() const {
    if (count <= 0) return;
    const std::string dashes(62, '-');
    writeText(" ");
    writeText("load file: " + std::string(trimTrailingBlanks(fileName)));
    writeList({dashes});
    for (std::int32_t k = 0; k < count; ++k) {
        writeText(std::string(trimTrailingBlanks(items[k].name)) + " = " +
                  std::string(trimTrailingBlanks(items[k].value)));
    }
    writeList({dashes});
    writeText(" ");
}

std::string TYPE_INPUT::getValue(std::string_view name) const {
    const std::string_view wanted = trimTrailingBlanks(name);
    for (std::int32_t k = 0; k < count; ++k) {
        // The scan runs from the first item, so when a name occurs twice in the file the earlier
        // line wins.
        if (trimTrailingBlanks(items[k].name) == wanted) return items[k].value;
    }
    writeList({"Warning: Item with name ", wanted, " not found."});
    writeList({"Returned 'None'"});
    return padText(kNone, kInputValueLength);
}

std::int32_t TYPE_INPUT::itemLine(std::string_view name) const {
    const std::string_view wanted = trimTrailingBlanks(name);
    for (std::int32_t k = 0; k < count; ++k) {
        if (trimTrailingBlanks(items[k].name) == wanted) return items[k].line;
    }
    return 0;
}

bool getInteger(const TYPE_INPUT& input, std::string_view name, std::int32_t& out) {
    std::string value;
    if (!presentValue(input, name, value)) return false;
    // value has no trailing blanks but may still hold several items; only the first is read and
    // the rest are ignored.
    const auto number = readFreeFormatInteger(value);
    if (!number) {
        reportUnreadable(name, value);
        return false;
    }
    out = *number;
    return true;
}

bool getDouble(const TYPE_INPUT& input, std::string_view name, double& out) {
    std::string value;
    if (!presentValue(input, name, value)) return false;
    const auto number = readFreeFormatDouble(value);
    if (!number) {
        reportUnreadable(name, value);
        return false;
    }
    out = *number;
    return true;
}

bool getIntegerArray(const TYPE_INPUT& input, std::string_view name, std::int32_t count, std::int32_t* array) {
    std::string value;
    bool ok = presentValue(input, name, value);
    if (ok) {
        FreeFormatScanner scanner(value);
        // Only the first count items are read and extra items are ignored. Too few items, or an
        // empty item between two commas, fail.
        for (std::int32_t k = 0; k < count && ok; ++k) {
            const auto item = scanner.next();
            const auto number = item ? parseFreeFormatInteger(*item) : std::nullopt;
            if (number) {
                array[k] = *number;
            } else {
                ok = false;
            }
        }
        if (!ok) reportUnreadable(name, value);
    }
    // On any failure every element is zeroed, including ones already parsed. std::max keeps a
    // negative count from forming a reversed range.
    if (!ok) std::fill(array, array + std::max(count, 0), 0);
    return ok;
}

bool getDoubleArray(const TYPE_INPUT& input, std::string_view name, std::int32_t count, double* array) {
    std::string value;
    bool ok = presentValue(input, name, value);
    // readFreeFormatReals returns count only when every one of the count items was read as a real.
    if (ok && readFreeFormatReals(value, array, count) != count) {
        reportUnreadable(name, value);
        ok = false;
    }
    if (!ok) std::fill(array, array + std::max(count, 0), 0.0);
    return ok;
}

bool getString(const TYPE_INPUT& input, std::string_view name, std::string& out, std::size_t length) {
    std::string value;
    const bool ok = presentValue(input, name, value);
    out = padText(ok ? value : std::string(kNone), length);
    return ok;
}

}  // namespace navlo
