/*
 * Accumulates weighted normal equations and solves them with a Cholesky factorisation scaled by
 * the diagonal. init sizes every vector and zeroes it, and must run before anything else. Each
 * addData call adds B^T W B into N and B^T W y into b. solve scales N to a unit diagonal,
 * factorises it, inverts it column by column and forms dx = C b. Only when solve succeeds does it
 * write C and dx and clear N and b for the next accumulation; when it fails, N and b keep their
 * sums.
 */
#include "od/least_squares.hpp"

#include <algorithm>
#include <cmath>

#include "diagnostics/console.hpp"

namespace navlo {

namespace {

// Smallest accepted Cholesky pivot of the diagonally scaled normal matrix.
constexpr double kMinScaledPivot = 1e-14;

// Cholesky factor L (row-major, lower) of the n x n matrix A; false when a
// pivot is not above kMinScaledPivot.
bool cholesky(std::vector<double>& A, std::int32_t n) {
    // The factorisation works in place and only reads and writes the lower triangle; the upper
    // entries keep the scaled input. Because the input has a unit diagonal, the pivot threshold
    // acts as a relative limit.
    for (std::int32_t j = 0; j < n; ++j) {
        double d = A[j * n + j];
        for (std::int32_t k = 0; k < j; ++k) d -= A[j * n + k] * A[j * n + k];
        // The negated comparison also rejects a NaN pivot.
        if (!(d > kMinScaledPivot)) return false;
        const double root = std::sqrt(d);
        A[j * n + j] = root;
        for (std::int32_t i = j + 1; i < n; ++i) {
            double s = A[i * n + j];
            for (std::int32_t k = 0; k < j; ++k) s -= A[i * n + k] * A[j * n + k];
            A[i * n + j] = s / root;
        }
    }
    return true;
}

}  // namespace

void TYPE_SLE::init(std::int32_t dimension) {
    n = dimension;
    const auto size = static_cast<std::size_t>(n);
    dx.assign(size, 0.0);
    b.assign(size, 0.0);
    N.assign(size * size, 0.0);
    C.assign(size * size, 0.0);
}

void TYPE_SLE::addData(const std::vector<double>& B, std::int32_t m, std::int32_t columns, const std::vector<double>& y,
                       const std::vector<double>* W) {
    // Rejecting the call here stops N and b from being indexed with a mismatched stride.
    if (columns != n) {
        writeList({"error @subroutine addData."});
        writeList({"The number of columns in B should equal the dimension of x."});
        return;
    }
    // WB (m x n) and Wy, or B and y themselves for the identity.
    std::vector<double> WB, Wy;
    const std::vector<double>* weightedB = &B;
    const std::vector<double>* weightedY = &y;
    // WB = W B is formed densely, skipping zero weights. For a diagonal W, only the terms with s
    // == r contribute.
    if (W != nullptr) {
        WB.assign(static_cast<std::size_t>(m) * n, 0.0);
        Wy.assign(static_cast<std::size_t>(m), 0.0);
        for (std::int32_t r = 0; r < m; ++r) {
            for (std::int32_t s = 0; s < m; ++s) {
                const double w = (*W)[r * m + s];
                if (w == 0.0) continue;
                for (std::int32_t j = 0; j < n; ++j) WB[r * n + j] += w * B[s * n + j];
                Wy[r] += w * y[s];
            }
        }
        weightedB = &WB;
        weightedY = &Wy;
    }
    // The unweighted B row is the left factor, so N gains B^T (W B) and b gains B^T (W y). Zero
    // entries of B are skipped, which cheapens the sparse per-satellite design blocks.
    for (std::int32_t r = 0; r < m; ++r) {
        for (std::int32_t i = 0; i < n; ++i) {
            const double bi = B[r * n + i];
            if (bi == 0.0) continue;
            for (std::int32_t j = 0; j < n; ++j) N[i * n + j] += bi * (*weightedB)[r * n + j];
            b[i] += bi * (*weightedY)[r];
        }
    }
}

bool TYPE_SLE::solve() {
    // Scale to a unit diagonal, factorise, invert, scale back.
    std::vector<double> scale(static_cast<std::size_t>(n));
    // A parameter that no row touches leaves N[i][i] = 0, so solve fails here before any
    // factorisation.
    for (std::int32_t i = 0; i < n; ++i) {
        const double d = N[i * n + i];
        if (!(d > 0.0) || !std::isfinite(d)) return false;
        scale[i] = 1.0 / std::sqrt(d);
    }
    std::vector<double> L(N.size());
    for (std::int32_t i = 0; i < n; ++i) {
        // L starts as S N S with S = diag(scale), which has a unit diagonal. For example, N = [[4,
        // 3], [3, 9]] scales to [[1, 0.5], [0.5, 1]].
        for (std::int32_t j = 0; j < n; ++j) L[i * n + j] = N[i * n + j] * scale[i] * scale[j];
    }
    if (!cholesky(L, n)) return false;
    // Inverse of L L^T, column by column: L z = e_c, L^T w = z.
    std::vector<double> inverse(N.size()), w(static_cast<std::size_t>(n));
    // Each column c solves L z = e_c forward, then L^T w = z backward. Multiplying by scale[i] *
    // scale[c] turns (S N S)^-1 back into N^-1.
    for (std::int32_t c = 0; c < n; ++c) {
        for (std::int32_t i = 0; i < n; ++i) {
            double s = (i == c) ? 1.0 : 0.0;
            for (std::int32_t k = 0; k < i; ++k) s -= L[i * n + k] * w[k];
            w[i] = s / L[i * n + i];
        }
        for (std::int32_t i = n - 1; i >= 0; --i) {
            double s = w[i];
            // L[k*n+i] reads the transpose of L without forming it.
            for (std::int32_t k = i + 1; k < n; ++k) s -= L[k * n + i] * w[k];
            w[i] = s / L[i * n + i];
        }
        for (std::int32_t i = 0; i < n; ++i) inverse[i * n + c] = w[i] * scale[i] * scale[c];
    }
    // The correction goes into a temporary so that a non-finite value leaves C and dx untouched.
    std::vector<double> correction(static_cast<std::size_t>(n), 0.0);
    for (std::int32_t i = 0; i < n; ++i) {
        for (std::int32_t j = 0; j < n; ++j) correction[i] += inverse[i * n + j] * b[j];
        if (!std::isfinite(correction[i])) return false;
    }
    C = inverse;
    dx = correction;
    // Clearing N and b makes the next iteration's addData calls start from zero.
    std::fill(N.begin(), N.end(), 0.0);
    std::fill(b.begin(), b.end(), 0.0);
    return true;
}

}  // namespace navlo
