/*
 * Reads a KVN tracking data message line by line through three states (header, metadata, data) and
 * returns one block for each META_START. The header must open with CCSDS_TDM_VERS. Metadata
 * keywords gather in a map that META_STOP turns into the block's participants, time system, path,
 * angle type, range units and frame. Each data line after that adds an epoch and value, converted
 * to UTC under the time system of the latest closed block. Any malformed line stops the run
 * through stopFormatFault, naming the file, the line and the keyword. isTdmFile checks only the
 * first meaningful line, and tdmPathLegs counts the commas of a PATH.
 */
#include "formats/tdm_reader.hpp"

#include <algorithm>
#include <fstream>
#include <map>

#include "formats/format_text.hpp"
#include "time/iso_time.hpp"

namespace navlo {

std::vector<TdmBlock> readTdmFile(const std::string& fileName) {
    const std::string text = readWholeTextFile(fileName, "TDM file");
    std::vector<TdmBlock> blocks;
    // The part decides how a KEYWORD = value line is read. Data is reached only through META_STOP,
    // and a new META_START goes back to Metadata.
    enum class Part { Header, Metadata, Data } part = Part::Header;
    bool sawVersion = false;
    std::map<std::string, std::string> meta;
    // Only META_STOP sets this, and it stops the run when the name is unknown. Data lines
    // therefore always find a value when they dereference it at the UTC conversion.
    std::optional<OrbitTimeSystem> timeSystem;
    // Kept for the faults raised after the loop, which point at the file's last line.
    std::int64_t lastLine = 0;
    for (const NumberedLine& numbered : splitNumberedLines(text)) {
        lastLine = numbered.number;
        const std::string_view line = trimBlanks(numbered.text);
        const std::int64_t n = numbered.number;
        // Blank and COMMENT lines are skipped in every part, even before the version keyword.
        if (line.empty() || line.starts_with("COMMENT")) continue;
        if (line == "META_START") {
            if (!sawVersion) stopFormatFault(fileName, n, "CCSDS_TDM_VERS", "the message does not start with its version");
            part = Part::Metadata;
            // The map is cleared so that one block's keywords cannot fill the next. The block is
            // pushed at once so that its metaLine is there for later faults.
            meta.clear();
            blocks.push_back(TdmBlock{});
            blocks.back().metaLine = n;
            continue;
        }
        if (line == "META_STOP") {
            if (part != Part::Metadata) stopFormatFault(fileName, n, "META_STOP", "no META_START before it");
            TdmBlock& block = blocks.back();
            // PARTICIPANT_1 upward, at most nine, stopping at the first gap: keywords 1, 2 and 4
            // give two participants.
            for (int k = 1; k <= 9; ++k) {
                const auto found = meta.find("PARTICIPANT_" + std::to_string(k));
                if (found == meta.end()) break;
                block.participants.push_back(found->second);
            }
            if (block.participants.empty()) {
                stopFormatFault(fileName, block.metaLine, "PARTICIPANT_1", "the metadata block names no participant");
            }
            const auto system = meta.find("TIME_SYSTEM");
            if (system == meta.end()) {
                stopFormatFault(fileName, block.metaLine, "TIME_SYSTEM", "the mandatory keyword is missing from the metadata");
            }
            // Replaced by each block, so data lines always use the time system of the block they
            // follow.
            timeSystem = orbitTimeSystemNamed(system->second);
            if (!timeSystem) {
                stopFormatFault(fileName, block.metaLine, "TIME_SYSTEM",
                                "unknown time system \"" + system->second + "\" (UTC, TAI, TT, GPS or TDB)");
            }
            if (const auto v = meta.find("PATH"); v != meta.end()) block.path = v->second;
            if (const auto v = meta.find("ANGLE_TYPE"); v != meta.end()) block.angleType = v->second;
            if (const auto v = meta.find("RANGE_UNITS"); v != meta.end()) block.rangeUnits = v->second;
            if (const auto v = meta.find("REFERENCE_FRAME"); v != meta.end()) block.referenceFrame = v->second;
            // rangeUnits defaults to "km" in TdmBlock, so a block without RANGE_UNITS passes this
            // check.
            if (block.rangeUnits != "km" && block.rangeUnits != "s") {
                stopFormatFault(fileName, block.metaLine, "RANGE_UNITS",
                                "the range units \"" + block.rangeUnits + "\" are not taken (km or s)");
            }
            part = Part::Data;
            continue;
        }
        // Data lines are recognised by the part alone, so these markers need no handling.
        if (line == "DATA_START" || line == "DATA_STOP") continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            stopFormatFault(fileName, n, "", "the line is not KEYWORD = value");
        }
        const std::string key(trimBlanks(line.substr(0, equals)));
        const std::string_view value = trimBlanks(line.substr(equals + 1));
        // After the version, any other header keyword is accepted and ignored. Before it, any
        // keyword stops the run.
        if (part == Part::Header) {
            if (key == "CCSDS_TDM_VERS") sawVersion = true;
            else if (!sawVersion) stopFormatFault(fileName, n, "CCSDS_TDM_VERS", "the first keyword of the message is " + key);
            continue;
        }
        if (part == Part::Metadata) {
            // A repeated keyword keeps its last value.
            meta[key] = std::string(value);
            continue;
        }
        // The value must hold exactly two fields: for "ANGLE_1 = <epoch> 12.5" they are the epoch
        // and 12.5, stored under the keyword ANGLE_1.
        const std::vector<std::string_view> fields = splitFields(value);
        if (fields.size() != 2) {
            stopFormatFault(fileName, n, key, "a data line holds an epoch and one value; this one holds " +
                                                  std::to_string(fields.size()) + " fields");
        }
        const IsoUtcParse epoch = parseIsoUtc(fields[0]);
        if (!epoch.ok) stopFormatFault(fileName, n, key, "the epoch \"" + std::string(fields[0]) + "\" " + epoch.error);
        const auto number = parseFiniteNumber(fields[1]);
        if (!number) stopFormatFault(fileName, n, key, "\"" + std::string(fields[1]) + "\" is not a finite number");
        // The epoch is read as written in the block's time system and moved to UTC before it is
        // stored.
        const DaySeconds utc = utcFromTimeSystem(*timeSystem, {epoch.instant.mjdDay, epoch.instant.secondsOfDay});
        blocks.back().values.push_back({utc, key, *number, n});
    }
    // Checked after the loop, so a file holding only blanks and comments is also refused.
    if (!sawVersion) stopFormatFault(fileName, 1, "CCSDS_TDM_VERS", "the file is not a TDM");
    if (part == Part::Metadata) stopFormatFault(fileName, lastLine, "META_STOP", "the last metadata block is not closed");
    if (blocks.empty()) stopFormatFault(fileName, lastLine, "META_START", "the message holds no metadata block");
    return blocks;
}

// A file that cannot be opened, or holds only blank and COMMENT lines, gives false. Only the first
// other line is tested.
bool isTdmFile(const std::string& fileName) {
    std::ifstream in(fileName);
    for (std::string line; std::getline(in, line);) {
        const std::string_view text = trimBlanks(line);
        if (text.empty() || text.starts_with("COMMENT")) continue;
        return text.starts_with("CCSDS_TDM_VERS");
    }
    return false;
}

// "1,2,1" gives 2, "2,1" gives 1, and a path with no comma, even an empty one, gives 0.
std::int32_t tdmPathLegs(const std::string& path) {
    return static_cast<std::int32_t>(std::count(path.begin(), path.end(), ','));
}

}  // namespace navlo
