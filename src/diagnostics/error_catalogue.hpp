// Error catalogue: the message of every numeric error code, a table of
// user-defined codes (90000-99999) and per-code hit counts and switches.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace navlo {

inline constexpr std::size_t kMessageLength = 200;
inline constexpr int kMaxUserErrors = 999;
inline constexpr std::int32_t kMaxCountedCode = 999999;

// The message of `code` (built-in, else the earliest user registration, else
// "Unknown error."), without padding and cut to `length` characters.
std::string errorMessage(std::int32_t code, std::size_t length = kMessageLength);

// Registers a user-defined error; codes outside 90000-99999 or a full table
// write one console line and store nothing.
void addUserError(std::int32_t code, std::string_view message);

// Adds one hit to the code's count (1 <= code <= 999999); returns the code.
std::int32_t countError(std::int32_t code);

// Sets (or, without a value, inverts) the code's switch; returns the code.
std::int32_t setErrorSwitch(std::int32_t code, std::optional<bool> value = std::nullopt);

// Hit count and switch of a code (0 / true outside 1-999999).
std::int32_t errorHitCount(std::int32_t code);
bool errorSwitch(std::int32_t code);

// Every code with a positive hit count, in increasing code order.
std::vector<std::pair<std::int32_t, std::int32_t>> errorHits();

// Empties the user table and resets counts and switches (tests only).
void resetErrorCatalogue();

}  // namespace navlo
