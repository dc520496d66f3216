// Normal-equation estimator TYPE_SLE of the batch orbit determination:
// N = sum B^T W B, b = sum B^T W y; solve gives C = N^-1 and dx = C b.
// Matrices are row-major.
#pragma once

#include <cstdint>
#include <vector>

namespace navlo {

struct TYPE_SLE {
    std::int32_t n = 0;
    std::vector<double> dx;  // n
    std::vector<double> N;   // n x n
    std::vector<double> b;   // n
    std::vector<double> C;   // n x n

    // Dimension n; everything set to 0.
    void init(std::int32_t dimension);
    // Adds m observation rows: B is m x columns, y has m values, W is m x m
    // (nullptr: identity). A column count other than n writes two error lines
    // and adds nothing.
    void addData(const std::vector<double>& B, std::int32_t m, std::int32_t columns, const std::vector<double>& y,
                 const std::vector<double>* W = nullptr);
    // C = N^-1, dx = C b, then N and b are set to 0. Returns false, leaving dx
    // and C unchanged, when N cannot be inverted (not positive definite, or a
    // condition number beyond about 1e14 after scaling its diagonal to 1) or the
    // correction would not be finite.
    bool solve();
};

}  // namespace navlo
