/*
 * Learns the layout of one line of decimals, either numbers separated by blanks or numbers in
 * fixed fields, and then reads later lines of that layout without scanning them. learn and
 * learnFields each call forget, then markLine, then learnNumber once per number, then adopt.
 * markLine records a byte pattern and a per-byte allowed difference; learnNumber records where
 * each number's digits lie, as runs of eight and as a shuffle order. read compares every byte of a
 * new line with pattern_ and allowedDifference_, then takes each number's digits with
 * gatherDigitsByShuffle or addDigitsOfRuns. A layout lasts until forget or the next learn call,
 * and read never changes it.
 */
#include "io/decimal_line_layout.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "diagnostics/exact_powers_of_ten.hpp"
#include "diagnostics/processor_features.hpp"
#include "io/exact_decimal.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <tmmintrin.h>
#endif

namespace navlo {

namespace {

// Blanks between the numbers of a whole line; carriage return is one, so a line that still ends in
// "\r" can be learned.
bool isTokenBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
// Blanks around a number inside a fixed field; carriage return is not one of them.
bool isFieldBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Eight ASCII digits fill one 64-bit word, the unit that eightDigitsValue converts.
constexpr std::size_t kRunDigits = 8;
// Sixteen digits on each side is two runs per side, so a number never needs more than the four
// runs Number holds.
constexpr std::size_t kMostDigitsEachSide = 2 * kRunDigits;
constexpr std::size_t kMostDigits = 19;         // 10^19 - 1 < 2^64
// 999999999 is the largest nine-digit value, and it fits an int32.
constexpr std::size_t kMostIntegerDigits = 9;   // no int32 overflow
// Above 2^53 not every integer is a double, so the single division would no longer be exact.
constexpr std::uint64_t kLargestExactInteger = std::uint64_t{1} << 53;

// 10^0 to 10^19, the powers a number of at most 19 digits scales its runs by.
constexpr std::array<std::uint64_t, kMostDigits + 1> kIntegerPowersOfTen = [] {
    std::array<std::uint64_t, kMostDigits + 1> powers{};
    std::uint64_t power = 1;
    for (std::uint64_t& p : powers) {
        p = power;
        power *= 10;
    }
    return powers;
}();

}  // namespace

// Only the counts are cleared; read and learned() see lineBytes_ == 0 and ignore the stale arrays.
void DecimalLineLayout::forget() {
    lineBytes_ = 0;
    numberCount_ = 0;
}

void DecimalLineLayout::markLine(std::string_view line) {
    // Every digit as '0' that may differ by up to 9, every other character
    // as it stands; anything past the line.
    std::size_t at = 0;
#if defined(__SSE2__)
    // The zeroed copy lets whole 16-byte blocks be loaded past the line's end; 192 is a multiple
    // of 16, so the last block stays inside the array.
    alignas(kVectorBytes) std::array<unsigned char, kMostLineBytes> copy{};
    std::memcpy(copy.data(), line.data(), line.size());
    const __m128i zeroCharacter = _mm_set1_epi8('0');
    const __m128i nine = _mm_set1_epi8(9);
    for (; at < line.size(); at += kVectorBytes) {
        const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(copy.data() + at));
        // Subtracting '0' maps digits to 0..9 and wraps every other byte high, for example '.'
        // (0x2E) becomes 0xFE.
        const __m128i fromZero = _mm_sub_epi8(bytes, zeroCharacter);
        // The unsigned minimum with 9 equals the byte only for 0..9: '7' gives min(7,9)=7, a
        // digit, while '.' gives min(0xFE,9)=9, not one.
        const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(fromZero, nine), fromZero);
        const __m128i pattern =
            _mm_or_si128(_mm_and_si128(isDigit, zeroCharacter), _mm_andnot_si128(isDigit, bytes));
        _mm_store_si128(reinterpret_cast<__m128i*>(pattern_.data() + at), pattern);
        _mm_store_si128(reinterpret_cast<__m128i*>(allowedDifference_.data() + at), _mm_and_si128(isDigit, nine));
    }
    // The vector loop steps past the line's end in blocks of 16, so the fills below start at the
    // true end.
    at = line.size();
#else
    for (; at < line.size(); ++at) {
        const bool digit = isDigit(line[at]);
        pattern_[at] = digit ? '0' : static_cast<unsigned char>(line[at]);
        allowedDifference_[at] = digit ? 9 : 0;
    }
#endif
    std::fill(pattern_.begin() + static_cast<std::ptrdiff_t>(at), pattern_.end(), 0);
    // A difference of 255 lets any byte pass past the line, so read can compare whole vectors
    // without masking the tail.
    std::fill(allowedDifference_.begin() + static_cast<std::ptrdiff_t>(line.size()), allowedDifference_.end(), 255);
}

// On failure `at` and `number` are left partly changed; the callers then give up the whole layout.
bool DecimalLineLayout::learnNumber(std::string_view line, std::size_t& at, std::size_t end, const NumberForm& form,
                                    Number& number) {
    const auto skipDigits = [&] {
        const std::size_t first = at;
        while (at < end && isDigit(line[at])) ++at;
        return at - first;
    };
    number.negative = false;
    // A '+' is consumed only when the form allows it and leaves negative false; a sign with no
    // digits fails below because the digit count is zero.
    if (at < end && (line[at] == '-' || (form.plusAllowed && line[at] == '+'))) number.negative = line[at++] == '-';
    const std::size_t firstDigit = at;
    const std::size_t wholeDigits = skipDigits();
    const std::size_t wholeEnd = at;
    std::size_t fractionDigits = 0;
    // A point with no digits after it ("12.") or none before it (".5") is accepted as long as some
    // digit exists.
    const bool point = at < end && line[at] == '.';
    if (point) {
        ++at;
        fractionDigits = skipDigits();
    }
    const std::size_t digits = wholeDigits + fractionDigits;
    if (digits == 0 || digits > kMostDigits || wholeDigits > kMostDigitsEachSide ||
        fractionDigits > kMostDigitsEachSide || (form.integer && (point || digits > kMostIntegerDigits)) ||
        (form.pointRequired && !point)) {
        return false;
    }
    number.decimals = static_cast<std::uint8_t>(fractionDigits);

    // Runs of eight digits (the first one shorter), each with the count of
    // the number's digits after it.
    number.runCount = 0;
    // Walks leftwards from runEnd, taking at most eight digits per run, so the least significant
    // run comes first and any shorter run is the leftmost.
    const auto addRuns = [&number](std::size_t runEnd, std::size_t runDigits, std::size_t digitsAfter) {
        while (runDigits > 0) {
            const std::size_t length = runDigits < kRunDigits ? runDigits : kRunDigits;
            DigitRun& run = number.runs[number.runCount++];
            run.end = static_cast<std::uint16_t>(runEnd);
            // On little-endian the word loaded from end-8 holds the run's last digit in its top
            // byte; shifting the mask keeps the top `length` low nibbles. For length 3 the shift
            // is 40 and bytes 5..7 are kept, so bytes before the run count as leading zeros.
            run.keepMask = std::uint64_t{0x0F0F0F0F0F0F0F0F} << (8 * (kRunDigits - length));
            // digitsAfter is at most 18 here, because a run holds at least one of the at most 19
            // digits.
            run.scale = kIntegerPowersOfTen[digitsAfter];
            runEnd -= length;
            runDigits -= length;
            digitsAfter += length;
        }
    };
    // Worked example "-12.345": the fraction run ends at `at` with 3 digits and scale 1, and the
    // whole run ends at wholeEnd with 2 digits and scale 10^3. That gives 12*1000+345 = 12345,
    // with decimals 3.
    addRuns(at, fractionDigits, 0);
    addRuns(wholeEnd, wholeDigits, fractionDigits);

    // The digits (and the point between them) within one vector ending at
    // the last digit, in their order after leading zeros.
    number.gathered = at - firstDigit <= kVectorBytes;
    if (number.gathered) {
        // Only place - vectorStart is used, and unsigned wrap-around still gives the right offset,
        // which is always from 0 to 15.
        const std::size_t vectorStart = at - kVectorBytes;  // may lie before the line (wraps: differences only)
        number.gatherFrom = static_cast<std::int16_t>(static_cast<std::ptrdiff_t>(at) - kVectorBytes);
        // pshufb writes a zero for any order byte with its high bit set, which gives the leading
        // zeros.
        number.gather.fill(0x80);
        std::size_t k = kVectorBytes - digits;
        for (std::size_t place = firstDigit; place < at; ++place) {
            // Worked example "3.25" ending at `at`: k starts at 13, and gather[13..15] become 12,
            // 14 and 15, skipping the point at 13.
            if (place != wholeEnd || !point) number.gather[k++] = static_cast<std::uint8_t>(place - vectorStart);
        }
    }
    return true;
}

bool DecimalLineLayout::learn(std::string_view line, std::size_t count) {
    forget();
    if (line.empty() || line.size() > kMostLineBytes || count == 0 || count > kMostNumbers) return false;
    markLine(line);
    std::size_t numberCount = 0;
    std::size_t at = 0;
    for (;;) {
        while (at < line.size() && isTokenBlank(line[at])) ++at;
        if (at == line.size()) break;
        // Any number beyond `count` means the line does not have the requested layout.
        if (numberCount == count) return false;  // more numbers than asked for
        if (!learnNumber(line, at, line.size(), NumberForm{}, numbers_[numberCount])) return false;
        // A number must end at a blank or the line's end, so "1.2.3" or "12ab" fails.
        if (at < line.size() && !isTokenBlank(line[at])) return false;
        ++numberCount;
    }
    if (numberCount != count) return false;
    return adopt(line, numberCount);
}

bool DecimalLineLayout::learnFields(std::string_view line, std::span<const Field> fields) {
    forget();
    if (line.empty() || line.size() > kMostLineBytes || fields.empty() || fields.size() > kMostNumbers) return false;
    markLine(line);
    std::array<bool, kMostLineBytes> inField{};
    std::size_t numberCount = 0;
    for (const Field& field : fields) {
        // Every field must start inside the line; the width may run past its end and is clipped.
        if (field.pos >= line.size()) return false;
        const std::size_t end = field.pos + std::min(field.width, line.size() - field.pos);
        std::fill(inField.begin() + static_cast<std::ptrdiff_t>(field.pos),
                  inField.begin() + static_cast<std::ptrdiff_t>(end), true);
        std::size_t at = field.pos;
        while (at < end && isFieldBlank(line[at])) ++at;
        // The slot is taken before the checks; a failure returns with lineBytes_ still 0 from
        // forget.
        Number& number = numbers_[numberCount++];
        if (at == end) {
            // A blank field reads as zero, but not as an integer.
            if (field.form.integer) return false;
            // With no runs and an all-0x80 order, both digit paths give 0. markLine left these
            // blanks with difference 0, so later lines need blanks there too.
            number = Number{};
            number.gathered = true;  // sixteen leading zeros from the line's start
            number.gather.fill(0x80);
            continue;
        }
        if (!learnNumber(line, at, end, field.form, number)) return false;
        while (at < end && isFieldBlank(line[at])) ++at;
        if (at != end) return false;
    }
    // The characters outside the fields may be anything.
    for (std::size_t at = 0; at < line.size(); ++at) {
        // Only here do in-line bytes outside the fields get 255; learn keeps every byte of the
        // line significant.
        if (!inField[at]) allowedDifference_[at] = 255;
    }
    return adopt(line, numberCount);
}

bool DecimalLineLayout::adopt(std::string_view line, std::size_t numberCount) {
    numberCount_ = numberCount;
    lineBytes_ = line.size();
    // A single number that is not gathered makes every number go through the runs.
    shuffleEveryNumber_ = processorFeatures().ssse3 &&
                          std::all_of(numbers_.begin(), numbers_.begin() + numberCount,
                                      [](const Number& number) { return number.gathered; });
    return true;
}

void DecimalLineLayout::addDigitsOfRuns(const unsigned char* text, std::uint64_t* digits) const {
    for (std::size_t n = 0; n < numberCount_; ++n) {
        const Number& number = numbers_[n];
        std::uint64_t sum = 0;
        for (std::size_t r = 0; r < number.runCount; ++r) {
            const DigitRun& run = number.runs[r];
            std::uint64_t word = 0;
            // Reads the eight bytes ending at run.end, up to seven of them before the line's
            // start; read keeps kLeadBytes readable there.
            std::memcpy(&word, text + run.end - kRunDigits, sizeof word);
            sum += eightDigitsValue(word & run.keepMask) * run.scale;
        }
        digits[n] = sum;
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The target attribute allows the SSSE3 instructions without a global compiler flag; adopt calls
// for this path only when the processor has SSSE3.
__attribute__((target("ssse3"))) void DecimalLineLayout::gatherDigitsByShuffle(const unsigned char* text,
                                                                                std::uint64_t* digits) const {
    const __m128i lowHalves = _mm_set1_epi8(0x0F);
    const __m128i tensAndOnes = _mm_setr_epi8(10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1);
    const __m128i hundredsAndOnes = _mm_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1);
    const __m128i tenThousandsAndOnes = _mm_setr_epi16(10000, 1, 10000, 1, 10000, 1, 10000, 1);
    for (std::size_t n = 0; n < numberCount_; ++n) {
        const Number& number = numbers_[n];
        // gatherFrom may be negative, down to -15, and is covered by the kLeadBytes before the
        // text.
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + number.gatherFrom));
        const __m128i order = _mm_loadu_si128(reinterpret_cast<const __m128i*>(number.gather.data()));
        // Sixteen digits, most significant first; then pairs, fours and eights.
        const __m128i values = _mm_and_si128(_mm_shuffle_epi8(bytes, order), lowHalves);
        // Each 16-bit lane becomes first*10+second of a digit pair.
        const __m128i pairs = _mm_maddubs_epi16(values, tensAndOnes);
        // Each 32-bit lane becomes a four-digit value: pair*100 + pair.
        const __m128i fours = _mm_madd_epi16(pairs, hundredsAndOnes);
        // Four-digit values fit int16, so packing does not saturate. Lane 0 is then the first
        // eight digits and lane 1 the last eight.
        const __m128i eights = _mm_madd_epi16(_mm_packs_epi32(fours, fours), tenThousandsAndOnes);
        const auto both = static_cast<std::uint64_t>(_mm_cvtsi128_si64(eights));
        // The low 32 bits hold the high eight digits, so they are scaled by 10^8.
        digits[n] = (both & 0xFFFFFFFF) * 100000000 + (both >> 32);
    }
}
#else
void DecimalLineLayout::gatherDigitsByShuffle(const unsigned char* text, std::uint64_t* digits) const {
    addDigitsOfRuns(text, digits);
}
#endif

bool DecimalLineLayout::read(std::string_view line, std::string_view readable, double* values) const {
    static_assert(std::endian::native == std::endian::little, "the digit arithmetic takes the first digit lowest");
    if (lineBytes_ == 0 || line.size() != lineBytes_) return false;
    // The number of blocks is rounded up; the bytes past the line in the last block always pass,
    // with difference 255.
    const std::size_t vectors = (lineBytes_ + kVectorBytes - 1) / kVectorBytes;
    const std::size_t comparedBytes = vectors * kVectorBytes;
    // Where the text around the line cannot be read, a copy of the line
    // behind kLeadBytes zeros (the rest of its last vector zeros as well).
    alignas(kVectorBytes) unsigned char copy[kLeadBytes + kMostLineBytes];
    const unsigned char* text = reinterpret_cast<const unsigned char*>(line.data());
    const auto lineStart = reinterpret_cast<std::uintptr_t>(line.data());
    const auto readableStart = reinterpret_cast<std::uintptr_t>(readable.data());
    // The text is read in place only when 16 bytes before it and the whole last block are inside
    // `readable`; otherwise a zero-padded copy supplies both.
    if (lineStart < readableStart + kLeadBytes || lineStart + comparedBytes > readableStart + readable.size()) {
        std::memset(copy, 0, sizeof copy);
        std::memcpy(copy + kLeadBytes, line.data(), line.size());
        text = copy + kLeadBytes;
    }

    // Every character as the layout has it, a digit where it has one.
#if defined(__SSE2__)
    __m128i exceeded = _mm_setzero_si128();
    for (std::size_t v = 0; v < vectors; ++v) {
        const std::size_t at = v * kVectorBytes;
        const __m128i textBytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
        const __m128i patternBytes = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern_.data() + at));
        const __m128i allowed = _mm_load_si128(reinterpret_cast<const __m128i*>(allowedDifference_.data() + at));
        // A digit XOR '0' is 0..9, and the saturating subtraction of 9 leaves 0. Any other byte at
        // a digit place, for example ':' giving 0x0A, leaves a nonzero lane, and non-digit places
        // must match exactly.
        exceeded = _mm_or_si128(exceeded, _mm_subs_epu8(_mm_xor_si128(textBytes, patternBytes), allowed));
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(exceeded, _mm_setzero_si128())) != 0xFFFF) return false;
#else
    unsigned char exceeded = 0;
    for (std::size_t k = 0; k < lineBytes_; ++k) {
        exceeded |= static_cast<unsigned char>((text[k] ^ pattern_[k]) > allowedDifference_[k]);
    }
    if (exceeded != 0) return false;
#endif

    // Only the first numberCount_ entries are written and read.
    std::array<std::uint64_t, kMostNumbers> digits;
    if (shuffleEveryNumber_) {
        gatherDigitsByShuffle(text, digits.data());
    } else {
        addDigitsOfRuns(text, digits.data());
    }
    for (std::size_t n = 0; n < numberCount_; ++n) {
        // 2^53 itself is still exact, so only larger digit values are rejected.
        if (digits[n] > kLargestExactInteger) return false;
        const Number& number = numbers_[n];
        // This is the same single division as exactDecimalValue, so the values match
        // readExactPlainDecimal bit for bit; decimals is at most 16.
        const double value =
            static_cast<double>(static_cast<std::int64_t>(digits[n])) / kExactPowersOfTen[number.decimals];
        // A negative zero such as "-0.0" stays -0.0, as readExactPlainDecimal gives it.
        values[n] = number.negative ? -value : value;
    }
    return true;
}

}  // namespace navlo
