// Reading lines of plain decimals that repeat the layout of the line before.
//
// Ephemeris files hold hundreds of thousands of lines of the same few
// numbers, and consecutive lines mostly differ only in their digits: the
// blanks, points and minus signs stand at the same places. A layout learned
// from one line reads the next line of that layout without scanning it:
// one comparison of the whole line with the layout (in vector lanes where the
// processor has them) shows that every digit and every other character is
// where the layout says, and each number's digits are then taken from their
// known places: gathered by one byte shuffle where the processor has SSSE3,
// else summed eight at a time, with no branch on their count.
//
// A layout is either the numbers of a whole line separated by blanks (the
// records of an ephemeris file) or numbers in fixed fields (the columns a
// table's format gives), where the characters outside the fields may change.
//
// The values are those of readExactPlainDecimal, to the bit: a number's
// digits N and its count k of decimals give N / 10^k, and a line whose
// numbers leave that exact case (more than 2^53 as digits) is not read here.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace navlo {

class DecimalLineLayout {
public:
    // Longest line and most numbers a layout holds.
    static constexpr std::size_t kMostLineBytes = 192;
    static constexpr std::size_t kMostNumbers = 16;
    // The line is compared, and a number's digits gathered, in vectors of
    // this many bytes; those ending at a number's last digit start at most
    // kLeadBytes before the line.
    static constexpr std::size_t kVectorBytes = 16;
    static constexpr std::size_t kLeadBytes = kVectorBytes;

    // Learns the layout of `line` when it holds exactly `count` numbers of
    // the form "[-]ddd[.ddd]" (at least one digit, at most 19, at most 16 on
    // either side of the point) separated by blanks (space, tab, carriage
    // return), with blanks at either end allowed. Otherwise forgets any
    // layout and returns false.
    bool learn(std::string_view line, std::size_t count);

    // What a number may look like beyond "[-]ddd[.ddd]".
    struct NumberForm {
        bool integer = false;        // no point, at most nine digits
        bool plusAllowed = false;    // a leading '+'
        bool pointRequired = false;  // its point written
    };
    // The field of `width` characters at `pos` (clipped at the line's end).
    struct Field {
        std::size_t pos = 0;
        std::size_t width = 0;
        NumberForm form{};
    };

    // Learns a layout of fixed fields: each of `fields` (at most
    // kMostNumbers, in any order, not overlapping) holds one number of its
    // form between blanks (space or tab), or only blanks where the form is
    // not an integer (read as zero); the characters outside the fields are
    // not part of the layout. Otherwise forgets any layout and returns false.
    bool learnFields(std::string_view line, std::span<const Field> fields);

    // Reads `line` into `values` (as many as the layout holds) when it has
    // the learned layout and every number is in the exact case; false, with
    // `values` unspecified, otherwise (and always before anything is learned).
    // `readable` is text that holds the line and may be read around it: the
    // line is read where it stands when `readable` holds kLeadBytes before it
    // and the rest of its last vector after it, from a copy otherwise.
    bool read(std::string_view line, std::string_view readable, double* values) const;
    bool read(std::string_view line, double* values) const { return read(line, line, values); }

    bool learned() const { return lineBytes_ > 0; }
    void forget();

private:
    // Digits ending at byte `end` of the line, at most eight.
    struct DigitRun {
        std::uint16_t end = 0;
        std::uint64_t keepMask = 0;  // the run's bytes' low halves (the bytes before it dropped)
        std::uint64_t scale = 0;     // 10 to the number of the number's digits after the run
    };
    struct Number {
        std::array<DigitRun, 4> runs{};
        std::uint8_t runCount = 0;
        std::uint8_t decimals = 0;
        bool negative = false;
        // Where the number's digits, at most sixteen, lie within sixteen bytes
        // read from `gatherFrom` (bytes from the line's start; the read ends
        // at its last digit): `gather[k]` is the place of its (k - 16 +
        // digits)th digit, or 0x80 (none, a leading zero) for k < 16 - digits.
        bool gathered = false;
        std::int16_t gatherFrom = 0;
        std::array<std::uint8_t, kVectorBytes> gather{};
    };

    // Takes the first `numberCount` numbers learned from `line` as the layout.
    bool adopt(std::string_view line, std::size_t numberCount);
    // The pattern of the whole line: each digit a digit, every other
    // character itself; anything past the line.
    void markLine(std::string_view line);
    // The number of `form` starting at `at`, up to `end`; `at` ends past it.
    bool learnNumber(std::string_view line, std::size_t& at, std::size_t end, const NumberForm& form, Number& number);
    // The digits of every number of a line of the layout starting at `text`,
    // by the byte shuffle or by the runs.
    void gatherDigitsByShuffle(const unsigned char* text, std::uint64_t* digits) const;
    void addDigitsOfRuns(const unsigned char* text, std::uint64_t* digits) const;

    // The layout's characters with every digit as '0', and for each place the
    // most its character may differ from that (by exclusive or): 9 where a
    // digit stands, 0 for the other characters, anything (255) past the line
    // and outside a layout's fields.
    alignas(kVectorBytes) std::array<unsigned char, kMostLineBytes> pattern_{};
    alignas(kVectorBytes) std::array<unsigned char, kMostLineBytes> allowedDifference_{};
    std::array<Number, kMostNumbers> numbers_{};
    bool shuffleEveryNumber_ = false;  // every number gathered, and the processor shuffles bytes
    std::size_t numberCount_ = 0;
    std::size_t lineBytes_ = 0;  // 0: nothing learned
};

}  // namespace navlo
