/*
 * Turns measurement option words into a MeasurementEffects value and describes it in one line.
 * parseMeasurementEffects walks the words once, takes each option's value from the next word, and
 * checks numbers through strictNumber, numberList and keyedValues. Any rejected input throws
 * MeasurementOptionError through refuse, naming the option. describe lists the chosen models, the
 * weather in use, and the noise, bias and seed settings.
 */
#include "measurements/measurement_effects.hpp"

#include <charconv>
#include <cmath>
#include <set>
#include <sstream>

namespace navlo {

namespace {

// Every rejection in this file goes through here, so each message starts with "option" and the
// option word.
[[noreturn]] void refuse(const std::string& option, const std::string& detail) {
    throw MeasurementOptionError("option " + option + ": " + detail);
}

std::optional<double> strictNumber(std::string_view text) {
    double value = 0.0;
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars refuses a leading '+', so one is skipped here. A leading space, an empty text or
    // trailing characters still fail, and a parsed inf or nan is dropped by the isfinite check.
    if (first != last && *first == '+') ++first;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Empty pieces are kept: "1,,2" gives three parts and an empty text gives one empty part, and both
// then fail as numbers.
std::vector<std::string_view> splitCommas(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return parts;
}

std::vector<double> numberList(const std::string& option, const std::string& value, std::size_t count,
                               const std::string& form) {
    const auto parts = splitCommas(value);
    // The count is checked before any number, so "1,2" given to --weather is refused for its
    // count, not for its values.
    if (parts.size() != count) {
        refuse(option, "needs " + form + " (" + std::to_string(count) + " numbers separated by commas), not \"" +
                           value + "\"");
    }
    std::vector<double> numbers;
    for (const std::string_view part : parts) {
        const auto number = strictNumber(part);
        if (!number) refuse(option, "\"" + std::string(part) + "\" is not a finite number (" + form + ")");
        numbers.push_back(*number);
    }
    return numbers;
}

// KEY=VALUE,... with the keys angles, range, rate.
MeasurementSigmas keyedValues(const std::string& option, const std::string& value, bool sigmas) {
    MeasurementSigmas result;
    for (const std::string_view part : splitCommas(value)) {
        const std::size_t equals = part.find('=');
        // An item without '=' is refused, including the empty item from an empty value or a
        // trailing comma.
        if (equals == std::string_view::npos) {
            refuse(option, "needs KEY=VALUE items (angles=ARCSEC, range=M, rate=MM_S), not \"" + std::string(part) +
                               "\"");
        }
        const std::string key(part.substr(0, equals));
        const auto number = strictNumber(part.substr(equals + 1));
        if (!number) refuse(option, "the value of " + key + " is not a finite number");
        // Only standard deviations must be non-negative; a bias may be negative.
        if (sigmas && *number < 0.0) refuse(option, "the standard deviation of " + key + " is negative");
        std::optional<double>* slot = nullptr;
        if (key == "angles") slot = &result.anglesArcsec;
        else if (key == "range") slot = &result.rangeM;
        else if (key == "rate") slot = &result.rateMmPerS;
        else refuse(option, "unknown key \"" + key + "\" (the keys are angles, range and rate)");
        // Each slot starts empty in a fresh result, so has_value detects a second value for the
        // same key.
        if (slot->has_value()) refuse(option, "key " + key + " is given twice");
        *slot = *number;
    }
    return result;
}

std::string number(double value) {
    std::ostringstream text;
    // Ten significant digits in the stream's default notation, so 1575.42 prints as "1575.42".
    text.precision(10);
    text << value;
    return text.str();
}

std::string sigmasText(const MeasurementSigmas& s) {
    std::string text;
    // Items are joined with ", " in the fixed order angles, range, rate.
    const auto add = [&text](const std::string& item) { text += (text.empty() ? "" : ", ") + item; };
    if (s.anglesArcsec) add("angles " + number(*s.anglesArcsec) + " arcsec");
    if (s.rangeM) add("range " + number(*s.rangeM) + " m");
    if (s.rateMmPerS) add("rate " + number(*s.rateMmPerS) + " mm/s");
    return text;
}

}  // namespace

// Beyond anyModel, weather, noise, bias or a seed given alone also count as effects.
bool MeasurementEffects::any() const {
    return anyModel() || weather.has_value() || noise.any() || bias.any() || seed.has_value();
}

MeasurementEffects MeasurementEffects::withoutNoise() const {
    // Bias is kept; only the random part and its seed are removed.
    MeasurementEffects copy = *this;
    copy.noise = {};
    copy.seed.reset();
    return copy;
}

std::string MeasurementEffects::describe() const {
    std::string effects;
    const auto add = [&effects](const std::string& item) { effects += (effects.empty() ? "" : ", ") + item; };
    if (lightTime) add("light time");
    if (aberration) add("aberration");
    if (refraction) add("refraction");
    if (troposphere) {
        add(laserWavelengthUm ? "troposphere (Mendes-Pavlis, FCULa, laser " + number(*laserWavelengthUm) + " um)"
                              : std::string("troposphere (Saastamoinen, Niell)"));
    }
    if (ionosphere) add("ionosphere (Klobuchar, " + number(ionosphere->frequencyMhz) + " MHz)");
    std::string line = "Measurement effects: " + (effects.empty() ? std::string("none") : effects);
    // Weather is shown whenever a model uses it, through weatherOrDefault, even when --weather was
    // not given.
    if (refraction || troposphere || weather) {
        const Weather w = weatherOrDefault();
        line += "; weather " + number(w.pressureHpa) + " hPa, " + number(w.temperatureC) + " C, humidity " +
                number(w.relativeHumidity);
    }
    if (noise.any()) line += "; noise " + sigmasText(noise);
    if (bias.any()) line += "; bias " + sigmasText(bias);
    if (noise.any()) line += "; seed " + std::to_string(seedOrDefault());
    return line;
}

// Splits on any whitespace; empty or all-blank text gives no words.
std::vector<std::string> splitOptionWords(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

MeasurementEffects parseMeasurementEffects(const std::vector<std::string>& words) {
    MeasurementEffects e;
    std::set<std::string> seen;
    for (std::size_t k = 0; k < words.size(); ++k) {
        const std::string& option = words[k];
        // Each option word may appear once; value words are never entered because value() moves k
        // past them.
        if (!seen.insert(option).second) refuse(option, "is given twice");
        const auto value = [&](const std::string& form) -> std::string {
            // A value may not start with "--", so a missing value is reported instead of the next
            // option being taken as the value; a negative number such as -5 is still accepted.
            if (k + 1 >= words.size() || words[k + 1].rfind("--", 0) == 0) refuse(option, "needs a value: " + form);
            return words[++k];
        };
        if (option == "--light-time") {
            e.lightTime = true;
        } else if (option == "--aberration") {
            e.aberration = true;
        } else if (option == "--refraction") {
            e.refraction = true;
        } else if (option == "--troposphere") {
            e.troposphere = true;
        } else if (option == "--laser") {
            const auto v = numberList(option, value("WAVELENGTH_UM"), 1, "WAVELENGTH_UM");
            if (!(v[0] > 0.0 && v[0] <= 100.0)) refuse(option, "the wavelength must be above 0 and at most 100 um");
            e.laserWavelengthUm = v[0];
            // --laser also turns on the troposphere model and switches describe to its laser form.
            e.troposphere = true;
        } else if (option == "--weather") {
            const auto v = numberList(option, value("P_HPA,T_C,RH"), 3, "P_HPA,T_C,RH");
            if (v[0] < 0.0 || v[0] > 2000.0) refuse(option, "the pressure must be from 0 to 2000 hPa");
            if (v[1] < -100.0 || v[1] > 100.0) refuse(option, "the temperature must be from -100 to 100 C");
            if (v[2] < 0.0 || v[2] > 1.0) refuse(option, "the relative humidity must be from 0 to 1");
            e.weather = Weather{v[0], v[1], v[2]};
        } else if (option == "--ionosphere") {
            const auto v = numberList(option, value("FREQ_MHZ,a0,a1,a2,a3,b0,b1,b2,b3"), 9,
                                      "FREQ_MHZ,a0,a1,a2,a3,b0,b1,b2,b3");
            if (!(v[0] > 0.0)) refuse(option, "the frequency must be above 0 MHz");
            IonosphereSettings settings;
            settings.frequencyMhz = v[0];
            // Word 0 is the frequency, words 1 to 4 are alpha and words 5 to 8 are beta.
            for (int i = 0; i < 4; ++i) {
                settings.coefficients.alpha[i] = v[1 + i];
                settings.coefficients.beta[i] = v[5 + i];
            }
            e.ionosphere = settings;
        } else if (option == "--noise") {
            e.noise = keyedValues(option, value("angles=ARCSEC,range=M,rate=MM_S"), true);
        } else if (option == "--bias") {
            e.bias = keyedValues(option, value("angles=ARCSEC,range=M,rate=MM_S"), false);
        } else if (option == "--seed") {
            const std::string text = value("a whole number from 0 to 18446744073709551615");
            std::uint64_t seed = 0;
            // from_chars into an unsigned value refuses any sign and any value beyond 64 bits, and
            // the end check refuses trailing characters such as "12x".
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seed);
            if (error != std::errc() || end != text.data() + text.size()) {
                refuse(option, "\"" + text + "\" is not a whole number from 0 to 18446744073709551615");
            }
            e.seed = seed;
        } else {
            refuse(option, "is not a measurement option (--light-time, --aberration, --refraction, --troposphere, "
                           "--laser, --ionosphere, --weather, --noise, --bias, --seed)");
        }
    }
    // Checked after the loop, so the clash is found in whichever order the two options come.
    if (e.ionosphere && e.laserWavelengthUm) {
        refuse("--ionosphere", "does not apply to laser ranges (--laser): the ionosphere delays radio signals only");
    }
    return e;
}

}  // namespace navlo
