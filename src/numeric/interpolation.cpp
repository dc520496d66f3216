#include "numeric/interpolation.hpp"

namespace navlo {

void lagrange(std::int32_t n, const double* x, const double* y, std::int32_t m,
              const double* xq, double* yq) {
    for (std::int32_t j = 0; j < m; ++j) {
        const double q = xq[j];
        double sum = 0.0;
        for (std::int32_t l = 0; l < n; ++l) {
            double numerator = 1.0;
            double denominator = 1.0;
            for (std::int32_t k = 0; k < n; ++k) {
                if (k == l) continue;
                numerator *= q - x[k];
                denominator *= x[l] - x[k];
            }
            sum += y[l] * numerator / denominator;
        }
        yq[j] = sum;
    }
}

}  // namespace navlo
