// Writes the example exchange files of docs/formats.md: a GPS-like orbit
// (two-body, 26 560 km, 55 deg) on 2020-06-01 as SP3-d (15-minute records,
// Earth-fixed, GPS time), a LAGEOS-like orbit (12 270 km, 109 deg) as a CPF
// version 2 prediction (2-minute records, Earth-fixed, UTC) and the GPS-like
// orbit as an OEM in XML (EME2000, TT, 5-minute records). Run it in a folder
// that holds NAVLO/files (the Earth-fixed frame needs the EOP table).
//   format_examples OUTPUT_FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "orbit_fixture.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: format_examples OUTPUT_FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    navlo::test::KeplerOrbit gps;
    gps.epochDay = 59001;
    navlo::test::KeplerOrbit lageos = gps;
    lageos.semiMajorAxisKm = 12270.0;
    lageos.eccentricity = 0.004;
    lageos.inclinationRad = 1.9;
    std::ofstream(folder / "gps_orbit.sp3") << navlo::test::sp3Text(navlo::test::sampleOrbit(gps, 0.0, 900.0, 97), 'd', false);
    std::ofstream(folder / "lageos_like.cpf") << navlo::test::cpfText(navlo::test::sampleOrbit(lageos, 0.0, 120.0, 721), 2, true);
    std::ofstream(folder / "gps_orbit_oem.xml")
        << navlo::test::oemXmlText(navlo::test::sampleOrbit(gps, 0.0, 300.0, 289),
                                   {.frameName = "EME2000", .timeSystemName = "TT"});
    return 0;
}
