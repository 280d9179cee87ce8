#pragma once

#pragma GCC visibility push(default)
namespace verglas {

// Eigenvalues and eigenvectors of a real symmetric 3x3 matrix, in double
// precision: Householder reduction to tridiagonal form, then the implicit QL
// iteration with shifts (the EISPACK procedures tred2 and tql2 in their
// public-domain JAMA form), written out for order 3. No allocation; all
// scratch space is local to the call, so calls on different data may run
// concurrently. Mat3::eigen (Mat3.h) is the single-precision front end.
//
// a: indexed [row][column]. Only the diagonal and the elements below it are
//    read (the matrix is taken to be symmetric, without any test); a is not
//    modified.
// v: on return column k (v[0][k], v[1][k], v[2][k]) is a unit eigenvector
//    for d[k]; the columns are orthogonal; each column's sign is whatever
//    the procedure gives.
// d: the eigenvalues in ascending order; equal values keep the order the
//    iteration leaves them in.
//
// Nothing is reported: NaN inputs give NaN results (and never an access
// outside the arrays). The iteration has no round limit, as in the
// published procedure. The procedure squares elements, which keeps its
// accuracy only while the largest element lies between 2^-480 and 2^480
// (about 3e-145 and 3e144) in magnitude; a matrix outside that range is
// scaled into it by a power of two (exact), decomposed, and its eigenvalues
// scaled back, so tiny and huge well-conditioned matrices decompose as well
// as ordinary ones. Inside the range, where every single-precision input
// lies, nothing is scaled.
void eigenDecomposition(const double a[3][3], double v[3][3], double d[3]);

} // namespace verglas
#pragma GCC visibility pop
