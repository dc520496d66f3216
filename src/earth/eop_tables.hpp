// Leap-second and Earth orientation parameter (EOP) tables.
//
// Both tables are process-wide, filled from text files of the data folder the
// first time a lookup needs them (or from lists handed in by a caller) and kept
// for the rest of the run. syncEop interpolates polar motion and UT1-UTC for a
// UTC epoch into the current EOP values, which the Earth-rotation chain reads;
// syncLeap finds the TAI-UTC in force at a UTC epoch.
//
// The EOP file is either an IERS C04 series, read under the Fortran
// edit-descriptor format given by its "FORMAT(" line (the header of a C04
// series carries one), or the IERS rapid series with predictions
// (finals2000A layout, fixed columns, no header; rows whose flags are blank,
// after the predictions, are passed over); the small
// reader here understands nX, Iw[.m], Fw.d, Ew.d[Ee], ESw.d, ENw.d, Dw.d,
// Gw.d, Aw, Tn, TLn, TRn, repeat counts and parenthesised groups, with blanks
// inside a field ignored and short lines padded with blanks.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/thread_state.hpp"

namespace navlo {

inline constexpr std::int32_t kMaxLeapEntries = 50;
inline constexpr std::int32_t kMaxEopEntries = 10000;

// Default data files, relative to the working directory.
inline constexpr std::string_view kDefaultEopFile = "NAVLO/files//EOP20170101_20230426.txt";
inline constexpr std::string_view kDefaultLeapFile = "NAVLO/files//leap.txt";

// Arcseconds to radians as used for the pole coordinates.
inline constexpr double kEopArcsecToRad = 4.848136811121129e-6;

// One step of TAI-UTC, in force from 0h UTC of its date.
struct LeapEntry {
    std::int32_t year = 0;
    std::int32_t month = 0;
    std::int32_t day = 0;
    std::int32_t taiMinusUtc = 0;  // s
    double mjd = 0.0;              // MJD of 0h UTC of the date
};

// One day of the EOP series.
struct EopEntry {
    double mjd = 0.0;   // MJD (UTC)
    double xp = 0.0;    // arcseconds
    double yp = 0.0;    // arcseconds
    double dut1 = 0.0;  // UT1-UTC, s
};

// Result of the last syncEop.
struct CurrentEop {
    double xp = 0.0;        // rad
    double yp = 0.0;        // rad
    double dut1 = 0.0;      // s
    double xpRate = 0.0;    // rad/day
    double ypRate = 0.0;    // rad/day
    double dut1Rate = 0.0;  // s/day
    // The two entries the rates come from: a run's epochs between the same
    // entries keep them.
    bool ratesKept = false;
    EopEntry rateFrom{};
    EopEntry rateTo{};
};

// A compiled Fortran read format: a flat list of edit descriptors.
struct EditFormat {
    enum class Kind { Skip, Tab, TabLeft, TabRight, Integer, Real, Text };
    struct Item {
        Kind kind = Kind::Skip;
        std::int32_t width = 0;     // field width, or column/shift for tabs
        std::int32_t decimals = 0;  // d of Fw.d / Ew.d (implied decimals)
    };
    std::vector<Item> items;
};

// Compiles a format text such as "(3(I4),I7,2(F11.6))"; nullopt when it is
// malformed or uses a descriptor the reader does not know.
std::optional<EditFormat> parseEditFormat(std::string_view text);

// Reads ints.size() integers and then reals.size() reals from `line` under
// `format` (descriptors after those items are not looked at). False on a read
// error: a field that does not convert, a data descriptor of the wrong kind, or
// a format with too few data descriptors.
bool readFormattedRecord(const EditFormat& format, std::string_view line, std::span<std::int32_t> ints,
                         std::span<double> reals);

// Process-wide tables.
struct EopTables {
    // Leap-second table.
    std::array<LeapEntry, kMaxLeapEntries> leap{};
    std::int32_t leapCount = 0;
    bool leapLoaded = false;
    bool leapFullWarned = false;
    std::int32_t currentTaiMinusUtc = 0;  // result of the last syncLeap
    std::int32_t currentLeapIndex = 0;    // 1-based entry in force

    // EOP table.
    std::array<EopEntry, kMaxEopEntries> eop{};
    std::int32_t eopCount = 0;
    bool eopLoaded = false;
    bool eopFullWarned = false;
    std::string eopFormat;              // "(...)" from the last FORMAT line; empty until one is seen
    std::optional<EditFormat> eopEditFormat;  // eopFormat compiled (nullopt if it did not compile)
    bool zeroOutsideRange = true;
    bool outsideWarned = false;  // the warning of a lookup outside the table was written

    CurrentEop current;
};

// The process's tables (a worker thread's copy, see thread_state.hpp); inline,
// as the lookups of every epoch go through it. A constant initialiser (which
// GCC evaluates at compile time): the 320 KB of the EOP array then stay
// untouched, and cost no page faults, beyond the entries the table holds.
inline EopTables& eopTables() {
    static EopTables tables{};
    return perThreadState(tables);
}
void resetEopTables();  // tests only

// The current EOP values (set by syncEop).
inline const CurrentEop& currentEop() { return eopTables().current; }

// Appends one entry; a full table drops it with a warning the first time.
void addLeapSecond(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t taiMinusUtc);  // "adls"
void addEop(double mjd, double xpArcsec, double ypArcsec, double dut1Seconds);                         // "adeo"

// File readers (opened through the file-unit registry); both append.
void readLeapFile(std::string_view fileName);  // "slps"
void readEopFile(std::string_view fileName);   // "seop"

// readEopFile, then readLeapFile, then stores the option when given.
void initEopLeap(std::string_view eopFile, std::string_view leapFile,
                 std::optional<bool> zeroOutsideRange = std::nullopt);  // "eint"

// Fill the tables from lists held column by column (n rows): EOP columns MJD,
// xp ("), yp ("), UT1-UTC (s); leap columns (unused), year, month, day,
// TAI-UTC. n = 0 empties the table. A list must hold at least 4n (EOP) or 5n
// (leap) values.
void setEopList(std::int32_t n, std::optional<std::span<const double>> list = std::nullopt);   // "reop"
void setLeapList(std::int32_t n, std::optional<std::span<const double>> list = std::nullopt);  // "rlps"

// The one warning line of the first lookup outside the table (a run whose
// epochs leave the table's span): the epoch, the table's span and the values
// used outside it (zero polar motion and UT1-UTC).
std::string eopOutsideWarning(double firstMjd, double lastMjd, double mjdUtc);

// Lookups at a UTC epoch (MJD); syncEop writes the warning above once per
// run. Both load the default files on first use.
void syncEop(double mjdUtc);   // "syne"
void syncLeap(double mjdUtc);  // "synl"

// y at x on the line through (x1, y1) and (x2, y2); warns when extrapolating.
double linearInterpolate(double x1, double y1, double x2, double y2, double x);  // "dlin"

}  // namespace navlo
