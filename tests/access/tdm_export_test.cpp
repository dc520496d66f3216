// Tracking data messages written from observation data files, read back by a
// small KVN parser here: the metadata the standard asks for each kind of
// tracking data, and every epoch and value in degrees, km and km/s.
#include "access/tdm_export.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>

#include "access/access.hpp"
#include "test_support.hpp"

namespace navlo {
namespace {

namespace fs = std::filesystem;

// The parsed message: header and metadata keywords, and the data lines in order.
struct Tdm {
    // Keywords seen before the first META_START; a repeated key keeps its last value.
    std::map<std::string, std::string> header;
    // Metadata keywords of all segments share this one map, so a second segment would overwrite
    // the first; segments tells the two cases apart.
    std::map<std::string, std::string> meta;
    // One data line: its keyword, the epoch text exactly as written, and the number after it.
    struct Line {
        std::string keyword;
        std::string epoch;
        double value;
    };
    std::vector<Line> data;
    // Counts META_START lines, one per metadata segment.
    int segments = 0;
};

// Strips blanks only, not tabs; for an all-blank line both finds give npos and the result is
// empty.
std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(' ');
    const auto e = s.find_last_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// Walks the text line by line with a state set by the section markers. Blank and COMMENT lines are
// skipped in any state, and every other line must be KEY = value inside the header, metadata or
// data section. Failures are recorded with EXPECT so parsing goes on and every bad line gets
// reported.
Tdm parseTdm(const std::string& text) {
    Tdm tdm;
    std::istringstream in(text);
    std::string line;
    // Between is the state after META_STOP or DATA_STOP, where no keyword may appear until the
    // next start marker.
    enum { Header, Meta, Between, Data } state = Header;
    while (std::getline(in, line)) {
        line = trim(line);
        // rfind at position 0 only tests whether the line starts with COMMENT.
        if (line.empty() || line.rfind("COMMENT", 0) == 0) continue;
        if (line == "META_START") { state = Meta; ++tdm.segments; continue; }
        if (line == "META_STOP") { state = Between; continue; }
        if (line == "DATA_START") { state = Data; continue; }
        if (line == "DATA_STOP") { state = Between; continue; }
        const auto eq = line.find('=');
        EXPECT_NE(eq, std::string::npos) << line;
        // The missing '=' has been reported above; skipping the line keeps key and value from
        // being cut at npos.
        if (eq == std::string::npos) continue;
        const std::string key = trim(line.substr(0, eq));
        const std::string value = trim(line.substr(eq + 1));
        if (state == Header) tdm.header[key] = value;
        if (state == Meta) tdm.meta[key] = value;
        // A data value must be the epoch text followed by exactly one number.
        if (state == Data) {
            std::istringstream fields(value);
            Tdm::Line d{key, "", 0.0};
            fields >> d.epoch >> d.value;
            // eof without failure means the number was read and nothing followed it; a missing
            // number or trailing text fails here.
            EXPECT_TRUE(fields && fields.eof()) << line;
            tdm.data.push_back(d);
        }
        // A keyword after a STOP marker and before the next START goes into no map and is flagged
        // here.
        EXPECT_NE(state, Between) << "keyword outside a section: " << line;
    }
    return tdm;
}

// Three observations at 2025-05-13 00:00:00, 12:34:56.789 and 23:59:59.9996
// (written as 86400.000, that is 2025-05-14 00:00:00.000).
struct Fixture {
    TYPE_ACCESS access;
    // The epochs the message must print for the three times set below; the last shows rounding to
    // milliseconds carrying into the next day.
    std::vector<std::string> epochs{"2025-05-13T00:00:00.000", "2025-05-13T12:34:56.789", "2025-05-14T00:00:00.000"};
};

// Builds an access of the given observation type holding three epochs on day 60808. Each epoch
// gets the first nPe values of its row, so a type with fewer columns uses only the leading ones.
Fixture accessOfType(std::int32_t type) {
    Fixture f;
    f.access.init({.number = 1, .name = "ac1", .obsType = type});
    // 45296.789 s is 12:34:56.789; 86399.9996 s rounds to 86400.000 at three decimals.
    const double seconds[] = {0.0, 45296.789, 86399.9996};
    // Canonical units: angles rad, ranges DU, rates VU.
    const double rows[3][4] = {{0.1, -0.2, 3.0, -0.1}, {6.2, 1.5, 1.2, 0.05}, {3.14159, 0.0001, 0.9, 0.0}};
    for (int k = 0; k < 3; ++k) {
        f.access.time.push_back(test::utc(60808, seconds[k]));
        // nPe comes from init for the type; each row of rows offers up to four values.
        for (int c = 0; c < f.access.nPe; ++c) f.access.data.push_back(rows[k][c]);
    }
    // nData is set by hand to match the three epochs pushed above.
    f.access.nData = 3;
    return f;
}

// One observation type: the data keywords it writes for each epoch, the factors and tolerances for
// checking their values, and the metadata that must be present or absent.
struct TypeCase {
    std::int32_t type;
    std::vector<std::string> keywords;  // per epoch, in order
    std::vector<double> scale;          // file unit per canonical unit, per keyword
    std::vector<double> halfDecimal;    // half a unit of the last printed decimal
    std::map<std::string, std::string> meta;
    std::vector<std::string> absent;    // metadata keywords that must not appear
};

// Options naming the station, the satellite and the originator; the creation date is left as built
// unless a test sets it.
TdmOptions participants(const std::string& station, const std::string& satellite,
                        const std::string& originator = "NAVLO") {
    TdmOptions options;
    options.station = station;
    options.satellite = satellite;
    options.originator = originator;
    return options;
}

// Degrees per radian, the factor for ANGLE_1 and ANGLE_2.
constexpr double kDeg = 57.29577951308232;
// Kilometres per canonical distance unit, the factor for RANGE.
constexpr double kKm = 6378.1363;
// Kilometres per second per canonical velocity unit, the factor for DOPPLER_INSTANTANEOUS.
constexpr double kKmS = 7.905366149846076;

// For each type, writes the fixture to an observation file, exports that file and parses the
// message back.
TEST(TdmExport, EachTrackingTypeParsesBackToItsEpochsAndValues) {
    // The tolerances imply five decimals for angles, three for ranges and six for rates. The
    // keyword count sets the line count: type 12 writes four lines per epoch, so twelve in all.
    const TypeCase cases[] = {
        {11, {"ANGLE_1", "ANGLE_2"}, {kDeg, kDeg}, {5e-6, 5e-6},
         {{"ANGLE_TYPE", "RADEC"}, {"REFERENCE_FRAME", "EME2000"}, {"PATH", "2,1"}}, {"RANGE_UNITS"}},
        {12, {"ANGLE_1", "ANGLE_2", "RANGE", "DOPPLER_INSTANTANEOUS"}, {kDeg, kDeg, kKm, kKmS}, {5e-6, 5e-6, 5e-4, 5e-7},
         {{"ANGLE_TYPE", "AZEL"}, {"RANGE_UNITS", "km"}, {"PATH", "1,2,1"}}, {"REFERENCE_FRAME"}},
        {13, {"RANGE"}, {kKm}, {5e-4}, {{"RANGE_UNITS", "km"}, {"PATH", "1,2,1"}}, {"ANGLE_TYPE", "REFERENCE_FRAME"}},
        {16, {"ANGLE_1", "ANGLE_2"}, {kDeg, kDeg}, {5e-6, 5e-6}, {{"ANGLE_TYPE", "AZEL"}, {"PATH", "2,1"}},
         {"RANGE_UNITS", "REFERENCE_FRAME"}},
        {17, {"RANGE", "DOPPLER_INSTANTANEOUS"}, {kKm, kKmS}, {5e-4, 5e-7}, {{"RANGE_UNITS", "km"}, {"PATH", "1,2,1"}},
         {"ANGLE_TYPE"}},
    };
    test::TempDir dir;
    for (const TypeCase& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        const Fixture f = accessOfType(c.type);
        const fs::path obs = dir / ("obs" + std::to_string(c.type) + ".txt");
        const fs::path out = dir / ("obs" + std::to_string(c.type) + ".tdm");
        {
            // Keeps the console output of saveData out of the test log; the block ends the capture
            // before the export runs.
            test::ConsoleCapture quiet;
            f.access.saveData(obs.string());
        }
        // The returned count is the number of observation rows exported, three here.
        const std::size_t rows = exportTdm(obs.string(), out.string(),
                                           participants("STATION 1", "SAT1", "TEST"));
        EXPECT_EQ(rows, 3u);
        const Tdm tdm = parseTdm(test::readFile(out));
        EXPECT_EQ(tdm.header.at("CCSDS_TDM_VERS"), "2.0");
        EXPECT_EQ(tdm.header.at("ORIGINATOR"), "TEST");
        // The creation date follows the clock, so only its length is checked: 23 characters, as in
        // 2025-05-13T00:00:00.000.
        EXPECT_EQ(tdm.header.at("CREATION_DATE").size(), 23u);
        EXPECT_EQ(tdm.segments, 1);
        EXPECT_EQ(tdm.meta.at("TIME_SYSTEM"), "UTC");
        EXPECT_EQ(tdm.meta.at("PARTICIPANT_1"), "STATION 1");
        EXPECT_EQ(tdm.meta.at("PARTICIPANT_2"), "SAT1");
        EXPECT_EQ(tdm.meta.at("MODE"), "SEQUENTIAL");
        EXPECT_EQ(tdm.meta.at("START_TIME"), f.epochs.front());
        // STOP_TIME is the last epoch after its rounding into the next day.
        EXPECT_EQ(tdm.meta.at("STOP_TIME"), f.epochs.back());
        // count guards at(): a missing keyword compares as an empty string and fails with its name
        // instead of throwing.
        for (const auto& [key, value] : c.meta) EXPECT_EQ(tdm.meta.count(key) ? tdm.meta.at(key) : "", value) << key;
        for (const std::string& key : c.absent) EXPECT_EQ(tdm.meta.count(key), 0u) << key;

        // ASSERT ends this case here on a wrong count, so the loop below never indexes past data.
        ASSERT_EQ(tdm.data.size(), 3 * c.keywords.size());
        std::size_t i = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            // Data lines run epoch by epoch, each epoch giving every keyword of the type in order;
            // i walks all of them.
            for (std::size_t q = 0; q < c.keywords.size(); ++q, ++i) {
                const Tdm::Line& d = tdm.data[i];
                EXPECT_EQ(d.keyword, c.keywords[q]);
                EXPECT_EQ(d.epoch, f.epochs[k]);
                // The expected value is the canonical value times the unit factor. For type 12 at
                // epoch 0, RANGE is 3.0 × 6378.1363 = 19134.4089 km, printed as 19134.409, which
                // is 0.0001 off and within 5e-4.
                const double expected = f.access.value(k, q) * c.scale[q];
                // The factor 1 + 1e-9 lets a value exactly half a last decimal away from the
                // printed one pass despite binary rounding.
                EXPECT_NEAR(d.value, expected, c.halfDecimal[q] * (1 + 1e-9)) << d.keyword << " epoch " << k;
            }
        }
    }
}

// Each bad file must stop the run with kExitRunError, name the offending line and the input path,
// and leave the directory holding only the input.
TEST(TdmExport, MalformedOrUnsuitableFilesStopNamingTheLineAndWriteNothing) {
    const std::string header16 =
        "Simulated observation data by QUAV.\n"
        "Optical telescope observation data in J2000.\n"
        "Each line of data consists of time(UTC in MJD, day and sec), Azimuth and Elevation.\n"
        "    Day         Sec     Azi/deg     Ele/deg\n"
        "  -----  ----------  ----------  ----------\n";
    const std::string good = "  60808   43230.000   123.45679    12.34568\n";
    struct Case {
        const char* name;
        std::string content;
        const char* message;
    };
    // In the NUL case the explicit length keeps the embedded NUL byte, where a C string would end.
    // The earlier-epoch case needs a prior line to compare with.
    const Case cases[] = {
        {"letters in a value", header16 + good + "  60808   43260.000   abc    12.34568\n",
         "line 7: \"abc\" is not a decimal number"},
        {"a hexadecimal value", header16 + "  60808   43230.000   0x1p4    12.34568\n", "line 6: \"0x1p4\" is not a decimal"},
        {"a hexadecimal day", header16 + "  0xED88   43230.000   123.45679    12.34568\n", "line 6: the day"},
        {"azimuth beyond 360", header16 + "  60808   43230.000   361.00000    12.34568\n", "line 6: the angle 361.00000"},
        {"elevation below -90", header16 + "  60808   43230.000   123.45679   -90.50000\n", "line 6: the angle -90.50000"},
        {"a day after 9999", header16 + "  3000000   43230.000   123.45679    12.34568\n", "line 6: the day 3000000 lies "
                                                                                         "outside the calendar"},
        {"a NUL byte", header16 + good + std::string("  60808   43260.000 \0 123.45679    12.34568\n", 45),
         "line 7: the line holds a NUL byte"},
        {"an earlier epoch", header16 + good + "  60808   43200.000   123.45679    12.34568\n",
         "line 7: the epoch is earlier than that of line 6"},
        {"a value missing", header16 + good + good + "  60808   43260.000   123.45679\n",
         "line 8: expected 4 numbers"},
        {"a fractional day", header16 + "  60808.5   43230.000   123.45679    12.34568\n", "line 6: the day"},
        {"seconds beyond the day", header16 + "  60808   86400.5   123.45679    12.34568\n", "line 6: the seconds"},
        {"unknown labels", "a\nb\nc\n   Day  Sec  Foo\n ---\n", "line 4: not the column labels"},
        {"orbit states", "a\nGNSS observation data.\nPosition.\n    Day         Sec               X/km               Y/km               Z/km\n"
                         "  -----  ----------  ------------------  ------------------  ------------------\n"
                         "  60808       0.000            7000.000               0.000               0.000\n",
         "orbit states, not tracking data"},
        {"no observation", header16, "holds no observation"},
        {"short header", "a\nb\n", "fewer than the five header lines"},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path in = dir / "in.txt";
        const fs::path out = dir / "out.tdm";
        // in.txt is rewritten for each case, and out.tdm must be absent after every case, so each
        // case starts without it.
        test::writeFile(in, c.content);
        // The export must stop with kExitRunError; the returned text is the console output checked
        // below.
        std::string text = test::consoleOfStop(
            [&] { exportTdm(in.string(), out.string(), participants("S", "T")); }, kExitRunError);
        // The console wraps long messages at 80 characters: join the lines.
        for (std::size_t p = text.find("\n "); p != std::string::npos; p = text.find("\n ")) text.erase(p, 2);
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        EXPECT_NE(text.find(in.string()), std::string::npos) << text;
        // Nothing is written, not even a partial message.
        EXPECT_FALSE(fs::exists(out));
        // One entry, the input file: no temporary file is left behind either.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    }
}

TEST(TdmExport, NamesWithEqualsSignsOrLineBreaksAreRefused) {
    test::TempDir dir;
    // Each pair holds one bad name: an equals sign, a line break, an empty name, the DEL control
    // byte, or bytes outside ASCII.
    for (const auto& [station, satellite] : {std::pair<std::string, std::string>{"A=B", "SAT"},
                                             {"ST", "SAT\nX"},
                                             {"", "SAT"},
                                             {"ST\x7f", "SAT"},
                                             {"ST", "SAT\xc3\xa9"}}) {
        // none.txt never exists, yet the stop is a usage error about the names, so the names are
        // checked before the file is read.
        const std::string text = test::consoleOfStop(
            [&] { exportTdm((dir / "none.txt").string(), (dir / "o.tdm").string(), participants(station, satellite)); },
            kExitUsageError);
        EXPECT_NE(text.find("must be a non-empty text of printable ASCII"), std::string::npos) << text;
    }
}

// A file written on another system: carriage returns at the line ends are
// dropped, the message is the same as from the plain file.
TEST(TdmExport, CarriageReturnsAtLineEndsAreDropped) {
    const std::string plain =
        "Simulated observation data by QUAV.\n"
        "Optical telescope observation data in J2000.\n"
        "Each line of data consists of time(UTC in MJD, day and sec), Azimuth and Elevation.\n"
        "    Day         Sec     Azi/deg     Ele/deg\n"
        "  -----  ----------  ----------  ----------\n"
        "  60808   43230.000   123.45679    12.34568\n";
    std::string crlf;
    // Replaces each newline with CR LF and leaves every other byte unchanged.
    for (const char c : plain) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    test::TempDir dir;
    test::writeFile(dir / "plain.txt", plain);
    test::writeFile(dir / "crlf.txt", crlf);
    TdmOptions options = participants("S", "T");
    // A fixed creation date lets the two texts be compared byte for byte.
    options.creationDate = "2025-01-01T00:00:00.000";
    EXPECT_EQ(tdmText(readObservationFile((dir / "crlf.txt").string()), options),
              tdmText(readObservationFile((dir / "plain.txt").string()), options));
}

}  // namespace
}  // namespace navlo
