/*
 * Picks an ephemeris reader from the first bytes of a file and fills a satellite's store with what
 * it reads. loadSatelliteEphemeris reads up to 512 bytes and classifies them with
 * detectEphemerisForm. It records the result for lastLoadedEphemerisForm, then hands the file
 * either to the satellite's own readers (Native) or to the OEM, SP3 or CPF reader, whose states go
 * in through loadSegmentsIntoSatellite.
 */
#include "formats/ephemeris_input.hpp"

#include <fstream>
#include <utility>

#include "formats/cpf.hpp"
#include "formats/format_text.hpp"
#include "formats/oem.hpp"
#include "formats/sp3.hpp"

namespace navlo {

namespace {

// Records kept on each side of a run's span by the windowed read: the
// interpolation windows of its epochs, and the earlier epochs of light-time
// corrections, lie well inside them.
constexpr std::int32_t kWindowMarginRecords = 8;

// A single form shared by all calls: each loadSatelliteEphemeris overwrites it whatever the file
// name, so it holds the form found by the most recent load.
EphemerisFileForm& lastForm() {
    static EphemerisFileForm form = EphemerisFileForm::Native;
    return form;
}

// A missing or unreadable file gives an empty head (gcount 0), which detectEphemerisForm takes as
// Native, so the satellite's own reader meets the file.
std::string fileHead(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    std::string head(512, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    return head;
}

}  // namespace

EphemerisFileForm detectEphemerisForm(std::string_view head) {
    if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);  // a UTF-8 byte-order mark
    // Leading blanks and line ends are skipped; a head of nothing but blanks is Native.
    const std::size_t first = head.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return EphemerisFileForm::Native;
    const std::string_view text = head.substr(first);
    if (text.starts_with("CCSDS_OEM_VERS")) return EphemerisFileForm::OemKvn;
    if (text.starts_with("<")) return EphemerisFileForm::OemXml;
    // The SP3 version letters a to d are recognised, so a head starting "#cP" is Sp3.
    if (text.size() >= 2 && text[0] == '#' && (text[1] == 'a' || text[1] == 'b' || text[1] == 'c' || text[1] == 'd')) {
        return EphemerisFileForm::Sp3;
    }
    // H1 must be followed by a blank or tab, so "H1" alone or "H12" stays Native.
    if ((text.starts_with("H1") || text.starts_with("h1")) && text.size() > 2 && (text[2] == ' ' || text[2] == '\t')) {
        return EphemerisFileForm::Cpf;
    }
    return EphemerisFileForm::Native;
}

std::string ephemerisFormName(EphemerisFileForm form) {
    switch (form) {
        case EphemerisFileForm::Native: return "ephemeris file";
        case EphemerisFileForm::OemKvn: return "OEM file (KVN)";
        case EphemerisFileForm::OemXml: return "OEM file (XML)";
        case EphemerisFileForm::Sp3: return "SP3 file";
        case EphemerisFileForm::Cpf: return "CPF file";
    }
    return "ephemeris file";
}

void loadSatelliteEphemeris(TYPE_SATELLITE& sat, const std::string& fileName, const EphemerisInputOptions& options) {
    const EphemerisFileForm form = detectEphemerisForm(fileHead(fileName));
    lastForm() = form;
    switch (form) {
        case EphemerisFileForm::Native:
            // Only the native form can be read in a window; when readEphWindow returns false, the
            // whole file is read instead.
            if (options.span) {
                const auto& [first, last] = *options.span;
                if (sat.readEphWindow(fileName, {first.day, first.sec}, {last.day, last.sec}, kWindowMarginRecords)) {
                    return;
                }
            }
            sat.readEph(fileName);
            return;
        case EphemerisFileForm::OemKvn:
        case EphemerisFileForm::OemXml: {
            const OemMessage message = readOemFile(fileName);
            std::vector<OrbitSegment> segments;
            // Each OEM segment becomes one orbit segment, while the number of interpolation points
            // comes from the first segment alone.
            for (const OemSegment& segment : message.segments) segments.push_back(segment.states);
            loadSegmentsIntoSatellite(segments, oemInterpolationPoints(message, fileName), sat);
            return;
        }
        case EphemerisFileForm::Sp3: {
            const Sp3Orbit orbit = readSp3File(fileName, options.sp3Satellite);
            loadSegmentsIntoSatellite({orbit.states}, kSp3InterpolationPoints, sat);
            return;
        }
        case EphemerisFileForm::Cpf: {
            const CpfPrediction prediction = readCpfFile(fileName);
            loadSegmentsIntoSatellite({prediction.states}, kCpfInterpolationPoints, sat);
            return;
        }
    }
}

EphemerisFileForm lastLoadedEphemerisForm() { return lastForm(); }

}  // namespace navlo
