/* Matrices, vectors and quaternions for the scene's camera and projection.

   Contract:
   - A matrix is float[16] in column-major order, as glLoadMatrixf takes it:
     element [4*column + row]; vectors are columns, so mat4_transform
     computes M.v and mat4_multiply(A, B) is the product A.B (B applied first).
   - Angles are in radians.
   - A quaternion is float[4] (x, y, z, w), w the scalar part.
   - No GL calls; no allocation. Every output may alias any input.
   - Arithmetic is done in double and rounded to float once per element. */
#ifndef VANTREL_GRAPHLIB_MAT4_H
#define VANTREL_GRAPHLIB_MAT4_H

/* {====== Matrices */

void mat4_identity(float out[16]);
void mat4_copy(float out[16], const float m[16]);
/* out := a . b */
void mat4_multiply(float out[16], const float a[16], const float b[16]);
/* out := m . v for a 4-vector v. */
void mat4_transform(float out[4], const float m[16], const float v[4]);
void mat4_transpose(float out[16], const float m[16]);
/* out := the inverse of m; returns 1, or 0 (out untouched) when m is
   singular or has a non-finite element. */
int mat4_invert(float out[16], const float m[16]);

/* T(x, y, z): identity with the translation in elements 12, 13, 14. */
void mat4_translation(float out[16], float x, float y, float z);
/* S(x, y, z): diagonal x, y, z, 1. */
void mat4_scaling(float out[16], float x, float y, float z);

/* The matrices glOrtho and glFrustum multiply by, for the same arguments.
   Return 1, or 0 (out untouched) for an empty or non-finite box:
   left = right, bottom = top, near = far; mat4_frustum also needs
   0 < near and 0 < far. */
int mat4_ortho(float out[16], double left, double right, double bottom, double top,
               double near_plane, double far_plane);
int mat4_frustum(float out[16], double left, double right, double bottom, double top,
                 double near_plane, double far_plane);

/* }====== */

/* {====== Vectors */

float vec3_dot(const float a[3], const float b[3]);
/* out := a x b */
void vec3_cross(float out[3], const float a[3], const float b[3]);
/* out := v/|v|; returns |v|. A zero or non-finite length leaves out := v
   (no NaN is made from a zero vector). */
float vec3_normalize(float out[3], const float v[3]);

/* }====== */

/* {====== Quaternions */

/* (axis/|axis|.sin(angle/2), cos(angle/2)). An axis of zero or non-finite
   length gives the identity (0, 0, 0, 1): a mouse drag that did not move
   has no axis, and must not turn the scene's rotation into NaN. */
void quat_from_axis_angle(float out[4], const float axis[3], float angle);
/* Hamilton product a.b. */
void quat_multiply(float out[4], const float a[4], const float b[4]);
/* (-x, -y, -z, w): the inverse of a unit quaternion. */
void quat_conjugate(float out[4], const float q[4]);

/* The matrix of q = (x, y, z, w):
     [0] = 1 - 2(y^2 + z^2)  [4] = 2(xy + zw)        [8]  = 2(xz - yw)
     [1] = 2(xy - zw)        [5] = 1 - 2(x^2 + z^2)  [9]  = 2(yz + xw)
     [2] = 2(xz + yw)        [6] = 2(yz - xw)        [10] = 1 - 2(x^2 + y^2)
   [15] = 1, the others 0.
   NOTE: this is the transpose of the usual column-vector rotation, so
   mat4_from_quat(quat_from_axis_angle(axis, a)) rotates by -a about axis
   (what glRotate does with -a), and
   mat4_from_quat(quat_multiply(p, q)) = mat4_from_quat(q) . mat4_from_quat(p).
   The view tools build their drag axis in the matching order. */
void mat4_from_quat(float out[16], const float q[4]);

/* }====== */

#endif
