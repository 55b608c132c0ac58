// 4x4 matrices: products, inversion, point transforms, comparison, rows and columns, files.
#include <cmath>
#include <cstdio>

#include "kx/kxoops.h"
#include "maths/kxmathint.h"

namespace {

constexpr double kSingular = 1e-40;

inline KxVECTOR4 MxColumn4(const KxMATRIX* m, int c) {
    return {m->m[c], m->m[4 + c], m->m[8 + c], m->m[12 + c]};
}

// A row or column index and a count that stay inside the matrix.
inline bool InRange(int32_t index, int32_t count) {
    return index >= 0 && index < 4 && count >= 0 && count <= 4;
}

} // namespace

KX_API int32_t KxMxIdentity(KxMATRIX* m) {
    for (int i = 0; i < 16; i++)
        m->m[i] = (i % 5 == 0) ? 1.0 : 0.0;
    return 0;
}

KX_API void KxMxNull(KxMATRIX* m) {
    for (double& e : m->m)
        e = 0.0;
}

KX_API void KxMxCopy(KxMATRIX* dst, const KxMATRIX* src) {
    *dst = *src;
}

KX_API void KxMxTranspose(KxMATRIX* result, const KxMATRIX* m) {
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            result->m[4 * r + c] = m->m[4 * c + r];
}

KX_API void KxMxConcat(KxMATRIX* result, const KxMATRIX* a, const KxMATRIX* b) {
    const double* x = a->m;
    const double* y = b->m;
    double* o = result->m;
    for (int r = 0; r < 4; r++) {
        const double* row = x + 4 * r;
        o[4 * r + 0] = row[0] * y[0] + row[1] * y[4] + row[2] * y[8] + row[3] * y[12];
        o[4 * r + 1] = row[0] * y[1] + row[1] * y[5] + row[2] * y[9] + row[3] * y[13];
        o[4 * r + 2] = row[0] * y[2] + row[1] * y[6] + row[2] * y[10] + row[3] * y[14];
        o[4 * r + 3] = row[0] * y[3] + row[1] * y[7] + row[2] * y[11] + row[3] * y[15];
    }
}

KX_API void KxMxFConcat(KxMATRIX* a, const KxMATRIX* b) {
    KxMATRIX t;
    KxMxConcat(&t, a, b);
    *a = t;
}

KX_API void KxMxFConcatLeft(KxMATRIX* a, const KxMATRIX* b) {
    KxMATRIX t;
    KxMxConcat(&t, b, a);
    *a = t;
}

// Row i of the inverse is the 4D cross product of the other three columns divided by its dot
// product with column i. A singular matrix still yields a finite matrix and the result 0.
KX_API int32_t KxMxInvert(KxMATRIX* result, const KxMATRIX* m) {
    KxVECTOR4 c[4];
    for (int i = 0; i < 4; i++)
        c[i] = MxColumn4(m, i);
    KxVECTOR4 u[4];
    V4Cross(&u[0], &c[1], &c[2], &c[3]);
    V4Cross(&u[1], &c[2], &c[3], &c[0]);
    V4Cross(&u[2], &c[3], &c[0], &c[1]);
    V4Cross(&u[3], &c[0], &c[1], &c[2]);
    int32_t ok = 1;
    for (int i = 0; i < 4; i++) {
        double d = P4Mul(&u[i], &c[i]);
        if (std::fabs(d) < kSingular) {
            ok = 0;
            if (V4Len(&u[i]) < kSingular) {
                double others = 1.0;
                for (int j = 0; j < 4; j++)
                    if (j != i) others *= V4Len(&c[j]);
                KxVECTOR4 n = c[i];
                V4Norm(&n);
                V4Mul(&u[i], others, &n);
            }
            d = d >= 0.0 ? kSingular : -kSingular;
        }
        V4Div(&u[i], d, &u[i]);
    }
    for (int i = 0; i < 4; i++) {
        result->m[4 * i + 0] = u[i].x;
        result->m[4 * i + 1] = u[i].y;
        result->m[4 * i + 2] = u[i].z;
        result->m[4 * i + 3] = u[i].w;
    }
    return ok;
}

KX_API int32_t KxMxFInvert(KxMATRIX* m) {
    return KxMxInvert(m, m);
}

// Cofactors of the upper 3x3 part: columns b x c, c x a, a x b of the columns a, b, c.
KX_API void KxMxNormal(KxMATRIX* result, const KxMATRIX* m) {
    KxVECTOR a = kxm::Column(m, 0), b = kxm::Column(m, 1), c = kxm::Column(m, 2);
    KxMxIdentity(result);
    kxm::SetColumn(result, 0, kxm::Cross(b, c));
    kxm::SetColumn(result, 1, kxm::Cross(c, a));
    kxm::SetColumn(result, 2, kxm::Cross(a, b));
}

KX_API void KxMxTransform(KxVECTOR* result, const KxMATRIX* m, const KxVECTOR* p) {
    const double* e = m->m;
    const double x = p->x, y = p->y, z = p->z;
    double w = e[12] * x + e[13] * y + e[14] * z + e[15];
    if (w == 0.0) {
        *result = {0.0, 0.0, 0.0};
        return;
    }
    result->x = (e[0] * x + e[1] * y + e[2] * z + e[3]) / w;
    result->y = (e[4] * x + e[5] * y + e[6] * z + e[7]) / w;
    result->z = (e[8] * x + e[9] * y + e[10] * z + e[11]) / w;
}

KX_API void KxMxFTransform(KxVECTOR* p, const KxMATRIX* m) {
    KxMxTransform(p, m, p);
}

KX_API void KxMxTransform4(KxVECTOR4* result, const KxMATRIX* m, const KxVECTOR4* p) {
    const double* e = m->m;
    const KxVECTOR4 v = *p;
    result->x = e[0] * v.x + e[1] * v.y + e[2] * v.z + e[3] * v.w;
    result->y = e[4] * v.x + e[5] * v.y + e[6] * v.z + e[7] * v.w;
    result->z = e[8] * v.x + e[9] * v.y + e[10] * v.z + e[11] * v.w;
    result->w = e[12] * v.x + e[13] * v.y + e[14] * v.z + e[15] * v.w;
}

KX_API void KxMxTransformL(KxVECTOR* result, const KxMATRIX* m, const KxVECTOR* v) {
    *result = kxm::Apply3(m, *v);
}

KX_API void KxMxFTransformL(KxVECTOR* v, const KxMATRIX* m) {
    *v = kxm::Apply3(m, *v);
}

KX_API void KxMxDeform(KxVECTOR* result, double t, const KxMATRIX* m, const KxVECTOR* p) {
    const KxVECTOR from = *p;
    KxVECTOR q;
    KxMxTransform(&q, m, &from);
    result->x = (q.x - from.x) * t + from.x;
    result->y = (q.y - from.y) * t + from.y;
    result->z = (q.z - from.z) * t + from.z;
}

KX_API int32_t KxMxEqual(const KxMATRIX* a, const KxMATRIX* b) {
    for (int i = 0; i < 16; i++)
        if (!(a->m[i] == b->m[i])) return 0;
    return 1;
}

// A NaN difference does not count as a difference.
KX_API int32_t KxMxAlmostEqual(const KxMATRIX* a, const KxMATRIX* b) {
    for (int i = 0; i < 16; i++)
        if (std::fabs(a->m[i] - b->m[i]) > 1e-8) return 0;
    return 1;
}

KX_API void KxMxVectorToRow(const double* values, KxMATRIX* m, int32_t row, int32_t count) {
    if (!InRange(row, count)) return;
    for (int32_t i = 0; i < count; i++)
        m->m[4 * row + i] = values[i];
}

KX_API void KxMxRowToVector(double* values, const KxMATRIX* m, int32_t row, int32_t count) {
    if (!InRange(row, count)) return;
    for (int32_t i = 0; i < count; i++)
        values[i] = m->m[4 * row + i];
}

KX_API void KxMxVectorToColumn(const double* values, KxMATRIX* m, int32_t column, int32_t count) {
    if (!InRange(column, count)) return;
    for (int32_t i = 0; i < count; i++)
        m->m[4 * i + column] = values[i];
}

KX_API void KxMxColumnToVector(double* values, const KxMATRIX* m, int32_t column, int32_t count) {
    if (!InRange(column, count)) return;
    for (int32_t i = 0; i < count; i++)
        values[i] = m->m[4 * i + column];
}

KX_API int32_t KxMxRead(KxMATRIX* m, void* file) {
    return KxReadFloats(m->m, 16, file);
}

KX_API int32_t KxMxWrite(const KxMATRIX* m, void* file) {
    return KxWriteFloats(m->m, 16, file);
}

KX_API int32_t KxMxPrint(const KxMATRIX* m) {
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++)
            std::printf("%.2f ", m->m[4 * r + c]);
        std::printf("\n");
    }
    return 1;
}
