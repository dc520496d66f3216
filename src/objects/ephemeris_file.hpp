// The satellite ephemeris text file: one record per line, eight numbers
// separated by blanks, tabs or commas (free format, Fortran d exponents
// accepted; a slash ends a line's values):
//   MJD day (UTC), seconds of day, x y z (km, J2000), vx vy vz (km/s).
// Blank lines are passed over. The reader takes the file in one pass and
// refuses, naming the file and the line, every line that does not hold exactly
// eight numbers, values that are not finite, positions inside the Earth or
// beyond a million km, and epochs that do not strictly increase.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace navlo {

// Positions closer to the geocentre than the polar radius lie inside the Earth.
inline constexpr double kEphemerisMinRadiusKm = 6356.752;
inline constexpr double kEphemerisMaxRadiusKm = 1.0e6;
inline constexpr std::int32_t kEphemerisFileColumns = 8;

// Records of an ephemeris file, row-major, eight values per record, in the
// file's units (day, s, km, km/s).
struct EphemerisFileRecords {
    std::vector<double> values;
    std::int32_t count = 0;
};

// Parses the text of an ephemeris file; `fileName` names it in the messages.
// A fault writes "error @subroutine readEph.", the file name and the fault,
// and stops the run (RunStop, exit status 1).
EphemerisFileRecords parseEphemerisText(std::string_view text, const std::string& fileName);

// Reads and parses a file as above; a missing file, one that is not a regular
// file or one that cannot be read stops the run the same way.
EphemerisFileRecords readEphemerisFile(const std::string& fileName);

// The epoch of a record as the file holds it: MJD day and seconds (UTC).
struct EpochOfRecord {
    double day = 0.0;
    double sec = 0.0;
};

// Files shorter than this are read whole by the windowed read below.
inline constexpr std::size_t kWindowedReadMinBytes = std::size_t{1} << 20;

// Only the records a span of epochs needs: the file is mapped, the record at
// or before the span's first epoch found by bisection of the byte offsets,
// and the records from `margin` records before it to `margin` records past
// the span's last epoch parsed (fewer at the file's ends), with the reader's
// checks. Lines outside that window are not read, so their faults go
// unnoticed. Returns nothing, having read nothing but the lines it needed to
// look at, when the file is short, when the span leaves the file's first or
// last record, or when any line it looks at is not a plain record line that
// passes the checks (or the epochs do not increase): the caller then reads the
// whole file with readEphemerisFile, whose messages name the fault. A missing
// file or one that is not a regular file stops the run as readEphemerisFile
// does.
std::optional<EphemerisFileRecords> readEphemerisFileWindow(const std::string& fileName, const EpochOfRecord& spanFirst,
                                                            const EpochOfRecord& spanLast, std::int32_t margin);

// Receives the records of a windowed read as they are read: first an estimate
// of their count (zero when there is none), then each record's eight values
// in the file's units. A read that gives up part way has passed some on.
struct EphemerisRecordSink {
    std::function<void(std::size_t expectedCount)> reserve;
    std::function<void(const double* row)> take;
};

// The same records handed to `sink` as they are read, without a table of
// them; returns their count, or nothing where the read above gives nothing.
std::optional<std::int32_t> readEphemerisFileWindow(const std::string& fileName, const EpochOfRecord& spanFirst,
                                                    const EpochOfRecord& spanLast, std::int32_t margin,
                                                    const EphemerisRecordSink& sink);

// Ends the run on a faulty ephemeris file, naming it and the fault.
[[noreturn]] void stopBadEphemerisFile(const std::string& fileName, const std::string& fault);

}  // namespace navlo
