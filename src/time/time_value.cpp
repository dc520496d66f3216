#include "time/time_value.hpp"

#include <cmath>
#include <cstdint>

namespace navlo {

void TYPE_T::createMJD(double mjdValue, std::optional<double> seconds) {
    if (seconds) {
        day = mjdValue;
        sec = *seconds;
        mjd = mjdValue + *seconds / 86400.0;
        return;
    }
    day = static_cast<double>(static_cast<std::int32_t>(std::floor(mjdValue)));
    sec = (mjdValue - day) * 86400.0;
    mjd = mjdValue;
}

}  // namespace navlo
