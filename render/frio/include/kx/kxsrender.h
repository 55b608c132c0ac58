// Scan-line polygon rasteriser: closed polygons in a plane, scanned into row spans or queried by point and
// segment. Every routine takes the rasteriser record first; there is no global state.
#pragma once

#include <cstdint>

#include "kx/kxtypes.h"

struct KxSRenderEdge {
    double x0, y0;  // start point
    double x1, y1;  // end point
    int32_t active; // set while the edge crosses the current row
    double x;       // x at the current row
    double dx;      // x increment per row
    int32_t object; // index of the owning object
};

struct KxSRenderSpan {
    double x0, x1, y;
};

struct KxSRender {
    KxSRenderEdge* edges;
    KxSRenderSpan* spans;
    int32_t spanCount;
    int32_t edgeCount;
    int32_t edgeCapacity;
    int32_t spanCapacity;
    double bottom, top;
    double left, right;
    int32_t clip;
    double clipBottom, clipTop;
    double clipLeft, clipRight;
    int32_t contourStart; // -1: no contour open
    double rowStep;
    int32_t negate;
    int32_t booleanMode; // 0 union, 1 intersection, 2 exclusive
    int32_t objectCount;
    int32_t* objects; // negate flag per object
    int32_t objectCapacity;
    int32_t windowFirst, windowEnd;
    double lastRow;
};

KX_API KxSRender* KxSRenderAlloc();
KX_API void KxSRenderFree(KxSRender* r);
KX_API void KxSRenderBeginPolygon(KxSRender* r);
KX_API void KxSRenderNewObject(KxSRender* r);
KX_API void KxSRenderNega(KxSRender* r, int32_t flag);
KX_API void KxSRenderBoolean(KxSRender* r, int32_t mode);
KX_API void KxSRenderClip(KxSRender* r, double left, double right, double bottom, double top);
KX_API void KxSRenderStepY(KxSRender* r, double step);
KX_API int32_t KxSRenderMoveTo(KxSRender* r, double x, double y);
KX_API int32_t KxSRenderLineTo(KxSRender* r, double x, double y);
KX_API void KxSRenderEndPolygon(KxSRender* r);
KX_API int32_t KxSRenderEndPolygon2(KxSRender* r);
KX_API int32_t KxSRenderWrapX(KxSRender* r, double a, double b);
KX_API int32_t KxSRenderWrapY(KxSRender* r, double a, double b);
KX_API void KxSRenderSwapYX(KxSRender* r);
KX_API void KxSRenderPrepare(KxSRender* r);
KX_API int32_t KxSRenderRender(KxSRender* r);
KX_API int32_t KxSRenderGetScanline(KxSRender* r, int32_t index, double* x0, double* x1, double* y);
KX_API int32_t KxSRenderIsInside(KxSRender* r, double x, double y);
KX_API int32_t KxSRenderPointOnEdge(KxSRender* r, double x, double y);
KX_API void KxSRenderSearchEdge(KxSRender* r, double x0, double y0, double x1, double y1, double* x,
                                double* y);
KX_API int32_t KxSRenderLineInside(KxSRender* r, double x0, double y0, double x1, double y1, double* x,
                                   double* y);
