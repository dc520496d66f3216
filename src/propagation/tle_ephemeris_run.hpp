// Objects of an element-set catalogue (two- or three-line TLEs, OMM in KVN,
// XML, JSON or CSV) propagated with SGP4 into ephemeris files that the
// satellite reader (and so the observation program) reads: the work of the
// tle_ephemeris program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "propagation/sgp4.hpp"
#include "propagation/tle_prediction.hpp"  // isMjdTime

namespace navlo {

// The objects a run is for: one catalogue number, a list, or all.
struct CatalogueSelection {
    std::vector<std::int64_t> numbers;  // in the order given
    bool all = false;                   // every object of the catalogue
    bool several = false;               // a list or all: the output is a folder
};

// Reads NORAD: a number (1 ... 999 999 999), an Alpha-5 code ("A0000"), a
// comma-separated list of these, or "all". Nothing when the text is none.
std::optional<CatalogueSelection> parseCatalogueSelection(std::string_view text);

struct TleEphemerisRequest {
    std::string catalogueFile;  // any element-set file readElementSets reads
    std::int32_t satNum = 0;    // catalogue number of the object (one object)
    // Several objects (selection.several): outputFile is a folder that
    // receives one file per object, <catalogue number>.txt.
    CatalogueSelection selection;
    // Span: a value above 10000 in magnitude is an MJD (UTC), otherwise days
    // since the object's epoch; records at start + k * stepSeconds up to end.
    double start = 0.0;
    double end = 0.0;
    double stepSeconds = 60.0;
    std::string outputFile;
    bool teme = false;  // TEME of date instead of J2000
    bool oem = false;   // a CCSDS OEM 2.0 (KVN) instead of the project's ephemeris text
    Sgp4Gravity gravity = Sgp4Gravity::wgs84;
    // Several objects: threads sharing them (files and console lines are the
    // same whatever the count).
    int threads = 1;
};

// At most this many records are written by one run.
inline constexpr std::int64_t kTleEphemerisMaxRecords = 20000000;

// Reads the catalogue, finds the object, propagates it and writes the file.
// One object: failures (missing or faulty catalogue, unknown object, a span
// without records, a model error, an unwritable file) end the run with status
// 1 after messages on the console; returns 0 otherwise. Several objects: a
// line per object, written or failed (unknown, a model error); the others are
// written; returns 1 when any failed. A faulty catalogue, an unwritable
// folder or a span without records still end the run.
int runTleEphemeris(const TleEphemerisRequest& request);

}  // namespace navlo
