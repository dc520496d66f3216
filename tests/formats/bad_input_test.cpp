// Faulty exchange files stop the observation program before it writes
// anything: exit status 1 and one line naming the file, the line and the
// field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orbit_fixture.hpp"
#include "test_support.hpp"

namespace navlo {
namespace {

// One faulty-file case. The name only labels the trace. fileName is both the file written into the
// run's folder and the argument that names it. expected is a substring the output must contain.
// extraArguments go after the fixed arguments, for example to pick an SP3 satellite.
struct Fault {
    std::string name;
    std::string fileName;
    std::string text;
    std::string expected;  // the message's place and field
    std::vector<std::string> extraArguments = {};
};

// Replaces only the first occurrence. A pattern that is absent fails the test through EXPECT_NE,
// but the text comes back unchanged so the other cases still run.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Cuts from the first match of start through the next newline, so every later line moves up by
// one. The match may sit anywhere in the text, not only at a line start.
std::string withoutLine(const std::string& text, const std::string& start) {
    const std::size_t at = text.find(start);
    EXPECT_NE(at, std::string::npos) << start;
    if (at == std::string::npos) return text;
    return text.substr(0, at) + text.substr(text.find('\n', at) + 1);
}

// The n-th line (1-based) of a text.
std::string lineOf(const std::string& text, int n) {
    // Skips n-1 newlines to reach the start of line n, then takes the text up to the next newline.
    // For "a\nb\nc" and n = 2, at becomes 2 and the result is "b".
    std::size_t at = 0;
    for (int k = 1; k < n; ++k) at = text.find('\n', at) + 1;
    return text.substr(at, text.find('\n', at) - at);
}

// One sample orbit is rendered in all four formats. Each case then damages one copy, and the
// observation program is run on it.
TEST(ExchangeFileFaults, StopTheRunNamingFileLineAndFieldAndWriteNothing) {
    test::resetEarthState();
    const test::KeplerOrbit orbit;
    const auto records = test::sampleOrbit(orbit, 0.0, 300.0, 20);
    const std::string kvn = test::oemKvnText(records, {});
    const std::string xml = test::oemXmlText(records, {});
    const std::string sp3 = test::sp3Text(records, 'd', false);
    const std::string cpf = test::cpfText(records, 2, false);
    // KVN: header lines 1-4, blank, META_START at 6, OBJECT_NAME 7 ... REF_FRAME 10, TIME_SYSTEM 11, data from 15.
    ASSERT_EQ(lineOf(kvn, 10), "REF_FRAME = EME2000");
    // These asserts pin the layout that the expected line numbers rely on. If the generator
    // changes, the test fails here instead of in every case.
    ASSERT_EQ(lineOf(kvn, 16).substr(0, 10), "2020-05-31");
    const std::string secondState = lineOf(kvn, 17);
    const std::vector<Fault> faults = {
        {"OEM missing ORIGINATOR", "f.oem", withoutLine(kvn, "ORIGINATOR"), "f.oem, line 5, field ORIGINATOR"},
        {"OEM missing TIME_SYSTEM", "f.oem", withoutLine(kvn, "TIME_SYSTEM"), "f.oem, line 6, field TIME_SYSTEM"},
        {"OEM unknown frame", "f.oem", replaced(kvn, "REF_FRAME = EME2000", "REF_FRAME = B1950"),
         "f.oem, line 10, field REF_FRAME"},
        {"OEM unknown time system", "f.oem", replaced(kvn, "TIME_SYSTEM = UTC", "TIME_SYSTEM = UT1"),
         "f.oem, line 11, field TIME_SYSTEM"},
        {"OEM truncated state", "f.oem", replaced(kvn, secondState, secondState.substr(0, secondState.rfind(' '))),
         "f.oem, line 17, field Z_DOT"},
        {"OEM epochs out of order", "f.oem", replaced(kvn, secondState, lineOf(kvn, 16)), "f.oem, line 17, field epoch"},
        {"OEM XML unknown frame", "f.xml", replaced(xml, "<REF_FRAME>EME2000", "<REF_FRAME>B1950"),
         "f.xml, line 13, field REF_FRAME"},
        {"OEM XML missing Z_DOT", "f.xml", replaced(replaced(xml, "<Z_DOT>", "<W_DOT>"), "</Z_DOT>", "</W_DOT>"), "field Z_DOT"},
        {"SP3 satellite absent", "f.sp3", sp3, "f.sp3, line 3, field satellite", {"--sp3-satellite", "G31"}},
        {"SP3 unknown time system", "f.sp3", replaced(sp3, "%c G  cc GPS", "%c G  cc XYZ"), "f.sp3, line 13, field time system"},
        {"SP3 truncated record", "f.sp3", replaced(sp3, lineOf(sp3, 25), lineOf(sp3, 25).substr(0, 30)),
         "f.sp3, line 25, field y", {"--sp3-satellite", "G12"}},
        {"SP3 epochs out of order", "f.sp3", replaced(sp3, lineOf(sp3, 26), lineOf(sp3, 23)), "f.sp3, line 26, field epoch"},
        {"SP3 file cut short", "f.sp3", withoutLine(sp3, "EOF"), "field EOF"},
        {"CPF missing H2", "f.cpf", withoutLine(cpf, "H2 "), "f.cpf, line 2, field H2"},
        {"CPF unknown frame", "f.cpf", replaced(cpf, "120 1  0 0 0 1", "120 1  7 0 0 1"),
         "f.cpf, line 2, field reference frame"},
        {"CPF truncated position", "f.cpf", replaced(cpf, lineOf(cpf, 6), lineOf(cpf, 6).substr(0, 50)),
         "f.cpf, line 6, field y"},
        {"CPF epochs out of order", "f.cpf", replaced(cpf, lineOf(cpf, 7), lineOf(cpf, 5)),
         "f.cpf, line 7, field seconds of day"},
    };
    ASSERT_EQ(lineOf(sp3, 13).substr(0, 2), "%c");
    ASSERT_EQ(lineOf(sp3, 23).substr(0, 1), "*");
    ASSERT_EQ(lineOf(sp3, 25).substr(0, 4), "PG12");
    ASSERT_EQ(lineOf(cpf, 5).substr(0, 2), "10");
    // Each case gets a fresh directory with the data folder linked. That way a leftover out.txt
    // from one case cannot affect the next.
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        test::TempDir dir;
        test::linkDataFolder(dir.path());
        test::writeFile(dir / fault.fileName, fault.text);
        std::vector<std::string> arguments = {"59000", "60", "59000.05", "108", "30", "20", "16", "10", "0", "0",
                                              fault.fileName, "out.txt"};
        arguments.insert(arguments.end(), fault.extraArguments.begin(), fault.extraArguments.end());
        const test::ProgramResult result = test::runObservationProgram(arguments, dir.path());
        EXPECT_EQ(result.exitStatus, 1) << result.output;
        // Every message shares this prefix. The per-case substring checks the rest. Where the line
        // number is not asserted, as for the XML Z_DOT and the missing EOF, only the field is
        // matched.
        EXPECT_NE(result.output.find("Error: file " + fault.fileName + ", line "), std::string::npos) << result.output;
        EXPECT_NE(result.output.find(fault.expected), std::string::npos) << result.output;
        // The run must stop before it creates the output file.
        EXPECT_FALSE(std::filesystem::exists(dir / "out.txt"));
    }
}

}  // namespace
}  // namespace navlo
