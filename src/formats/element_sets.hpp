// Element sets as the public catalogues publish them, in every form users
// have: two-line element sets (two or three lines per object, catalogue
// numbers in Alpha-5) and the Orbit Mean-Elements Message (OMM) in KVN, XML,
// JSON (one object or an array) and CSV (a header row of the field names).
//
// readElementSets tells the form from the content:
//   '<' first                      XML: every <segment> of every <omm>, fields
//                                  of <metadata>, <meanElements>, <tleParameters>
//   '[' or '{' first               JSON: objects with the OMM field names
//   "KEY = value" lines            KVN: one or more messages, each opened by
//                                  CCSDS_OMM_VERS; "[unit]" after a value and
//                                  COMMENT lines are skipped
//   a first line of field names    CSV, one record per row
//     separated by commas
//   otherwise                      two-line element sets: with a name line per
//                                  object (three lines) or without (two lines)
//
// OMM fields (units as published): EPOCH (UTC, "YYYY-MM-DDThh:mm:ss[.f]" or
// "YYYY-DDDThh:mm:ss[.f]", at most microseconds), MEAN_MOTION (rev/day),
// ECCENTRICITY, INCLINATION, RA_OF_ASC_NODE, ARG_OF_PERICENTER, MEAN_ANOMALY
// (degrees), NORAD_CAT_ID, BSTAR (1/Earth radii) are mandatory; OBJECT_NAME,
// OBJECT_ID, EPHEMERIS_TYPE (0 or 2, SGP4; default 0), CLASSIFICATION_TYPE
// (default U), ELEMENT_SET_NO, REV_AT_EPOCH, MEAN_MOTION_DOT (rev/day^2, the
// published first derivative / 2), MEAN_MOTION_DDOT (rev/day^3) default to 0.
// When given, MEAN_ELEMENT_THEORY must be SGP4, TIME_SYSTEM UTC, REF_FRAME
// TEME and CENTER_NAME EARTH; other fields are ignored.
//
// A record that cannot be used ends the run (exit status 1) with a message
// naming the file, the record (its place in the file, its catalogue number and
// name when they could be read, and the line where the form has lines) and the
// field; nothing of the file is returned. Faulty element lines of a three-line
// file give the messages of TLE_readFile.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "propagation/sgp4.hpp"
#include "propagation/tle_catalogue.hpp"  // decodeAlpha5, encodeAlpha5, TYPE_TLE

namespace navlo {

// Largest catalogue number the library handles.
inline constexpr std::int64_t kMaxCatalogueNumber = 999999999;

enum class ElementSetForm { tle, ommKvn, ommXml, ommJson, ommCsv };

// A short name of the form: "TLE", "OMM KVN", "OMM XML", "OMM JSON", "OMM CSV".
std::string_view elementSetFormName(ElementSetForm form);

struct ElementSet {
    std::int64_t catalogueNumber = 0;  // 1 ... 999 999 999
    std::string name;                  // OBJECT_NAME or the name line (trailing blanks removed); may be empty
    std::string internationalDesignator;  // as written: "1998-067A" (OMM), "98067A" (element lines)
    char classification = 'U';
    // Epoch (UTC): MJD day and seconds of that day, kept to the microsecond.
    std::int64_t epochMjdDay = 0;
    double epochSecondsOfDay = 0.0;
    double meanMotionRevPerDay = 0.0;  // Kozai mean motion
    double eccentricity = 0.0;
    double inclinationDeg = 0.0;
    double raanDeg = 0.0;
    double argPericentreDeg = 0.0;
    double meanAnomalyDeg = 0.0;
    double bstar = 0.0;                    // 1/Earth radii
    double meanMotionDotRevPerDay2 = 0.0;  // as published (first derivative / 2)
    double meanMotionDdotRevPerDay3 = 0.0; // as published (second derivative / 6)
    std::int32_t ephemerisType = 0;
    std::int64_t elementSetNumber = 0;
    std::int64_t revolutionNumber = 0;
    ElementSetForm form = ElementSetForm::tle;
    // The element lines (69 characters) of a set read from a two-line file;
    // empty for an OMM record.
    std::string tleLine1;
    std::string tleLine2;
};

// Every element set of a file, in file order (see above for the forms and
// the failures; a missing or empty file ends the run too).
std::vector<ElementSet> readElementSets(const std::string& fileName);
// The same from text in memory; `fileName` only names it in messages.
std::vector<ElementSet> readElementSetsFromText(const std::string& text, const std::string& fileName);

// The form readElementSets takes the text for.
ElementSetForm detectElementSetForm(std::string_view text);

// The model's mean elements of a set. A set from element lines gives exactly
// what tleMeanElements gives for them; an OMM record gives its values with
// the epoch in days since 1949-12-31 00:00 UTC from its microseconds.
Sgp4Elements sgp4Elements(const ElementSet& set);

// Initialises `model` from a set; returns the model's error code (0: ready).
std::int32_t initSgp4(const ElementSet& set, Sgp4Model& model, Sgp4Gravity gravity = Sgp4Gravity::wgs84,
                      Sgp4Mode mode = Sgp4Mode::improved);

// Minutes from the set's epoch to a UTC instant given as MJD day and seconds.
double minutesSinceEpoch(const ElementSet& set, std::int64_t mjdDay, double secondsOfDay);

// The catalogue entry of a set, for the routines of tle_catalogue and
// tle_prediction. A set from element lines gives the entry TLE_readFile gives;
// an OMM record gives an entry without element lines (blank), whose model
// starts from its fields, epoch to the microsecond.
TYPE_TLE tleEntry(const ElementSet& set);

}  // namespace navlo
