#pragma once

// The Eigen side of the eigen-solver benchmarks: the iterative
// SelfAdjointEigenSolver in double and in float, behind plain arrays.

// Column k of v is the eigenvector of d[k]; d ascending.
void eigenPeerDouble(const double a[3][3], double v[3][3], double d[3]);
void eigenPeerFloat(const float a[3][3], float v[3][3], float d[3]);

void registerEigenBenchmarks();
