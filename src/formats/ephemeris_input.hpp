// A satellite's ephemeris from any file form the programs take, recognised
// from the file's content: the project's own ephemeris text, a CCSDS OEM
// (KVN or XML), an SP3-c/SP3-d file or an ILRS CPF prediction. Every form
// ends up as the same store: cartesian J2000 states at UTC epochs, canonical
// units. The project's own text goes through the satellite's own reader
// unchanged (same values, same messages).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <string_view>

#include "objects/satellite.hpp"

namespace navlo {

enum class EphemerisFileForm { Native, OemKvn, OemXml, Sp3, Cpf };

// The form of a file from its first characters.
EphemerisFileForm detectEphemerisForm(std::string_view head);
std::string ephemerisFormName(EphemerisFileForm form);

struct EphemerisInputOptions {
    std::string sp3Satellite;  // SP3: the satellite to take ("G05"); empty: the first listed
    // The epochs a run needs, first and last: a long file of the project's own
    // form is then mapped and only the records around them are read
    // (readEphemerisFileWindow); unset, or when the span leaves the file, the
    // whole file is read.
    std::optional<std::pair<TYPE_T, TYPE_T>> span;
};

// Fills the satellite's store from the file (see the readers for the faults
// that stop the run). Interpolation: 4 records per window for the project's
// own files, the OEM's INTERPOLATION_DEGREE + 1 (4 without one), 10 for SP3
// and CPF.
void loadSatelliteEphemeris(TYPE_SATELLITE& sat, const std::string& fileName,
                            const EphemerisInputOptions& options = {});

// The form the file was found to have by the last loadSatelliteEphemeris of
// that file name (Native when it was never loaded); for the span message.
EphemerisFileForm lastLoadedEphemerisForm();

}  // namespace navlo
