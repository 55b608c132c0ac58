// Packed photons: positions and powers as floats, directions as two angle indices decoded through
// four tables of 256 entries.
#include <cmath>
#include <mutex>

#include "kx/kxphoton.h"
#include "kxphotonint.h"

double KxPhotonCosTheta[256];
double KxPhotonSinTheta[256];
double KxPhotonCosPhi[256];
double KxPhotonSinPhi[256];
double KxPhotonTraceCos = 0;

namespace {
constexpr double photonPi = 3.1415926536; // pi as the tables and indices have it
std::once_flag photonTablesOnce;
} // namespace

void kxPhotonFillTables() {
    std::call_once(photonTablesOnce, [] {
        for (int32_t i = 0; i < 256; i++) {
            double a = i * 0.00390625 * photonPi;
            KxPhotonCosTheta[i] = std::cos(a);
            KxPhotonSinTheta[i] = std::sin(a);
            KxPhotonCosPhi[i] = std::cos(2 * a);
            KxPhotonSinPhi[i] = std::sin(2 * a);
        }
        KxPhotonTraceCos = std::cos(1.558524480496875);
    });
}

KX_API void setphotonPos(const KxVECTOR* pos, KxPhoton* rec) {
    packPos(pos, &rec->pos[0], &rec->pos[1], &rec->pos[2]);
}

KX_API void packPos(const KxVECTOR* pos, float* x, float* y, float* z) {
    *x = float(pos->x);
    *y = float(pos->y);
    *z = float(pos->z);
}

KX_API void photonPos(KxVECTOR* out, const KxPhoton* rec) {
    unpackPos(out, rec->pos[0], rec->pos[1], rec->pos[2]);
}

KX_API void unpackPos(KxVECTOR* out, float x, float y, float z) {
    *out = {x, y, z};
}

KX_API void setphotonCol(const double* colour, KxPhoton* rec) {
    packCol(colour, &rec->power[0], &rec->power[1], &rec->power[2]);
}

KX_API void packCol(const double* colour, float* r, float* g, float* b) {
    *r = float(colour[0]);
    *g = float(colour[1]);
    *b = float(colour[2]);
}

KX_API void photonCol(double* out, const KxPhoton* rec) {
    unpackCol(out, rec->power[0], rec->power[1], rec->power[2]);
}

KX_API void unpackCol(double* out, float r, float g, float b) {
    out[0] = r;
    out[1] = g;
    out[2] = b;
}

KX_API void setphotonDir(const KxVECTOR* dir, KxPhoton* rec) {
    packDir(dir, &rec->theta, &rec->phi);
}

KX_API void photonDir(KxVECTOR* out, const KxPhoton* rec) {
    unpackDir(out, rec->theta, rec->phi);
}

// Indices truncated towards zero; a negative azimuth keeps its low 8 bits. A z outside [-1, 1] (a vector
// that is not unit) is taken at the nearer end; NaN never reaches an integer conversion.
KX_API int32_t packDir(const KxVECTOR* dir, uint8_t* theta, uint8_t* phi) {
    double z = dir->z;
    if (!(z >= -1)) z = z > 1 ? 1 : -1;
    if (z > 1) z = 1;
    double t = std::acos(z) * 81.48733086278567;
    double p = std::atan2(dir->y, dir->x) * 40.743665431392834;
    int32_t ti = t == t ? int32_t(t) : 0;
    int32_t pi = p == p ? int32_t(p) : 0;
    if (ti > 255) ti = 255;
    if (pi > 255) pi = 255;
    *theta = uint8_t(ti);
    *phi = uint8_t(pi & 0xff);
    return ti | ((pi & 0xff) << 8);
}

KX_API void unpackDir(KxVECTOR* out, int32_t theta, int32_t phi) {
    int32_t t = theta & 0xff, p = phi & 0xff;
    double s = KxPhotonSinTheta[t];
    *out = {s * KxPhotonCosPhi[p], s * KxPhotonSinPhi[p], KxPhotonCosTheta[t]};
}

KX_API float KxPhotonDist2(const float* a, const float* b) {
    float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    float xy = dx * dx + dy * dy;
    return xy + dz * dz;
}
