// Observation data files: the fixed-layout text file that TYPE_ACCESS::saveData
// writes and TYPE_ACCESS::readData reads (both members are implemented in
// obs_data_file.cpp). Layout: five header lines (origin, title, description,
// column labels, dash rule), then one line per observation:
//   2X,I5 (day)  2X,F10.3 (seconds of day, UTC)  and per value column
//   2X,F10.5 (angle, degrees) | 2X,F18.3 (distance, km) | 2X,F18.6 (velocity, km/s).
// A value that does not fit its width fills the field with '*'.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "access/access.hpp"
#include "io/output_file.hpp"

namespace navlo {

inline constexpr std::string_view kObsFileOrigin = "Simulated observation data by QUAV.";

// The header lines 2 to 5 of a known observation type (empty otherwise).
std::string obsFileTitle(std::int32_t obsType);
std::string obsFileDescription(std::int32_t obsType);
std::string obsFileLabelLine(std::int32_t obsType);
std::string obsFileDashRule(std::int32_t obsType);

// The data line of observation k (0-based) of an access with a known type.
std::string obsFileDataLine(const TYPE_ACCESS& access, std::size_t k);

// Writes a data file in parts: the rows of an access's table, appended as they
// are computed (a long run hands over one block of epochs at a time), then
// finish(). The file is created with the first row (no row, no file: finish()
// writes "warning @saveData. None data observed." and an existing file stays
// as it was). A regular output file (or a new one) is written under a
// temporary name beside it and renamed over it by finish(), so that a run that
// fails or stops leaves no partial file; an output name that is a symbolic
// link is written to its target; a FIFO or a device is written directly. A
// file that cannot be created or written ends the run (exit status 1) and
// leaves nothing behind.
class ObsDataWriter {
public:
    explicit ObsDataWriter(std::string_view fileName);
    ~ObsDataWriter();  // removes the temporary file of an unfinished write
    ObsDataWriter(const ObsDataWriter&) = delete;
    ObsDataWriter& operator=(const ObsDataWriter&) = delete;

    // Writes the nData rows of the access (the header lines of its type
    // first); an unknown type gives a file of its first line only.
    void append(const TYPE_ACCESS& access);
    // Completes the file (or reports that there was nothing to write).
    void finish();
    std::int64_t rows() const { return rows_; }

private:
    void open(std::int32_t obsType);

    std::string name_;  // as given, trailing blanks removed
    std::unique_ptr<OutputFile> file_;
    std::int32_t obsType_ = 0;
    std::int64_t rows_ = 0;
};

}  // namespace navlo
