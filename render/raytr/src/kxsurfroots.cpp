// Root selection for ray-quadric equations, ray-triangle and ray-parallelogram tests in the ray's frame,
// and the ray frame itself: shared by the surface intersection classes.
#include <cmath>

#include "kx/kxsurf.h"

namespace {

constexpr double rootsShadowEnd = 1e-5;  // a shadow root this close to the ray's end is the end surface
constexpr double rootsTriEps = 1e-9;     // tolerance of the triangle tests
constexpr double rootsTriTop = 1.000000001;

inline double rootsBest(const KxRay* ray) {
    return ray->best->dist;
}
// Stores t and runs the trim function.
inline intptr_t rootsTry(KxSurfTrimFunc trim, void* obj, int32_t off, KxRay* ray, double t) {
    ray->scratch->dist = t;
    return trim(obj, off, ray);
}

// Convex family, rays from the origin or axis rays with the lower limit minDist.
intptr_t rootsConvexLimited(KxSurfTrimFunc trim, void* obj, int32_t off, KxRay* ray, double t1, double t2,
                            int32_t concave) {
    ray->scratch->dist = t1;
    if (t1 > ray->minDist) {
        if (t1 > rootsBest(ray)) return 0;
        if (rootsTry(trim, obj, off, ray, t1)) return 1;
        if (!concave && !ray->continued) return 0;
        ray->scratch->dist = t2;
    } else {
        ray->scratch->dist = t2;
        if (t2 <= ray->minDist) return 0;
    }
    if (rootsBest(ray) <= t2) return 0;
    return rootsTry(trim, obj, off, ray, t2) ? 2 : 0;
}

// Open family with the lower limit minDist; n is the nearer root.
intptr_t rootsOpenLimited(KxSurfTrimFunc trim, void* obj, int32_t off, KxRay* ray, double n, double f) {
    ray->scratch->dist = n;
    if (n > ray->minDist) {
        if (n > rootsBest(ray)) return 0;
        if (rootsTry(trim, obj, off, ray, n)) return 1;
        ray->scratch->dist = f;
    } else {
        ray->scratch->dist = f;
        if (f <= ray->minDist) return 0;
    }
    if (rootsBest(ray) <= f) return 0;
    return rootsTry(trim, obj, off, ray, f) ? 1 : 0;
}

// The nearer and farther root by the sign of a.
inline void rootsOrder(double a, double b, double s, double* n, double* f) {
    if (a > 0) {
        *n = (b - s) / a;
        *f = (b + s) / a;
    } else {
        *n = (b + s) / a;
        *f = (b - s) / a;
    }
}

// Quick rejection on one axis: the figure lies wholly on one side of the ray's line.
inline bool rootsOneSide(double c0, double c1, double c2) {
    if (c0 >= -rootsTriEps) return c1 > -rootsTriEps && c2 > -rootsTriEps;
    return c1 < -rootsTriEps && c2 < -rootsTriEps;
}
inline bool rootsOneSide4(double c0, double c1, double c2) {
    double c3 = c1 + c2 - c0;
    if (c0 < -rootsTriEps) return c1 < -rootsTriEps && c2 < -rootsTriEps && c3 < -rootsTriEps;
    return c1 > -rootsTriEps && c2 > -rootsTriEps && c3 > -rootsTriEps;
}

// Solves (0, 0) = P0 + u (P1 - P0) + v (P2 - P0) in x and y; false when outside [low, top].
bool rootsSolveUV(const KxVECTOR* p0, const KxVECTOR* p1, const KxVECTOR* p2, double low, double* u, double* v) {
    double dx1 = p0->x - p1->x, dx2 = p2->x - p0->x, dy1 = p1->y - p0->y;
    if (std::fabs(dx1) >= std::fabs(dx2)) {
        if (dx1 == 0) return false;
        double den = (p0->y - p2->y) * dx1 - dy1 * dx2;
        if (den == 0) return false;
        *v = (p0->y * dx1 + p0->x * dy1) / den;
        if (*v < low || *v > rootsTriTop) return false;
        *u = (*v * dx2 + p0->x) / dx1;
        if (*u < low || *u > rootsTriTop) return false;
    } else {
        double den = dy1 * dx2 + (p2->y - p0->y) * dx1;
        if (den == 0) return false;
        *u = (p0->x * (p2->y - p0->y) - p0->y * dx2) / den;
        if (*u < low || *u > rootsTriTop) return false;
        *v = (*u * dx1 - p0->x) / dx2;
        if (*v < low || *v > rootsTriTop) return false;
    }
    return true;
}

int32_t rootsFrameDist(KxRay* ray, const KxVECTOR* p0, const KxVECTOR* p1, const KxVECTOR* p2, double u,
                       double v) {
    ray->scratch->dist = p0->z + u * (p1->z - p0->z) + v * (p2->z - p0->z);
    return ray->minDist < ray->scratch->dist ? 1 : 0;
}

} // namespace

// ---- convex family ----

KX_API intptr_t KxSurfRootsRayHit(void* obj, int32_t off, KxRay* ray, double a, double b, double d,
                                  int32_t concave) {
    if (d <= 0) return 0;
    double s = std::sqrt(d);
    double t1 = (b - s) / a;
    ray->scratch->dist = t1;
    bool fromInside = false;
    if (t1 > 0) {
        if (t1 >= rootsBest(ray)) return 0;
        if (obj != ray->fromSurface) {
            if (rootsTry(KxSurfTrimHit, obj, off, ray, t1)) return 1;
            if (!concave && !ray->continued) return 0;
        }
    } else {
        if (obj == ray->fromSurface && b <= 0) return 0;
        fromInside = true;
    }
    double t2 = (b + s) / a;
    ray->scratch->dist = t2;
    if (rootsBest(ray) <= t2) return 0;
    if (fromInside && t2 <= 0) return 0;
    return rootsTry(KxSurfTrimHit, obj, off, ray, t2);
}

KX_API intptr_t KxSurfRootsLightHit(void* obj, int32_t off, KxRay* ray, double a, double b, double d,
                                    int32_t /*concave*/) {
    if (d <= 0) return 0;
    double s = std::sqrt(d);
    double t1 = (b - s) / a;
    ray->scratch->dist = t1;
    double t2 = (b + s) / a;
    if (t1 > 0) {
        double best = rootsBest(ray);
        if (t1 >= best) return 0;
        if (obj == ray->fromSurface && t1 > best - rootsShadowEnd) return 0;
        if (rootsTry(KxSurfTrimHit, obj, off, ray, t1)) return 1;
        ray->scratch->dist = t2;
        if (rootsBest(ray) <= t2) return 0;
        return rootsTry(KxSurfTrimHit, obj, off, ray, t2);
    }
    ray->scratch->dist = t2;
    if (rootsBest(ray) <= t2 || t2 <= 0) return 0;
    return rootsTry(KxSurfTrimHit, obj, off, ray, t2);
}

KX_API intptr_t KxSurfRootsAxHit(void* obj, int32_t off, KxRay* ray, double b, double d, int32_t concave) {
    if (d <= 0) return 0;
    double s = std::sqrt(d);
    return rootsConvexLimited(KxSurfAxTrimHit, obj, off, ray, b - s, b + s, concave);
}

KX_API intptr_t KxSurfRootsOptHit(void* obj, int32_t off, KxRay* ray, double a, double b, double d,
                                  int32_t concave) {
    if (d <= 0) return 0;
    double s = std::sqrt(d);
    return rootsConvexLimited(KxSurfOrigTrimHit, obj, off, ray, (b - s) / a, (b + s) / a, concave);
}

KX_API intptr_t KxSurfRootsOptMHit(void* obj, int32_t off, KxRay* ray, double a, double b, double d,
                                   int32_t concave) {
    if (d <= 0) return 0;
    double s = std::sqrt(d);
    double t1 = (b - s) / a;
    ray->scratch->dist = t1;
    if (t1 > rootsBest(ray)) return 0;
    if (rootsTry(KxSurfOrigTrimHit, obj, off, ray, t1)) return 1;
    if (!concave && !ray->continued) return 0;
    double t2 = (b + s) / a;
    ray->scratch->dist = t2;
    if (rootsBest(ray) <= t2) return 0;
    return rootsTry(KxSurfOrigTrimHit, obj, off, ray, t2) ? 2 : 0;
}

// ---- open family ----

KX_API intptr_t KxSurfOpenRootsRayHit(void* obj, int32_t off, KxRay* ray, double a, double b, double d) {
    if (d <= 0) return 0;
    double n, f;
    rootsOrder(a, b, std::sqrt(d), &n, &f);
    ray->scratch->dist = n;
    if (n > 0) {
        if (n >= rootsBest(ray)) return 0;
        if (obj != ray->fromSurface && rootsTry(KxSurfTrimHit, obj, off, ray, n)) return 1;
        ray->scratch->dist = f;
        if (rootsBest(ray) <= f) return 0;
        return rootsTry(KxSurfTrimHit, obj, off, ray, f);
    }
    if (obj == ray->fromSurface && (a > 0 ? b <= 0 : b >= 0)) return 0;
    ray->scratch->dist = f;
    if (rootsBest(ray) <= f || f <= 0) return 0;
    return rootsTry(KxSurfTrimHit, obj, off, ray, f);
}

KX_API intptr_t KxSurfOpenRootsLightHit(void* obj, int32_t off, KxRay* ray, double a, double b, double d) {
    if (d <= 0) return 0;
    double n, f;
    rootsOrder(a, b, std::sqrt(d), &n, &f);
    ray->scratch->dist = n;
    if (n > 0) {
        double best = rootsBest(ray);
        if (n > best) return 0;
        if (obj == ray->fromSurface && n > best - rootsShadowEnd) return 0;
        if (rootsTry(KxSurfTrimHit, obj, off, ray, n)) return 1;
        ray->scratch->dist = f;
        if (rootsBest(ray) <= f) return 0;
        return rootsTry(KxSurfTrimHit, obj, off, ray, f);
    }
    ray->scratch->dist = f;
    if (rootsBest(ray) <= f || f <= 0) return 0;
    return rootsTry(KxSurfTrimHit, obj, off, ray, f);
}

KX_API intptr_t KxSurfOpenRootsAxHit(void* obj, int32_t off, KxRay* ray, double b, double d) {
    if (d <= 0) return 0;
    double s = std::sqrt(d);
    return rootsOpenLimited(KxSurfAxTrimHit, obj, off, ray, b - s, b + s);
}

KX_API intptr_t KxSurfOpenRootsOptHit(void* obj, int32_t off, KxRay* ray, double a, double b, double d) {
    if (d <= 0) return 0;
    double n, f;
    rootsOrder(a, b, std::sqrt(d), &n, &f);
    return rootsOpenLimited(KxSurfOrigTrimHit, obj, off, ray, n, f);
}

KX_API intptr_t KxSurfOpenRootsOptMHit(void* obj, int32_t off, KxRay* ray, double a, double b, double d) {
    if (d <= 0) return 0;
    double n, f;
    rootsOrder(a, b, std::sqrt(d), &n, &f);
    ray->scratch->dist = n;
    if (n > rootsBest(ray)) return 0;
    if (rootsTry(KxSurfOrigTrimHit, obj, off, ray, n)) return 1;
    ray->scratch->dist = f;
    if (rootsBest(ray) <= f) return 0;
    return rootsTry(KxSurfOrigTrimHit, obj, off, ray, f) ? 1 : 0;
}

// ---- triangles and parallelograms in the ray's frame ----

KX_API int32_t KxSurfRayTriangleHit(KxRay* ray, const KxVECTOR* p0, const KxVECTOR* p1, const KxVECTOR* p2,
                                    double* u, double* v) {
    if (rootsOneSide(p0->x, p1->x, p2->x) || rootsOneSide(p0->y, p1->y, p2->y)) return 0;
    double lu = 0, lv = 0;
    if (!rootsSolveUV(p0, p1, p2, -rootsTriEps, &lu, &lv)) return 0;
    if (lu + lv > rootsTriTop) return 0;
    *u = lu;
    *v = lv;
    return rootsFrameDist(ray, p0, p1, p2, lu, lv);
}

KX_API int32_t KxSurfRayParallelogramHit(KxRay* ray, const KxVECTOR* p0, const KxVECTOR* p1,
                                         const KxVECTOR* p2, double* u, double* v) {
    if (rootsOneSide4(p0->x, p1->x, p2->x) || rootsOneSide4(p0->y, p1->y, p2->y)) return 0;
    double lu = 0, lv = 0;
    if (!rootsSolveUV(p0, p1, p2, 0.0, &lu, &lv)) return 0;
    *u = lu;
    *v = lv;
    return rootsFrameDist(ray, p0, p1, p2, lu, lv);
}

KX_API void KxSurfPlaneAxes(KxRay* ray) {
    double x = ray->dir.x, y = ray->dir.y, z = ray->dir.z;
    if (std::fabs(x) <= 0.1 && std::fabs(z) <= 0.1) {
        double g = 1.0 / std::sqrt(1.0 - z * z);
        ray->axisU = {y * g, -x * g, 0.0};
        ray->axisV = {x * z * g, y * z * g, -(x * x + y * y) * g};
    } else {
        double g = 1.0 / std::sqrt(1.0 - y * y);
        ray->axisU = {z * g, 0.0, -x * g};
        ray->axisV = {-x * y * g, (x * x + z * z) * g, -y * z * g};
    }
    ray->axesValid = 1;
}
