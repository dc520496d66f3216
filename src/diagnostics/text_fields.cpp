#include "diagnostics/text_fields.hpp"

#include <algorithm>

namespace navlo {

std::string_view trimTrailingBlanks(std::string_view text) {
    const auto last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

std::string_view trimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

std::string padText(std::string_view text, std::size_t length) {
    std::string padded(text.substr(0, std::min(text.size(), length)));
    padded.resize(length, ' ');
    return padded;
}

}  // namespace navlo
