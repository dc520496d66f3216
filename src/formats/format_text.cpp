/*
 * Small text primitives for the format readers: file loading with existence checks, and line and
 * field splitting that returns views into the caller's text. It also gives strict number parsing
 * with std::from_chars and the single fault stop that formats the message and ends the run.
 */
#include "formats/format_text.hpp"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "diagnostics/console.hpp"
#include "diagnostics/run_stop.hpp"

namespace navlo {

std::string readWholeTextFile(const std::string& fileName, std::string_view what) {
    std::error_code ec;
    // The error_code form keeps a failing status call from throwing; existence is tested before
    // the regular-file check so that each case gets its own message.
    const auto status = std::filesystem::status(fileName, ec);
    if (ec || !std::filesystem::exists(status)) {
        stopFormatFault(fileName, 0, "", "the " + std::string(what) + " does not exist");
    }
    if (!std::filesystem::is_regular_file(status)) {
        stopFormatFault(fileName, 0, "", "the " + std::string(what) + " is not a regular file");
    }
    std::ifstream in(fileName, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in && !in.eof()) stopFormatFault(fileName, 0, "", "the " + std::string(what) + " cannot be read");
    return text.str();
}

// The views point into `text`, which must outlive them. A final line end adds no empty line, and
// empty text gives none: "a\r\nb\n" gives {1, "a"} and {2, "b"}.
std::vector<NumberedLine> splitNumberedLines(std::string_view text) {
    std::vector<NumberedLine> lines;
    std::int64_t number = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back({++number, line});
        at = end + 1;
    }
    return lines;
}

std::vector<std::string_view> splitFields(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (true) {
        // Runs of blanks or tabs separate fields, so "  1.0\t2 " gives "1.0" and "2"; blank text
        // gives no field.
        at = text.find_first_not_of(" \t", at);
        if (at == std::string_view::npos) break;
        std::size_t end = text.find_first_of(" \t", at);
        if (end == std::string_view::npos) end = text.size();
        fields.push_back(text.substr(at, end - at));
        at = end;
    }
    return fields;
}

std::optional<double> parseFiniteNumber(std::string_view field) {
    // std::from_chars takes no leading '+', so one is dropped first; a lone "+" is then empty and
    // rejected.
    if (!field.empty() && field.front() == '+') field.remove_prefix(1);
    if (field.empty()) return std::nullopt;
    double value = 0.0;
    const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
    // Text left over (as in "1.5x"), out-of-range values, and the nan or inf that from_chars
    // accepts all give nullopt.
    if (result.ec != std::errc{} || result.ptr != field.data() + field.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::int64_t> parseWholeNumber(std::string_view field) {
    if (!field.empty() && field.front() == '+') field.remove_prefix(1);
    if (field.empty()) return std::nullopt;
    std::int64_t value = 0;
    const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
    // A decimal point ("12.0") leaves text unread and a value beyond 64 bits sets an error, so
    // both are rejected.
    if (result.ec != std::errc{} || result.ptr != field.data() + field.size()) return std::nullopt;
    return value;
}

std::string_view columns(std::string_view line, std::size_t first, std::size_t count) {
    // A start past the end gives an empty field; substr clamps the count to what remains of the
    // line.
    if (first >= line.size()) return {};
    return trimBlanks(line.substr(first, count));
}

std::string shortestDecimal(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

void stopFormatFault(const std::string& fileName, std::int64_t line, std::string_view field, std::string_view fault) {
    std::string text = "Error: file " + fileName;
    if (line > 0) text += ", line " + std::to_string(line);
    if (!field.empty()) text += ", field " + std::string(field);
    text += ": " + std::string(fault) + ".";
    writeText(text);
    stopRun(kExitRunError, "faulty input file");
}

}  // namespace navlo
