// The element-set reader: Alpha-5 catalogue numbers, OMM epochs, the five
// forms of one object, every object of the shared OMM files against
// python-sgp4's OMM reader and against the TLE of the same object, and the
// messages of faulty files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "formats/element_sets.hpp"
#include "propagation/sgp4.hpp"
#include "propagation/tle_catalogue.hpp"
#include "test_support.hpp"

#ifdef NAVLO_HAVE_ERFA
#include <erfa.h>
#endif

namespace navlo {
namespace {

// ---------------------------------------------------------------------------
// Alpha-5.

TEST(Alpha5, PublishedEdgeValuesAndPlainNumbers) {
    const std::vector<std::pair<std::string, std::int64_t>> cases{
        {"A0000", 100000}, {"E8493", 148493}, {"H9999", 179999}, {"J0000", 180000}, {"N9999", 229999},
        {"P0000", 230000}, {"Z9999", 339999}, {"99999", 99999},  {"25544", 25544},  {"00900", 900},
        {"  900", 900},    {"    1", 1},      {"00000", 0},
    };
    // Encoding is checked only for fields without blanks, because encodeAlpha5 must give the
    // zero-padded form. For example, 900 must come back as "00900", so the blank-led "  900" would
    // not round-trip.
    for (const auto& [field, number] : cases) {
        EXPECT_EQ(decodeAlpha5(field), number) << field;
        if (field.find(' ') == std::string::npos) {
            EXPECT_EQ(encodeAlpha5(number), field) << number;
        }
    }
}

TEST(Alpha5, RefusesWhatIsNeitherDigitsNorACode) {
    for (const std::string field : {"I0000", "O1234", "a0000", "A000", "A00000", "1A000", "0090A", "", "     ",
                                    "-1234", "A-123", "AB123"}) {
        EXPECT_FALSE(decodeAlpha5(field)) << '"' << field << '"';
    }
    // Numbers below 0 or above 339999 (the value of "Z9999") have no five-character form and give
    // an empty result.
    for (const std::int64_t number : {-1LL, 340000LL, 999999999LL}) EXPECT_FALSE(encodeAlpha5(number)) << number;
}

// Walks all 340000 numbers. ASSERT stops at the first failure, so one broken mapping does not
// flood the output.
TEST(Alpha5, RoundTripsOverTheWholeRangeInOrder) {
    std::string previous;
    for (std::int64_t n = 0; n <= kMaxAlpha5Number; ++n) {
        const auto field = encodeAlpha5(n);
        ASSERT_TRUE(field) << n;
        ASSERT_EQ(field->size(), 5u) << n;
        ASSERT_EQ(field->find_first_of("IO"), std::string::npos) << n;
        ASSERT_EQ(decodeAlpha5(*field), n) << *field;
        // Codes sort as their numbers do (digits before capitals in ASCII).
        if (n > 0) {
            // Strict std::string ordering proves that no two numbers share a code and that the
            // letter jumps keep order. For example, 99999 gives "99999" < 100000's "A0000", and
            // 179999 gives "H9999" < "J0000".
            ASSERT_LT(previous, *field) << n;
        }
        previous = *field;
    }
}

// ---------------------------------------------------------------------------
// One object in every form.

const std::string kIssLine1 = "1 25544U 98067A   21260.50294071  .00002092  00000-0  47035-4 0  9995";
// In both lines the catalogue number sits at offset 2 with width 5. The tests below replace that
// field in place, so each line keeps its length.
const std::string kIssLine2 = "2 25544  51.6440 246.2620 0003238  25.5174  69.1164 15.48403361302900";

// The same ISS elements as the two lines, as a KVN message of `key = value` lines with bracketed
// units and a blank line. The TLE's "47035-4" is BSTAR 4.7035e-05. The message runs to 26 lines,
// which the fault test counts on.
const std::string kIssKvn =
    "CCSDS_OMM_VERS = 2.0\n"
    "COMMENT a comment line\n"
    "CREATION_DATE = 2021-09-18T00:00:00\n"
    "ORIGINATOR = TEST\n"
    "\n"
    "OBJECT_NAME = ISS (ZARYA)\n"
    "OBJECT_ID = 1998-067A\n"
    "CENTER_NAME = EARTH\n"
    "REF_FRAME = TEME\n"
    "TIME_SYSTEM = UTC\n"
    "MEAN_ELEMENT_THEORY = SGP4\n"
    "EPOCH = 2021-09-17T12:04:14.077344\n"
    "MEAN_MOTION = 15.48403361 [rev/day]\n"
    "ECCENTRICITY = 0.0003238\n"
    "INCLINATION = 51.6440 [deg]\n"
    "RA_OF_ASC_NODE = 246.2620 [deg]\n"
    "ARG_OF_PERICENTER = 25.5174 [deg]\n"
    "MEAN_ANOMALY = 69.1164 [deg]\n"
    "EPHEMERIS_TYPE = 0\n"
    "CLASSIFICATION_TYPE = U\n"
    "NORAD_CAT_ID = 25544\n"
    "ELEMENT_SET_NO = 999\n"
    "REV_AT_EPOCH = 30290\n"
    "BSTAR = 4.7035e-05 [1/ER]\n"
    "MEAN_MOTION_DOT = 2.092e-05 [rev/day**2]\n"
    "MEAN_MOTION_DDOT = 0.0 [rev/day**3]\n";

// Seventeen column names. A row with fewer columns is reported against this count.
const std::string kCsvHeader =
    "OBJECT_NAME,OBJECT_ID,EPOCH,MEAN_MOTION,ECCENTRICITY,INCLINATION,RA_OF_ASC_NODE,ARG_OF_PERICENTER,"
    "MEAN_ANOMALY,EPHEMERIS_TYPE,CLASSIFICATION_TYPE,NORAD_CAT_ID,ELEMENT_SET_NO,REV_AT_EPOCH,BSTAR,"
    "MEAN_MOTION_DOT,MEAN_MOTION_DDOT\n";
// The name holds a space and parentheses but no comma, so the row needs no quoting.
const std::string kIssCsvRow =
    "ISS (ZARYA),1998-067A,2021-09-17T12:04:14.077344,15.48403361,0.0003238,51.6440,246.2620,25.5174,69.1164,0,U,"
    "25544,999,30290,4.7035e-05,2.092e-05,0.0\n";
// NORAD_CAT_ID is a JSON string while the other numbers are JSON numbers. INCLINATION and
// RA_OF_ASC_NODE lose their trailing zeros, and MEAN_MOTION_DDOT is the integer 0. The reader must
// still give the same doubles as the other forms.
const std::string kIssJson =
    R"json({"OBJECT_NAME": "ISS (ZARYA)", "OBJECT_ID": "1998-067A", "EPOCH": "2021-09-17T12:04:14.077344",
 "MEAN_MOTION": 15.48403361, "ECCENTRICITY": 0.0003238, "INCLINATION": 51.644, "RA_OF_ASC_NODE": 246.262,
 "ARG_OF_PERICENTER": 25.5174, "MEAN_ANOMALY": 69.1164, "EPHEMERIS_TYPE": 0, "CLASSIFICATION_TYPE": "U",
 "NORAD_CAT_ID": "25544", "ELEMENT_SET_NO": 999, "REV_AT_EPOCH": 30290, "BSTAR": 4.7035e-05,
 "MEAN_MOTION_DOT": 2.092e-05, "MEAN_MOTION_DDOT": 0})json";

// The epoch and ephemeris type are parameters, so one segment can carry a day-of-year epoch or a
// refused type. The numbers use forms such as ".0003238" and "4.7035e-5". Each segment spans three
// text lines, which fixes the line numbers in fault messages.
std::string xmlSegment(const std::string& epoch, const std::string& ephemerisType) {
    return "<segment><metadata><OBJECT_NAME>ISS (ZARYA)</OBJECT_NAME><OBJECT_ID>1998-067A</OBJECT_ID>"
           "<CENTER_NAME>EARTH</CENTER_NAME><REF_FRAME>TEME</REF_FRAME><TIME_SYSTEM>UTC</TIME_SYSTEM>"
           "<MEAN_ELEMENT_THEORY>SGP4</MEAN_ELEMENT_THEORY></metadata>\n<data><meanElements><EPOCH>" +
           epoch +
           "</EPOCH><MEAN_MOTION>15.48403361</MEAN_MOTION><ECCENTRICITY>.0003238</ECCENTRICITY>"
           "<INCLINATION>51.6440</INCLINATION><RA_OF_ASC_NODE>246.2620</RA_OF_ASC_NODE>"
           "<ARG_OF_PERICENTER>25.5174</ARG_OF_PERICENTER><MEAN_ANOMALY>69.1164</MEAN_ANOMALY></meanElements>\n"
           "<tleParameters><EPHEMERIS_TYPE>" +
           ephemerisType +
           "</EPHEMERIS_TYPE><CLASSIFICATION_TYPE>U</CLASSIFICATION_TYPE><NORAD_CAT_ID>25544</NORAD_CAT_ID>"
           "<ELEMENT_SET_NO>999</ELEMENT_SET_NO><REV_AT_EPOCH>30290</REV_AT_EPOCH><BSTAR>4.7035e-5</BSTAR>"
           "<MEAN_MOTION_DOT>2.092e-5</MEAN_MOTION_DOT><MEAN_MOTION_DDOT>0</MEAN_MOTION_DDOT></tleParameters>"
           "</data></segment>\n";
}

std::string xmlDocument(const std::vector<std::string>& segments) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ndm>\n";
    for (const std::string& s : segments) text += "<omm id=\"CCSDS_OMM_VERS\" version=\"2.0\"><body>\n" + s + "</body></omm>\n";
    return text + "</ndm>\n";
}

// The comparison is exact (EXPECT_EQ on doubles), so every form must parse to identical values.
// form, internationalDesignator and tleLine1 are left out because they depend on the form.
void expectSameSet(const ElementSet& a, const ElementSet& b, const std::string& what) {
    EXPECT_EQ(a.catalogueNumber, b.catalogueNumber) << what;
    EXPECT_EQ(a.name, b.name) << what;
    EXPECT_EQ(a.epochMjdDay, b.epochMjdDay) << what;
    EXPECT_EQ(a.epochSecondsOfDay, b.epochSecondsOfDay) << what;
    EXPECT_EQ(a.meanMotionRevPerDay, b.meanMotionRevPerDay) << what;
    EXPECT_EQ(a.eccentricity, b.eccentricity) << what;
    EXPECT_EQ(a.inclinationDeg, b.inclinationDeg) << what;
    EXPECT_EQ(a.raanDeg, b.raanDeg) << what;
    EXPECT_EQ(a.argPericentreDeg, b.argPericentreDeg) << what;
    EXPECT_EQ(a.meanAnomalyDeg, b.meanAnomalyDeg) << what;
    EXPECT_EQ(a.bstar, b.bstar) << what;
    EXPECT_EQ(a.meanMotionDotRevPerDay2, b.meanMotionDotRevPerDay2) << what;
    EXPECT_EQ(a.ephemerisType, b.ephemerisType) << what;
    EXPECT_EQ(a.classification, b.classification) << what;
    EXPECT_EQ(a.elementSetNumber, b.elementSetNumber) << what;
    EXPECT_EQ(a.revolutionNumber, b.revolutionNumber) << what;
}

// The ISS in six files: three and two lines, KVN, XML, JSON, CSV. Each is
// told by its content (the names carry no extension), and all give the same
// set; the TLE epoch (day 260.50294071) is 2021-09-17 12:04:14.077344 UTC.
TEST(ElementSetForms, EveryFormOfOneObjectGivesTheSameSet) {
    const test::TempDir dir;
    // "two" starts with an empty line and ends its lines with CRLF, so the reader must skip a
    // blank lead and drop the carriage returns. The XML epoch uses the day-of-year form with a
    // trailing Z.
    const std::vector<std::tuple<std::string, std::string, ElementSetForm>> files{
        {"three", "ISS (ZARYA)\n" + kIssLine1 + "\n" + kIssLine2 + "\n", ElementSetForm::tle},
        {"two", "\n" + kIssLine1 + "\r\n" + kIssLine2 + "\r\n", ElementSetForm::tle},
        {"kvn", kIssKvn, ElementSetForm::ommKvn},
        {"xml", xmlDocument({xmlSegment("2021-260T12:04:14.077344Z", "0")}), ElementSetForm::ommXml},
        {"json", "[" + kIssJson + "]", ElementSetForm::ommJson},
        {"csv", kCsvHeader + kIssCsvRow, ElementSetForm::ommCsv},
    };
    // Filled from the "three" entry, which must stay first in the list. Otherwise the later forms
    // would be compared with a default-constructed set.
    ElementSet reference;
    for (const auto& [name, content, form] : files) {
        test::writeFile(dir / name, content);
        // Only the path is passed: the form is found from the content, then checked against the
        // expected form below.
        const std::vector<ElementSet> sets = readElementSets((dir / name).string());
        ASSERT_EQ(sets.size(), 1u) << name;
        EXPECT_EQ(sets[0].form, form) << name;
        ElementSet set = sets[0];
        if (name == "two") set.name = "ISS (ZARYA)";  // two lines carry no name
        if (name == "three") {
            reference = set;
            EXPECT_EQ(set.epochMjdDay, 59474);
            // 0.50294071 of a day × 86400 gives 43200 + 254.077344 = 43454.077344 s. It must equal
            // that literal exactly, so the reader keeps the value to the microsecond.
            EXPECT_EQ(set.epochSecondsOfDay, 43454.077344);
            // The TLE designator has neither the century nor the dash of OBJECT_ID "1998-067A".
            EXPECT_EQ(set.internationalDesignator, "98067A");
            EXPECT_EQ(set.tleLine1, kIssLine1);
            continue;
        }
        expectSameSet(set, reference, name);
    }
}

// A two-line file with Alpha-5 numbers, and one with a blank-led number.
TEST(ElementSetForms, TwoLineFilesWithAlpha5Numbers) {
    const test::TempDir dir;
    std::string alpha = kIssLine1 + "\n" + kIssLine2 + "\n";
    alpha.replace(2, 5, "A0000");
    alpha.replace(kIssLine1.size() + 1 + 2, 5, "A0000");
    std::string second = kIssLine1 + "\n" + kIssLine2 + "\n";
    second.replace(2, 5, "Z9999");
    second.replace(kIssLine1.size() + 1 + 2, 5, "Z9999");
    std::string blanks = kIssLine1 + "\n" + kIssLine2 + "\n";
    blanks.replace(2, 5, "  900");
    blanks.replace(kIssLine1.size() + 1 + 2, 5, "00900");
    test::writeFile(dir / "alpha.txt", alpha + second + blanks);
    const auto sets = readElementSets((dir / "alpha.txt").string());
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_EQ(sets[0].catalogueNumber, 100000);
    EXPECT_EQ(sets[1].catalogueNumber, 339999);
    EXPECT_EQ(sets[2].catalogueNumber, 900);
    // The number must survive conversion to a catalogue entry as well.
    EXPECT_EQ(tleEntry(sets[1]).satNum, 339999);
}

// Writing element lines: Alpha-5 from 100 000, a refusal above 339 999.
TEST(ElementSetForms, ElementLinesOfLargeNumbersUseAlpha5OrAreRefused) {
    TYPE_TLE entry;
    entry.line1 = kIssLine1;
    entry.line2 = kIssLine2;
    // A false result is what these assertions take as a successful parse.
    ASSERT_FALSE(TLE_parse(entry));
    entry.satNum = 148493;
    // Rebuilds both lines from satNum: 148493 is above 99999, so the field is written as "E8493".
    TLE_writeLines(entry);
    EXPECT_EQ(entry.line1.substr(2, 5), "E8493");
    EXPECT_EQ(entry.line2.substr(2, 5), "E8493");
    TYPE_TLE reread = entry;
    ASSERT_FALSE(TLE_parse(reread));
    EXPECT_EQ(reread.satNum, 148493);
    entry.satNum = 340000;
    // 340000 is one past "Z9999". consoleOfStop returns what was printed when the call stopped the
    // run.
    const std::string text = test::consoleOfStop([&] { TLE_writeLines(entry); });
    EXPECT_NE(text.find("catalogue number 340000 has no two-line form"), std::string::npos) << text;
}

// ---------------------------------------------------------------------------
// Epochs.

TEST(OmmEpoch, CalendarAndDayOfYearFormsToTheMicrosecond) {
    struct Case {
        std::string epoch;
        std::int64_t mjdDay;
        double seconds;
        int year, month, day;  // checked against ERFA where it is present
    };
    const std::vector<Case> cases{
        {"2021-09-17T08:54:13.362336", 59474, 32053.362336, 2021, 9, 17},
        {"2021-260T08:54:13.362336", 59474, 32053.362336, 2021, 9, 17},
        {"2000-01-01T12:00:00", 51544, 43200.0, 2000, 1, 1},
        {"2020-02-29T00:00:00.5Z", 58908, 0.5, 2020, 2, 29},
        {"2020-366T23:59:59.999999", 59214, 86399.999999, 2020, 12, 31},
        {"2016-12-31T23:59:59.9999996", 57754, 0.0, 2017, 1, 1},  // rounds into the next day
        {"1957-10-04T19:28:34", 36115, 70114.0, 1957, 10, 4},
    };
    for (const Case& c : cases) {
        std::string kvn = kIssKvn;
        // 26 is the length of the calendar epoch text in kIssKvn, so only that value is replaced.
        kvn.replace(kvn.find("2021-09-17T12:04:14.077344"), 26, c.epoch);
        // Parses the message from memory, with a name for the source.
        const auto sets = readElementSetsFromText(kvn, "epoch.kvn");
        ASSERT_EQ(sets.size(), 1u);
        EXPECT_EQ(sets[0].epochMjdDay, c.mjdDay) << c.epoch;
        EXPECT_EQ(sets[0].epochSecondsOfDay, c.seconds) << c.epoch;
#ifdef NAVLO_HAVE_ERFA
        double djm0 = 0.0, djm = 0.0;
        // eraCal2jd returns 0 for a valid date and splits the result into 2400000.5 in djm0 and
        // the Modified Julian Date in djm. Truncating djm gives the day number.
        ASSERT_EQ(eraCal2jd(c.year, c.month, c.day, &djm0, &djm), 0);
        EXPECT_EQ(static_cast<std::int64_t>(djm), c.mjdDay) << c.epoch;
#endif
    }
}

// ---------------------------------------------------------------------------
// Faulty files: the message names the file, the record (place, number,
// name) and the field, and the run stops with status 1.

TEST(ElementSetFaults, MessagesNameFileRecordAndField) {
    const std::string second = "ISS (ZARYA)";
    std::string kvnMissing = kIssKvn + kIssKvn;
    kvnMissing.erase(kvnMissing.rfind("MEAN_MOTION = "), std::string("MEAN_MOTION = 15.48403361 [rev/day]\n").size());
    std::string jsonBad = "[" + kIssJson + ",\n" + kIssJson + "]";
    // The second eccentricity becomes a JSON string that is not a number. 9 is the length of
    // "0.0003238".
    jsonBad.replace(jsonBad.rfind("0.0003238"), 9, "\"0.00x3238\"");
    std::string csvBadDate = kCsvHeader + kIssCsvRow + kIssCsvRow;
    // 2021 is not a leap year, so 29 February does not exist. The message quotes the whole epoch
    // field.
    csvBadDate.replace(csvBadDate.rfind("2021-09-17"), 10, "2021-02-29");
    const std::string xmlType = xmlDocument({xmlSegment("2021-09-17T12:04:14.077344", "0"),
                                             xmlSegment("2021-09-17T12:04:14.077344", "4")});
    const std::string xmlWhole = xmlDocument({xmlSegment("2021-09-17T12:04:14.077344", "0"),
                                              xmlSegment("2021-09-17T12:04:14.077344", "0")});
    // "<BSTAR>" is 7 characters, so +9 keeps "4." of the value and the file ends inside the second
    // record.
    const std::string xmlCut = xmlWhole.substr(0, xmlWhole.rfind("<BSTAR>") + 9);
    const std::string jsonWhole = "[" + kIssJson + ",\n" + kIssJson + "]";
    // The 7-character key, ": " and "4.7" are kept, so the number is cut off mid-value.
    const std::string jsonCut = jsonWhole.substr(0, jsonWhole.rfind("\"BSTAR\"") + 12);
    std::string csvShort = kCsvHeader + kIssCsvRow + kIssCsvRow;
    // Erasing from the last ",2.092e-05,0.0" to the end drops the last two columns of row 2. That
    // leaves 15 columns, and the first absent field is MEAN_MOTION_DOT.
    csvShort.erase(csvShort.rfind(",2.092e-05,0.0"));
    std::string kvnNumber = kIssKvn + kIssKvn;
    kvnNumber.replace(kvnNumber.rfind("25544"), 5, "25x44");
    std::string csvNumber = kCsvHeader + kIssCsvRow + kIssCsvRow;
    // One above the largest accepted number, 999999999.
    csvNumber.replace(csvNumber.rfind("25544"), 5, "1000000000");
    std::string kvnTheory = kIssKvn + kIssKvn;
    kvnTheory.replace(kvnTheory.rfind("= SGP4"), 6, "= SGP4-XP");

    struct Case {
        std::string name, content, record, field, detail;
    };
    const std::vector<Case> cases{
        {"missing.kvn", kvnMissing, "record 2 (NORAD_CAT_ID 25544, OBJECT_NAME \"ISS (ZARYA)\"), line 27",
         "field MEAN_MOTION", "missing"},
        {"bad.json", jsonBad, "record 2 (NORAD_CAT_ID 25544, OBJECT_NAME \"ISS (ZARYA)\")", "field ECCENTRICITY",
         "\"0.00x3238\" is not a number"},
        {"date.csv", csvBadDate, "record 2 (NORAD_CAT_ID 25544, OBJECT_NAME \"ISS (ZARYA)\"), line 3", "field EPOCH",
         "\"2021-02-29T12:04:14.077344\" is not a date"},
        {"type.xml", xmlType, "record 2 (NORAD_CAT_ID 25544, OBJECT_NAME \"ISS (ZARYA)\"), line 11",
         "field EPHEMERIS_TYPE", "4 is not an SGP4 element set"},
        {"cut.xml", xmlCut, "record 2 (NORAD_CAT_ID 25544, OBJECT_NAME \"ISS (ZARYA)\")", "field BSTAR",
         "the file ends inside the record"},
        {"cut.json", jsonCut, "record 2 (NORAD_CAT_ID 25544, OBJECT_NAME \"ISS (ZARYA)\")", "field BSTAR",
         "the file ends inside the record"},
        {"short.csv", csvShort, "record 2 (NORAD_CAT_ID 25544, OBJECT_NAME \"ISS (ZARYA)\"), line 3",
         "field MEAN_MOTION_DOT", "the row holds 15 columns, the header 17"},
        {"number.kvn", kvnNumber, "record 2 (NORAD_CAT_ID 25x44, OBJECT_NAME \"ISS (ZARYA)\"), line 47",
         "field NORAD_CAT_ID", "\"25x44\" is not a whole number"},
        {"number.csv", csvNumber, "record 2 (NORAD_CAT_ID 1000000000, OBJECT_NAME \"ISS (ZARYA)\")",
         "field NORAD_CAT_ID", "1000000000 is outside 1 ... 999999999"},
        {"theory.kvn", kvnTheory, "record 2 (NORAD_CAT_ID 25544, OBJECT_NAME \"ISS (ZARYA)\"), line 37",
         "field MEAN_ELEMENT_THEORY", "\"SGP4-XP\" is not supported"},
    };
    const test::TempDir dir;
    for (const Case& c : cases) {
        test::writeFile(dir / c.name, c.content);
        const std::string file = (dir / c.name).string();
        std::string text = test::consoleOfStop([&] { readElementSets(file); });
        // Join the console's 80-column lines.
        std::string joined;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) joined += line.size() > 1 && line[0] == ' ' ? line.substr(1) : line;
        EXPECT_NE(joined.find("\"" + file + "\""), std::string::npos) << c.name << "\n" << text;
        // Expected record strings without ", line N" still match as substrings when the message
        // adds a line.
        EXPECT_NE(joined.find(c.record), std::string::npos) << c.name << "\n" << text;
        EXPECT_NE(joined.find(c.field + ": " + c.detail), std::string::npos) << c.name << "\n" << text;
    }
}

// ---------------------------------------------------------------------------
// The shared catalogue files.

std::filesystem::path ommDir() { return test::sharedDataDir() / "omm"; }

// CSV, XML and JSON of the active catalogue hold the same sets; each KVN
// message the set of its object; each object that the TLE catalogue holds has
// there the same elements and epoch.
TEST(SharedOmmFiles, AllFormsAndTheTleCatalogueAgree) {
    NAVLO_REQUIRE_SHARED_DATA();
    const auto csv = readElementSets((ommDir() / "active.csv").string());
    const auto xml = readElementSets((ommDir() / "active.xml").string());
    const auto json = readElementSets((ommDir() / "active.json").string());
    // The XML and JSON sets are compared with the CSV sets by index, so all three forms must list
    // the objects in the same order.
    ASSERT_EQ(csv.size(), 4669u);
    ASSERT_EQ(xml.size(), csv.size());
    ASSERT_EQ(json.size(), csv.size());
    std::map<std::int64_t, const ElementSet*> byNumber;
    for (std::size_t k = 0; k < csv.size(); ++k) {
        expectSameSet(xml[k], csv[k], "XML " + std::to_string(csv[k].catalogueNumber));
        expectSameSet(json[k], csv[k], "JSON " + std::to_string(csv[k].catalogueNumber));
        // Pointers into csv stay valid while csv lives. A repeated number would keep only the last
        // record.
        byNumber[csv[k].catalogueNumber] = &csv[k];
    }
    // A nine-digit catalogue number, beyond any Alpha-5 code, must be read from the OMM forms.
    EXPECT_EQ(byNumber.count(999100101), 1u);
    std::size_t kvnFiles = 0;
    for (const auto& file : std::filesystem::directory_iterator(ommDir() / "active_kvn")) {
        const auto kvn = readElementSets(file.path().string());
        ASSERT_EQ(kvn.size(), 1u) << file.path();
        // Each KVN file must be named after the catalogue number it holds.
        EXPECT_EQ(file.path().stem().string(), std::to_string(kvn[0].catalogueNumber));
        // at() throws for a number not in the active catalogue, which fails the test.
        expectSameSet(kvn[0], *byNumber.at(kvn[0].catalogueNumber), file.path().string());
        ++kvnFiles;
    }
    EXPECT_EQ(kvnFiles, 5u);
    const auto tle = readElementSets((test::sharedDataDir() / "tle" / "active.txt").string());
    ASSERT_EQ(tle.size(), 4665u);
    for (const ElementSet& t : tle) {
        ElementSet omm = *byNumber.at(t.catalogueNumber);
        omm.internationalDesignator = t.internationalDesignator;
        expectSameSet(t, omm, "TLE " + std::to_string(t.catalogueNumber));
    }
}

// std::system returns 0 only when python3 exits normally after importing sgp4.omm.
bool oracleAvailable() { return std::system("/usr/bin/python3 -c 'import sgp4.omm' 2>/dev/null") == 0; }

// Every record of the CSV file, every tenth of XML and JSON and every KVN
// message over one day, WGS-72 as the oracle initialises them: the same
// states to 1e-8 km and 1e-11 km/s.
TEST(SharedOmmFiles, StatesAgreeWithPythonSgp4OmmReader) {
    NAVLO_REQUIRE_SHARED_DATA();
    if (!oracleAvailable()) GTEST_SKIP() << "python3-sgp4 is not installed; test skipped";
    const test::TempDir dir;
    const auto script = std::filesystem::path(NAVLO_SOURCE_DIR) / "tests/formats" / "omm_oracle.py";
    std::vector<std::string> files;
    for (const std::string name : {"active.xml", "active.json"}) files.push_back((ommDir() / name).string());
    // Arguments: output file, record stride, minutes after epoch, then input files. A stride of 10
    // from the first record gives ceil(4669 / 10) = 467 records per file.
    std::string command = "/usr/bin/python3 '" + script.string() + "' '" + (dir / "out.txt").string() +
                          "' 10 0,360,720,1080,1440";
    for (const std::string& f : files) command += " '" + f + "'";
    for (const auto& file : std::filesystem::directory_iterator(ommDir() / "active_kvn")) {
        command += " '" + file.path().string() + "'";
    }
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string everyCsv = "/usr/bin/python3 '" + script.string() + "' '" + (dir / "csv.txt").string() +
                                 "' 1 0,360,720,1080,1440 '" + (ommDir() / "active.csv").string() + "'";
    ASSERT_EQ(std::system(everyCsv.c_str()), 0) << everyCsv;

    // Models are built the first time a file appears in the output and are looked up by catalogue
    // number.
    std::map<std::string, std::map<std::int64_t, Sgp4Model>> models;  // by file and number
    std::size_t compared = 0;
    std::istringstream lines(test::readFile(dir / "out.txt") + test::readFile(dir / "csv.txt"));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string file, minutesText;
        std::int64_t number = 0;
        int code = 0;
        // Each output line holds the file, the number, the minutes and the oracle's error code,
        // followed by three position and three velocity values.
        fields >> file >> number >> minutesText >> code;
        auto& ofFile = models[file];
        if (ofFile.empty()) {
            for (const ElementSet& set : readElementSets(file)) {
                Sgp4Model model;
                // WGS-72 matches the gravity model the oracle initialises with. A nonzero result
                // would mean the set is refused.
                ASSERT_EQ(initSgp4(set, model, Sgp4Gravity::wgs72), 0) << set.catalogueNumber;
                ofFile.emplace(set.catalogueNumber, model);
            }
        }
        Sgp4State s;
        const double minutes = std::stod(minutesText);
        // The propagation error code must match the oracle's for every instant.
        ASSERT_EQ(ofFile.at(number).propagate(minutes, s), code) << file << " " << number << " " << minutes;
        for (int c = 0; c < 6; ++c) {
            double expected = 0.0;
            fields >> expected;
            const double value = c < 3 ? s.r[c] : s.v[c - 3];
            ASSERT_NEAR(value, expected, c < 3 ? 1e-8 : 1e-11) << file << " " << number << " " << minutes;
        }
        // (4669 + 2 × 467 + 5) × 5 = 28040 lines.
        ++compared;
    }
    // 4669 records of the CSV file, 467 of XML and of JSON, 5 KVN messages; five times each.
    EXPECT_EQ(compared, (4669u + 2u * 467u + 5u) * 5u);
}

// The OMM set and the TLE of the same object start the same model: states
// over a day at the same instants within 1e-5 km, with the library's
// catalogue route (tleEntry, as tle_ephemeris uses it) and the direct one.
TEST(SharedOmmFiles, StatesAgreeWithTheTleOfTheSameObject) {
    NAVLO_REQUIRE_SHARED_DATA();
    const auto omm = readElementSets((ommDir() / "active.csv").string());
    std::map<std::int64_t, const ElementSet*> byNumber;
    for (const ElementSet& set : omm) byNumber[set.catalogueNumber] = &set;
    const auto tle = readElementSets((test::sharedDataDir() / "tle" / "active.txt").string());
    double largestKm = 0.0;
    for (const ElementSet& t : tle) {
        const ElementSet& o = *byNumber.at(t.catalogueNumber);
        Sgp4Model fromTle, fromOmm, fromOmmEntry;
        const std::int32_t code = initSgp4(t, fromTle);
        ASSERT_EQ(initSgp4(o, fromOmm), code) << t.catalogueNumber;
        // Goes through tleEntry and tleMeanElements before init, so catalogue entries start the
        // same model as the sets.
        ASSERT_EQ(fromOmmEntry.init(tleMeanElements(tleEntry(o))), code) << t.catalogueNumber;
        // Sets that fail to initialise are skipped once all three routes have agreed on the
        // failure code.
        if (code != 0) continue;
        for (double hours = 0.0; hours <= 24.0; hours += 6.0) {
            // At 24 h the seconds pass 86400 but stay relative to the TLE's epoch day.
            // minutesSinceEpoch then measures that instant from each set's own epoch.
            const double seconds = t.epochSecondsOfDay + hours * 3600.0;
            Sgp4State a, b, c;
            const int ca = fromTle.propagate(minutesSinceEpoch(t, t.epochMjdDay, seconds), a);
            ASSERT_EQ(fromOmm.propagate(minutesSinceEpoch(o, t.epochMjdDay, seconds), b), ca);
            ASSERT_EQ(fromOmmEntry.propagate(minutesSinceEpoch(o, t.epochMjdDay, seconds), c), ca);
            // After the first propagation error the later instants are not compared.
            if (ca != 0) break;
            for (int k = 0; k < 3; ++k) {
                largestKm = std::max({largestKm, std::abs(a.r[k] - b.r[k]), std::abs(a.r[k] - c.r[k])});
            }
        }
    }
    // 1e-5 km is 1 cm, the largest position difference over every object, instant and route.
    EXPECT_LT(largestKm, 1e-5);
}

}  // namespace
}  // namespace navlo
