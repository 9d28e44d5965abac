/* Matrices, vectors and quaternions: owns the column-major float[16] helpers of the scene. */
#include "graphlib/mat4.h"

#include <cmath>
#include <cstring>

/* Element (row, column) of a column-major matrix. */
static inline int at(int row, int column) { return 4 * column + row; }

/* {====== Matrices */

void mat4_identity(float out[16]) {
  // The diagonal of a column-major 4x4 sits at indices 0, 5, 10 and 15, one column plus one row
  // apart, so i % 5 == 0 picks exactly those four.
  for (int i = 0; i < 16; i++) out[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void mat4_copy(float out[16], const float m[16]) {
  // memmove is used because the contract lets out alias m, and the equality test skips the copy
  // altogether when they are the same array.
  if (out != m) memmove(out, m, 16 * sizeof(float));
}

void mat4_multiply(float out[16], const float a[16], const float b[16]) {
  // The product is built in a local r and copied out at the end, so out may be a or b. Writing
  // into out directly would overwrite inputs that later elements still read.
  float r[16];
  for (int row = 0; row < 4; row++)
    for (int col = 0; col < 4; col++) {
      double sum = 0.0;
      // Row of a times column of b, summed in double and rounded once. For example, element (0,3)
      // of T(x,y,z).S(1,1,1) is a[12]*b[15] plus zeros, which is x.
      for (int k = 0; k < 4; k++) sum += (double)a[at(row, k)] * (double)b[at(k, col)];
      r[at(row, col)] = (float)sum;
    }
  memcpy(out, r, sizeof r);
}

void mat4_transform(float out[4], const float m[16], const float v[4]) {
  // The scratch r keeps the result correct when out is the same array as v.
  float r[4];
  for (int row = 0; row < 4; row++) {
    double sum = 0.0;
    for (int k = 0; k < 4; k++) sum += (double)m[at(row, k)] * (double)v[k];
    r[row] = (float)sum;
  }
  memcpy(out, r, sizeof r);
}

void mat4_transpose(float out[16], const float m[16]) {
  float r[16];
  for (int row = 0; row < 4; row++)
    for (int col = 0; col < 4; col++) r[at(col, row)] = m[at(row, col)];
  memcpy(out, r, sizeof r);
}

/* Gauss-Jordan elimination with partial pivoting on [m | I]. */
int mat4_invert(float out[16], const float m[16]) {
  // Augmented matrix: columns 0-3 hold m, and columns 4-7 start as I. They hold the inverse once
  // the left half has been reduced to I.
  double a[4][8];
  for (int row = 0; row < 4; row++)
    for (int col = 0; col < 4; col++) {
      double v = m[at(row, col)];
      // A NaN or infinity would spread through every row, so it is refused before anything is
      // written to out.
      if (!std::isfinite(v)) return 0;
      a[row][col] = v;
      a[row][col + 4] = row == col ? 1.0 : 0.0;
    }
  for (int col = 0; col < 4; col++) {
    int pivot = col;
    // Partial pivoting takes the largest magnitude at or below the diagonal to limit rounding. For
    // example, column values 0.001, 3, -5, 2 pick row 2.
    for (int row = col + 1; row < 4; row++)
      if (fabs(a[row][col]) > fabs(a[pivot][col])) pivot = row;
    // If the largest remaining magnitude is zero, the column is all zero below the diagonal and m
    // is singular. The function returns before out is touched.
    if (a[pivot][col] == 0.0) return 0;
    if (pivot != col)
      for (int k = 0; k < 8; k++) {
        double t = a[col][k];
        a[col][k] = a[pivot][k];
        a[pivot][k] = t;
      }
    // Scaling the pivot row makes the diagonal 1. Subtracting f times that row from every other
    // row, above and below, then clears the column, so no back-substitution is needed.
    double scale = 1.0 / a[col][col];
    for (int k = 0; k < 8; k++) a[col][k] *= scale;
    for (int row = 0; row < 4; row++) {
      if (row == col || a[row][col] == 0.0) continue;
      double f = a[row][col];
      for (int k = 0; k < 8; k++) a[row][k] -= f * a[col][k];
    }
  }
  float r[16];
  for (int row = 0; row < 4; row++)
    for (int col = 0; col < 4; col++) {
      double v = a[row][col + 4];
      // A double can be finite yet overflow to infinity when narrowed to float. Both checks run
      // before out is written, which keeps the result all-or-nothing.
      if (!std::isfinite(v) || !std::isfinite((float)v)) return 0; /* too close to singular */
      r[at(row, col)] = (float)v;
    }
  memcpy(out, r, sizeof r);
  return 1;
}

void mat4_translation(float out[16], float x, float y, float z) {
  mat4_identity(out);
  // Column 3 holds the translation: at(row, 3) = 12 + row.
  out[12] = x;
  out[13] = y;
  out[14] = z;
}

void mat4_scaling(float out[16], float x, float y, float z) {
  mat4_identity(out);
  out[0] = x;
  out[5] = y;
  out[10] = z;
}

static bool all_finite(double a, double b, double c, double d, double e, double f) {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) &&
         std::isfinite(e) && std::isfinite(f);
}

int mat4_ortho(float out[16], double l, double r, double b, double t, double n, double f) {
  // Equal bounds would divide by zero below. Every check comes before out is written, so a refusal
  // leaves out untouched.
  if (!all_finite(l, r, b, t, n, f) || l == r || b == t || n == f) return 0;
  float m[16] = {0};
  m[0] = (float)(2.0 / (r - l));
  m[5] = (float)(2.0 / (t - b));
  m[10] = (float)(-2.0 / (f - n));
  // Maps l to -1 and r to +1. With l = 0 and r = 4: m[0] = 0.5 and m[12] = -1, so x = 0 gives -1
  // and x = 4 gives 1.
  m[12] = (float)(-(r + l) / (r - l));
  m[13] = (float)(-(t + b) / (t - b));
  m[14] = (float)(-(f + n) / (f - n));
  m[15] = 1.0f;
  memcpy(out, m, sizeof m);
  return 1;
}

int mat4_frustum(float out[16], double l, double r, double b, double t, double n, double f) {
  if (!all_finite(l, r, b, t, n, f) || l == r || b == t || n == f || n <= 0.0 || f <= 0.0) return 0;
  float m[16] = {0};
  m[0] = (float)(2.0 * n / (r - l));
  m[5] = (float)(2.0 * n / (t - b));
  m[8] = (float)((r + l) / (r - l));
  m[9] = (float)((t + b) / (t - b));
  m[10] = (float)(-(f + n) / (f - n));
  // Element (3,2) = -1 copies -z into w for the perspective divide. m[15] stays 0 from the
  // initialiser.
  m[11] = -1.0f;
  m[14] = (float)(-2.0 * f * n / (f - n));
  memcpy(out, m, sizeof m);
  return 1;
}

/* }====== */

/* {====== Vectors */

float vec3_dot(const float a[3], const float b[3]) {
  return (float)((double)a[0] * b[0] + (double)a[1] * b[1] + (double)a[2] * b[2]);
}

void vec3_cross(float out[3], const float a[3], const float b[3]) {
  float r[3];
  // The result is written to scratch first, so out may alias a or b.
  r[0] = (float)((double)a[1] * b[2] - (double)a[2] * b[1]);
  r[1] = (float)((double)a[2] * b[0] - (double)a[0] * b[2]);
  r[2] = (float)((double)a[0] * b[1] - (double)a[1] * b[0]);
  memcpy(out, r, sizeof r);
}

static double length3(const float v[3]) {
  return sqrt((double)v[0] * v[0] + (double)v[1] * v[1] + (double)v[2] * v[2]);
}

float vec3_normalize(float out[3], const float v[3]) {
  double len = length3(v);
  // No division is done for a zero or non-finite length. For example, (0,0,0) is copied through
  // unchanged and 0 is returned.
  if (len == 0.0 || !std::isfinite(len)) {
    if (out != v) memmove(out, v, 3 * sizeof(float));
    return (float)len;
  }
  for (int i = 0; i < 3; i++) out[i] = (float)(v[i] / len);
  return (float)len;
}

/* }====== */

/* {====== Quaternions */

void quat_from_axis_angle(float out[4], const float axis[3], float angle) {
  double len = length3(axis);
  if (len == 0.0 || !std::isfinite(len)) {
    out[0] = out[1] = out[2] = 0.0f;
    out[3] = 1.0f;
    return;
  }
  // Dividing by the axis length normalises the axis in the same step. For example, axis (0,0,2)
  // with angle pi gives s = 1/2 and c = 0, so the result is (0,0,1,0).
  double s = sin(0.5 * (double)angle) / len;
  double c = cos(0.5 * (double)angle);
  float r[4] = {(float)(axis[0] * s), (float)(axis[1] * s), (float)(axis[2] * s), (float)c};
  memcpy(out, r, sizeof r);
}

void quat_multiply(float out[4], const float a[4], const float b[4]) {
  double ax = a[0], ay = a[1], az = a[2], aw = a[3];
  double bx = b[0], by = b[1], bz = b[2], bw = b[3];
  float r[4];
  // The inputs are read into doubles first and the result goes to r, so out may alias a or b.
  // Check: a = (1,0,0,0) and b = (0,1,0,0) give (0,0,1,0).
  r[0] = (float)(aw * bx + ax * bw + ay * bz - az * by);
  r[1] = (float)(aw * by - ax * bz + ay * bw + az * bx);
  r[2] = (float)(aw * bz + ax * by - ay * bx + az * bw);
  r[3] = (float)(aw * bw - ax * bx - ay * by - az * bz);
  memcpy(out, r, sizeof r);
}

void quat_conjugate(float out[4], const float q[4]) {
  // The initialiser reads all of q before out is written, so out may be q.
  float r[4] = {-q[0], -q[1], -q[2], q[3]};
  memcpy(out, r, sizeof r);
}

void mat4_from_quat(float out[16], const float q[4]) {
  double x = q[0], y = q[1], z = q[2], w = q[3];
  float m[16] = {0};
  m[0] = (float)(1.0 - 2.0 * (y * y + z * z));
  m[1] = (float)(2.0 * (x * y - z * w));
  m[2] = (float)(2.0 * (x * z + y * w));
  m[4] = (float)(2.0 * (x * y + z * w));
  m[5] = (float)(1.0 - 2.0 * (x * x + z * z));
  m[6] = (float)(2.0 * (y * z - x * w));
  m[8] = (float)(2.0 * (x * z - y * w));
  m[9] = (float)(2.0 * (y * z + x * w));
  m[10] = (float)(1.0 - 2.0 * (x * x + y * y));
  // Elements 3, 7, 11 and 12-14 stay 0, so the matrix has no translation or projection part.
  m[15] = 1.0f;
  memcpy(out, m, sizeof m);
}

/* }====== */
