// kxcmetnu: the meta mesh item; a subdivision mesh sent as triangles, bilinear quads or bicubic patches,
// or its control faces as flat triangles and quads, with point and face UV channels.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kx/kxraytrids.h"
#include "kx/kxd.h"
#include "kx/kxfrio.h"
#include "kx/kxsupp.h"
#include "kx/kxsuppids.h"
#include "kx/kxsurf.h"
#include "kxcmetnu.h"
#include "kxconvint.h"

namespace {

KxClass* metaClass = nullptr;
KxApp* metaApp = nullptr;
// UV channel names "SDSFaceUVchn%d", grown in steps of five.
char (*metaNames)[20] = nullptr;
int32_t metaNameCount = 0;
const char* metaIdChannelName = nullptr;

// Counts above these are refused: points, edges, faces and corners in one mesh, corners of one face,
// UV channels of one face, point channels, subdivision levels.
constexpr int64_t metaMaxCount = 1 << 24;
constexpr int32_t metaMaxCorners = 1024;
constexpr int32_t metaMaxUV = 256;
constexpr int32_t metaMaxChannels = 64;
constexpr int32_t metaMaxQuality = 8;

const double metaZero = 0.0, metaOne = 1.0;

bool metaGrowNames(int32_t want) {
    if (want <= metaNameCount) return true;
    int32_t count = (want + 4) / 5 * 5;
    auto* names = static_cast<char(*)[20]>(KxAllocMem(uint64_t(count) * 20, KxMEMF_CLEAR));
    if (!names) KX_FAIL("kxcmetnu", __LINE__, false, "kxcmetnu: out of memory for %d channel names", count);
    for (int32_t k = 0; k < count; k++)
        std::snprintf(names[k], 20, "SDSFaceUVchn%d", int(k & 0xFFFF));
    KxFreeMem(metaNames);
    metaNames = names;
    metaNameCount = count;
    return true;
}

void* metaAlloc(KxAllocator* a, uint64_t size) {
    if (!size) size = 1;
    return a ? a->alloc(a->userData, size, 0, a) : nullptr;
}

KxTagItem metaTag(uint32_t tag, int64_t value) {
    KxTagItem t{};
    t.tag = tag;
    t.value = value;
    return t;
}
template <class T> KxTagItem metaTag(uint32_t tag, T* p) {
    return metaTag(tag, int64_t(reinterpret_cast<intptr_t>(p)));
}

struct MetaRun {
    KxConvRun r;
    bool render = false;
    KxMetaPatchCallback callback = nullptr;
    void* context = nullptr;
    KxAllocator* objAlloc = nullptr;

    // Input.
    KxVECTOR* points = nullptr;
    int32_t pointCount = 0, edgeCount = 0, faceCount = 0;
    const KxMetaMeshEdge* edges = nullptr;
    KxMetaMeshFace* faces = nullptr;
    int32_t quality = 2, method = 2;
    const double* weights = nullptr;
    const uint8_t* sharpness = nullptr;
    int32_t boundary = 0, phong = 0, outlines = 0;
    const double* maxDisp = nullptr;
    const KxVECTOR* normals = nullptr;
    int64_t normalCount = 0;
    const double* fading = nullptr;
    const KxPointChannelDesc* channels = nullptr;

    // Derived.
    std::vector<KxVECTOR> pointCopy;
    std::vector<KxVECTOR> normalCopy;
    int32_t U = 0, P = 0, s = 0;
    std::vector<int32_t> types;
    std::vector<char*> names;
    std::vector<KxPointCommonData*> commons; // per UV channel count
    std::vector<int32_t> elements;           // doubles per point of the point channels
    std::vector<std::vector<double>> values; // point channel values (subdivided for methods 0..2)
    std::vector<uint8_t> wrapMask;
    std::vector<KxVECTOR> wrapLo, wrapHi;
};

// The face's UV channel c as a channel: flags and range.
struct MetaCorner {
    const KxVECTOR* uv; // face's UV values: channel c at corner k at uv[c * stride + k]
    int32_t stride;
};

KxPointCommonData* metaCommon(MetaRun& m, int32_t uv) {
    if (m.commons[size_t(uv)]) return m.commons[size_t(uv)];
    KxPointChannelDesc d{};
    d.count = m.P + uv;
    d.types = m.types.data();
    d.names = m.names.data();
    auto* c = static_cast<KxPointCommonData*>(metaAlloc(m.objAlloc, sizeof(KxPointCommonData)));
    if (!c || !KxInitPointCommonData(m.objAlloc, &d, c))
        KX_FAIL("kxcmetnu", __LINE__, nullptr, "kxcmetnu: the point channel data cannot be made");
    m.commons[size_t(uv)] = c;
    return c;
}

// Point render attributes of one surface: point channels at the corner points, the face's UV
// channels at the given face corners; periodic components kept together.
bool metaAttrs(MetaRun& m, const KxMetaMeshFace& face, const KxVECTOR* uvValues, int32_t uvStride,
               const int32_t* pts, const int32_t* corners, int32_t n, KxPointRenderAttrs** out) {
    *out = nullptr;
    int32_t uv = face.layerCount > 0 && face.layers && uvValues ? face.layerCount : 0;
    if (m.P == 0 && uv == 0) return true;
    if (!m.objAlloc)
        KX_FAIL("kxcmetnu", __LINE__, false, "kxcmetnu: no object allocator for the point channel data");
    KxPointCommonData* common = metaCommon(m, uv);
    if (!common) return false;
    auto* a = static_cast<KxPointRenderAttrs*>(metaAlloc(m.objAlloc, sizeof(KxPointRenderAttrs)));
    auto** vals = static_cast<double**>(metaAlloc(m.objAlloc, uint64_t(m.P + uv) * sizeof(double*)));
    if (!a || !vals) KX_FAIL("kxcmetnu", __LINE__, false, "kxcmetnu: out of memory for point channel data");
    a->values = vals;
    a->common = common;
    a->extra = nullptr;
    for (int32_t j = 0; j < m.P + uv; j++) {
        int32_t e = common->elements[j];
        if (e < 1 || e > 3) e = 3;
        auto* v = static_cast<double*>(metaAlloc(m.objAlloc, uint64_t(e) * uint64_t(n) * sizeof(double)));
        if (!v) KX_FAIL("kxcmetnu", __LINE__, false, "kxcmetnu: out of memory for point channel data");
        vals[j] = v;
        uint8_t mask = 0;
        KxVECTOR lo{0, 0, 0}, hi{1, 1, 1};
        for (int32_t k = 0; k < n; k++) {
            const double* src;
            if (j < m.P) {
                int32_t me = m.elements[size_t(j)];
                src = m.values[size_t(j)].data() + size_t(pts[k]) * size_t(me);
                for (int32_t i = 0; i < e; i++)
                    v[k * e + i] = i < me ? src[i] : 0.0;
            } else {
                const KxVECTOR& w = uvValues[(j - m.P) * uvStride + corners[k]];
                const double xyz[3] = {w.x, w.y, w.z};
                for (int32_t i = 0; i < e; i++)
                    v[k * e + i] = xyz[i];
            }
        }
        if (j < m.P) {
            mask = m.wrapMask[size_t(j)];
            lo = m.wrapLo[size_t(j)];
            hi = m.wrapHi[size_t(j)];
        } else {
            const KxMetaMeshLayer& l = face.layers[j - m.P];
            mask = uint8_t(l.flags & 7);
            lo = l.lo;
            hi = l.hi;
        }
        const double los[3] = {lo.x, lo.y, lo.z}, his[3] = {hi.x, hi.y, hi.z};
        for (int32_t i = 0; i < e; i++)
            if ((mask >> i) & 1 && his[i] > los[i]) KxModuloWrapper(v + i, n, e, los[i], his[i]);
    }
    *out = a;
    return true;
}

// The surface's mappings: the identifier channel and the UV channel movers (with their materials).
bool metaMaterial(MetaRun& m, const char* name) {
    auto* list =
        reinterpret_cast<KxList*>(KxSendMsgA3(m.r.ren, KxFRM_FINDLIBRARY, 0, 0, KxArgWord(KxCLID_FRMATBASE)));
    if (list)
        for (KxNode* n = list->head; n && n->succ; n = n->succ) {
            const char* have = nullptr;
            KxGetAttrs(n, KxRA_Name, &have, KxTAG_END);
            if (have && std::strcmp(have, name) == 0) return true;
        }
    static const uint32_t phase = KxCLID_PHASESURFACE;
    static const int32_t inputType = 1;
    static const uint32_t inputChannel = KxCLID_MATSPCOORDCHANNEL;
    const char* colorName = nullptr;
    static const char* inputName = nullptr;
    KxGetClassAttrs(KxCLID_COLORCHANNEL, KxRCA_Name, &colorName, KxTAG_END);
    KxGetClassAttrs(KxCLID_MATSPCOORDCHANNEL, KxRCA_Name, &inputName, KxTAG_END);
    KxTagItem mat[] = {metaTag(KxRA_Name, name), metaTag(KxTAG_END, 0)};
    KxTagItem lev[] = {metaTag(KxRMPLEVA_Phases, &phase), metaTag(KxRMPLEVA_PhaseCount, 1),
                       metaTag(KxTAG_END, 0)};
    KxTagItem bm[] = {metaTag(KxRMPBMA_BitmapName, name),
                      metaTag(KxRMPBMA_TileX, 1),
                      metaTag(KxRMPBMA_TileY, 1),
                      metaTag(428503, 1),
                      metaTag(428507, 1),
                      metaTag(KxRMPBMA_UseDefaultBindings, 1),
                      metaTag(KxRMPA_Operation, 0),
                      metaTag(KxRMPA_OutputType, 1),
                      metaTag(KxRMPA_OutputChannel, KxCLID_COLORCHANNEL),
                      metaTag(KxRMPA_OutputName, colorName),
                      metaTag(KxRMPA_InputCnt, 1),
                      metaTag(KxRMPA_InputTypes, &inputType),
                      metaTag(KxRMPA_InputChannels, &inputChannel),
                      metaTag(KxRMPA_InputNames, &inputName),
                      metaTag(KxTAG_END, 0)};
    KxTagItem* lists[3] = {mat, lev, bm};
    const uint32_t classes[3] = {KxCLID_FRMAT, KxCLID_RMPLEVEL, KxCLID_RMPBITMAP};
    int opened = 0;
    for (; opened < 3; opened++)
        if (!KxSendMsgA3(m.r.ren, KxFRM_BEGINLIBOBJECT, classes[opened], KxCLID_FRMATBASE, lists[opened]))
            break;
    bool ok = opened == 3;
    while (opened-- > 0)
        if (!KxSendMsgA3(m.r.ren, KxFRM_ENDLIBOBJECT, 0, 0, KxArgWord(KxCLID_FRMATBASE))) ok = false;
    if (!ok)
        KX_FAIL("kxcmetnu", __LINE__, false, "kxcmetnu: the bitmap material \"%s\" cannot be made", name);
    return true;
}

bool metaMapping(MetaRun& m, uint32_t clid, KxTagItem* tags) {
    if (!KxSendMsgA3(m.r.ren, KxFRM_BEGINMAPPING, clid, 0, tags)) return false;
    return KxSendMsgA3(m.r.ren, KxFRM_ENDMAPPING, 0, 0, nullptr) != 0;
}

bool metaSurfaceMappings(MetaRun& m, const KxMetaMeshFace& face, double controlId) {
    if (m.outlines) {
        double value[3] = {controlId, controlId, controlId};
        KxTagItem t[] = {metaTag(KxFRMA_Priority, 1), metaTag(KxFRMCHNA_Channel, metaIdChannelName),
                         metaTag(KxFRMCHNA_Value, value), metaTag(KxTAG_END, 0)};
        if (!metaMapping(m, KxCLID_FRMAPCHN, t)) return false;
    }
    for (int32_t k = 0; face.layers && k < face.layerCount; k++) {
        const KxMetaMeshLayer& l = face.layers[k];
        const char* name = l.name ? l.name : "";
        if ((l.flags & 8) && !metaMaterial(m, name)) return false;
        KxTagItem t[] = {metaTag(KxFRMA_SrcBaseClass, KxCLID_FRMATBASE), metaTag(KxFRMA_SourceName, name),
                         metaTag(KxFRMCHMOVEA_Channel, metaNames[k]), metaTag(KxTAG_END, 0)};
        if (!metaMapping(m, KxCLID_FRMAPCHANNELMOVER, t)) return false;
    }
    return true;
}

// One surface to the renderer (with its mappings) or to the callback.
bool metaSurface(MetaRun& m, uint32_t clid, uint32_t patchClid, std::vector<KxTagItem>& tags,
                 std::vector<KxTagItem>& patchTags, const KxMetaMeshFace& face, double controlId) {
    tags.push_back(metaTag(KxTAG_END, 0));
    patchTags.push_back(metaTag(KxTAG_END, 0));
    if (m.callback) {
        if (!m.callback(patchClid, m.context, patchTags.data()))
            KX_FAIL("kxcmetnu", __LINE__, false, "%s", "kxcmetnu: the patch callback stopped the conversion");
        return true;
    }
    if (!m.render) return true;
    if (m.r.failed || m.r.open >= 16) return false;
    if (!KxSendMsgA3(m.r.ren, KxFRM_BEGINSURFACE, clid, 0, tags.data())) {
        m.r.failed = true;
        return false;
    }
    m.r.ends[m.r.open++] = KxFRM_ENDSURFACE;
    if (!metaSurfaceMappings(m, face, controlId)) {
        m.r.failed = true;
        return false;
    }
    return kxConvEnd(m.r);
}

void metaPushAttrs(std::vector<KxTagItem>& t, const KxVECTOR* normals, uint32_t normalTag,
                   KxPointRenderAttrs* a) {
    if (normals) t.push_back(metaTag(normalTag, normals));
    if (a) t.push_back(metaTag(KxFRSURFA_PointRenderAttrs, a));
}

// Render method 3: the control faces as triangles and quads.
bool metaControlFaces(MetaRun& m) {
    std::vector<KxVECTOR> pointNormals;
    if (m.phong && !(m.normals && m.normalCount)) {
        pointNormals.assign(size_t(m.pointCount), KxVECTOR{0, 0, 0});
        if (!KxMetaMeshNormals(pointNormals.data(), m.faces, m.edges, m.points, m.faceCount, m.edgeCount,
                               m.pointCount, nullptr))
            KX_FAIL("kxcmetnu", __LINE__, false, "%s",
                    "kxcmetnu: the control mesh normals cannot be computed");
    }
    std::vector<int32_t> tri(size_t(metaMaxCorners) * 3);
    int64_t offset = 0;
    for (int32_t f = 0; f < m.faceCount; f++) {
        const KxMetaMeshFace& face = m.faces[f];
        const int32_t n = face.count;
        const int64_t first = offset;
        offset += n;
        int32_t count = 0;
        bool quad = false;
        if (n == 3) {
            tri[0] = 0, tri[1] = 1, tri[2] = 2;
            count = 1;
        } else if (n == 4 && !m.phong) {
            quad = true;
            count = 1;
        } else if (n >= 3) {
            count = KxFaceToTrianglesKeep(n, face.points, m.points, tri.data(), 1);
        }
        if (count < 1) continue;
        auto cornerNormal = [&](int32_t k) {
            if (m.normals && m.normalCount >= offset) return m.normals[first + k];
            return pointNormals[size_t(face.points[k])];
        };
        if (quad) {
            const int32_t corners[4] = {0, 1, 3, 2};
            int32_t pts[4];
            KxVECTOR4 p4[4];
            KxVECTOR p3[4];
            for (int c = 0; c < 4; c++) {
                pts[c] = face.points[corners[c]];
                p3[c] = m.points[pts[c]];
                p4[c] = KxVECTOR4{p3[c].x, p3[c].y, p3[c].z, 1.0};
            }
            KxPointRenderAttrs* a = nullptr;
            if (!metaAttrs(m, face, face.layerValues, n, pts, corners, 4, &a)) return false;
            std::vector<KxTagItem> t = {metaTag(KxSRBEZA_Points, p4),
                                        metaTag(KxSRBEZA_Subdivision, 1),
                                        metaTag(KxSRBEZA_UCount, 2),
                                        metaTag(KxSRBEZA_VCount, 2),
                                        metaTag(KxSRBEZA_UOffset, &metaZero),
                                        metaTag(KxSRBEZA_VOffset, &metaZero),
                                        metaTag(KxSRBEZA_UScale, &metaOne),
                                        metaTag(KxSRBEZA_VScale, &metaOne),
                                        metaTag(KxFRHA_Identifier, int64_t(uint32_t(face.id) << m.s))};
            metaPushAttrs(t, nullptr, 0, a);
            std::vector<KxTagItem> pt = {metaTag(KxSBILIA_Points, p3), t[8]};
            metaPushAttrs(pt, nullptr, 0, a);
            if (!metaSurface(m, KxCLID_SRATBEZIER, KxCLID_SBILINEAR, t, pt, face, double(face.id)))
                return false;
            continue;
        }
        for (int32_t i = 0; i < count; i++) {
            const int32_t* c = &tri[size_t(i) * 3];
            if (c[0] < 0 || c[0] >= n || c[1] < 0 || c[1] >= n || c[2] < 0 || c[2] >= n) continue;
            int32_t pts[3] = {face.points[c[0]], face.points[c[1]], face.points[c[2]]};
            KxVECTOR p3[3] = {m.points[pts[0]], m.points[pts[1]], m.points[pts[2]]};
            if (m.render && !m.callback &&
                (VAEq(&p3[0], &p3[1], 1e-12) || VAEq(&p3[1], &p3[2], 1e-12) || VAEq(&p3[0], &p3[2], 1e-12)))
                continue;
            KxVECTOR nn[3];
            const KxVECTOR* normals = nullptr;
            if (m.phong) {
                for (int k = 0; k < 3; k++)
                    nn[k] = cornerNormal(c[k]);
                normals = nn;
            }
            KxPointRenderAttrs* a = nullptr;
            if (!metaAttrs(m, face, face.layerValues, n, pts, c, 3, &a)) return false;
            std::vector<KxTagItem> t = {
                metaTag(KxSTRIA_Vertices, p3),
                metaTag(KxFRHA_Identifier, int64_t((uint32_t(face.id) << m.s) | uint32_t(i)))};
            metaPushAttrs(t, normals, KxSTRIA_Normals, a);
            std::vector<KxTagItem> pt = {metaTag(KxSTRIA_Vertices, p3), t[1]};
            metaPushAttrs(pt, normals, KxSTRIA_Normals, a);
            if (!metaSurface(m, KxCLID_STRIANGLE, KxCLID_STRIANGLE, t, pt, face, double(face.id)))
                return false;
        }
    }
    return true;
}

// Subdivides one point channel like the points; values become the subdivided values.
bool metaSubdivideChannel(MetaRun& m, const KxMetaMeshEdge* edges, int32_t j, int32_t outCount) {
    int32_t e = m.elements[size_t(j)];
    std::vector<KxVECTOR> in(size_t(m.pointCount));
    const double* src = m.channels->values[j];
    for (int32_t i = 0; i < m.pointCount; i++) {
        const double* p = src + size_t(i) * size_t(e);
        in[size_t(i)] =
            e == 1 ? KxVECTOR{p[0], p[0], p[0]} : KxVECTOR{p[0], e > 1 ? p[1] : 0, e > 2 ? p[2] : 0};
    }
    KxMetaMeshFace* of = nullptr;
    KxMetaMeshEdge* oe = nullptr;
    KxVECTOR* op = nullptr;
    int32_t* oi = nullptr;
    uint8_t* os = nullptr;
    int32_t* par = nullptr;
    int32_t fc = 0, fa = 0, ec = 0, pc = 0, ic = 0, parc = 0;
    int32_t ok;
    if (m.wrapMask[size_t(j)])
        ok = KxMetaMeshTessellateModulo(m.quality, m.faces, edges, in.data(), nullptr, m.faceCount,
                                        m.edgeCount, m.pointCount, m.boundary, &of, &oe, &op, &oi, &os, &fc,
                                        &fa, &ec, &pc, &ic, m.wrapMask[size_t(j)], &m.wrapLo[size_t(j)],
                                        &m.wrapHi[size_t(j)], &par, &parc, 0);
    else
        ok = KxMetaMeshTessellate(m.quality, m.faces, edges, in.data(), nullptr, m.faceCount, m.edgeCount,
                                  m.pointCount, m.boundary, &of, &oe, &op, &oi, &os, &fc, &fa, &ec, &pc, &ic,
                                  &par, &parc, 0);
    if (ok && pc == outCount) {
        std::vector<double>& v = m.values[size_t(j)];
        v.assign(size_t(pc) * size_t(e), 0.0);
        for (int32_t i = 0; i < pc; i++) {
            const double xyz[3] = {op[i].x, op[i].y, op[i].z};
            for (int32_t k = 0; k < e; k++)
                v[size_t(i) * size_t(e) + size_t(k)] = xyz[k];
        }
    } else {
        ok = 0;
    }
    KxFreeMem(of);
    KxFreeMem(oe);
    KxFreeMem(op);
    KxFreeMem(oi);
    KxFreeMem(os);
    KxFreeMem(par);
    if (!ok) KX_FAIL("kxcmetnu", __LINE__, false, "kxcmetnu: point channel %d cannot be subdivided", j);
    return true;
}

// Render methods 0 to 2: the quads of the subdivided mesh.
bool metaSubdividedFaces(MetaRun& m, const KxMetaMeshEdge* edges) {
    KxMetaMeshFace* of = nullptr;
    KxMetaMeshEdge* oe = nullptr;
    KxVECTOR* op = nullptr;
    KxVECTOR4* op4 = nullptr;
    int32_t* oi = nullptr;
    uint8_t* os = nullptr;
    KxVECTOR* lv = nullptr;
    int32_t* par = nullptr;
    int32_t fc = 0, fa = 0, ec = 0, pc = 0, ic = 0, lvc = 0, parc = 0;
    int32_t ok;
    if (m.weights) {
        std::vector<KxVECTOR4> hp(size_t(m.pointCount));
        for (int32_t i = 0; i < m.pointCount; i++) {
            double w = m.weights[i];
            if (std::fabs(w) < 1e-8) w = 1e-8;
            hp[size_t(i)] = KxVECTOR4{m.points[i].x * w, m.points[i].y * w, m.points[i].z * w, w};
        }
        ok = KxMetaMeshTessellateRat(m.quality, m.faces, edges, hp.data(), m.sharpness, m.faceCount,
                                     m.edgeCount, m.pointCount, m.boundary, &of, &oe, &op4, &oi, &os, &fc,
                                     &fa, &ec, &pc, &ic, &lv, &lvc, &par, &parc, m.s);
        if (ok) {
            op = static_cast<KxVECTOR*>(KxAllocMem(uint64_t(pc ? pc : 1) * sizeof(KxVECTOR), 0));
            if (!op) ok = 0;
            for (int32_t i = 0; ok && i < pc; i++) {
                double w = op4[i].w != 0 ? op4[i].w : 1e-8;
                op[i] = KxVECTOR{op4[i].x / w, op4[i].y / w, op4[i].z / w};
            }
        }
    } else {
        ok = KxMetaMeshTessellateAll(m.quality, m.faces, edges, m.points, m.sharpness, m.faceCount,
                                     m.edgeCount, m.pointCount, m.boundary, &of, &oe, &op, &oi, &os, &fc, &fa,
                                     &ec, &pc, &ic, &lv, &lvc, &par, &parc, m.s);
    }
    KxMetaGeometry g;
    bool result = ok != 0;
    if (!ok) KxErrPos("kxcmetnu", __LINE__), Kx_Error("%s", "kxcmetnu: the mesh cannot be subdivided");
    for (int32_t j = 0; result && j < m.P; j++)
        result = metaSubdivideChannel(m, edges, j, pc);
    if (result && pc > 0 && fc > 0) {
        g.faces = of;
        g.edges = oe;
        g.points = op;
        g.corners = os;
        g.faceCount = fc;
        g.edgeCount = ec;
        g.pointCount = pc;
        g.quality = m.quality;
        g.interpolateBoundary = m.boundary;
        g.patches = m.method == 2;
        result = kxMetaGeometryBuild(g);
        const int shift = m.s + 2 * (m.quality - 1);
        for (int32_t f = 0; result && f < fc; f++) {
            const KxMetaQuad& q = g.quads[f];
            if (q.count != 4) continue;
            const KxMetaMeshFace& face = of[f];
            const uint32_t id = uint32_t(face.id);
            const double controlId = double(shift < 32 ? id >> shift : 0);
            const int32_t corners[4] = {0, 1, 3, 2};
            KxVECTOR c[4];
            for (int k = 0; k < 4; k++)
                c[k] = op[q.points[k]];
            if (m.method == 0) {
                for (int t = 0; t < 2 && result; t++) {
                    KxVECTOR p3[3] = {c[t], c[t + 1], c[t + 2]};
                    KxVECTOR n3[3] = {q.normals[t], q.normals[t + 1], q.normals[t + 2]};
                    KxPointRenderAttrs* a = nullptr;
                    result = metaAttrs(m, face, face.layerValues, 4, &q.points[t], &corners[t], 3, &a);
                    if (!result) break;
                    std::vector<KxTagItem> tt = {
                        metaTag(KxSTRIA_Vertices, p3), metaTag(KxSTRIA_Normals, n3),
                        metaTag(KxFRHA_Identifier, int64_t(uint32_t(2 * id + uint32_t(t))))};
                    metaPushAttrs(tt, nullptr, 0, a);
                    std::vector<KxTagItem> pt = {metaTag(KxSTRIA_Vertices, p3), metaTag(KxSTRIA_Normals, n3),
                                                 tt[2]};
                    metaPushAttrs(pt, nullptr, 0, a);
                    result = metaSurface(m, KxCLID_STRIANGLE, KxCLID_STRIANGLE, tt, pt, face, controlId);
                }
                continue;
            }
            KxPointRenderAttrs* a = nullptr;
            if (!(result = metaAttrs(m, face, face.layerValues, 4, q.points, corners, 4, &a))) break;
            if (m.method == 1) {
                KxVECTOR4 p4[4];
                for (int k = 0; k < 4; k++)
                    p4[k] = KxVECTOR4{c[k].x, c[k].y, c[k].z, 1.0};
                std::vector<KxTagItem> tt = {metaTag(KxSRBEZA_Points, p4),
                                             metaTag(KxSRBEZA_Subdivision, 1),
                                             metaTag(KxSRBEZA_UCount, 2),
                                             metaTag(KxSRBEZA_VCount, 2),
                                             metaTag(KxSRBEZA_UOffset, &metaZero),
                                             metaTag(KxSRBEZA_VOffset, &metaZero),
                                             metaTag(KxSRBEZA_UScale, &metaOne),
                                             metaTag(KxSRBEZA_VScale, &metaOne),
                                             metaTag(KxSRBEZA_CornerNormals, q.normals),
                                             metaTag(KxFRHA_Identifier, int64_t(id))};
                metaPushAttrs(tt, nullptr, 0, a);
                std::vector<KxTagItem> pt = {metaTag(KxSBILIA_Points, c),
                                             metaTag(KxSBILIA_Normals, q.normals),
                                             metaTag(KxFRHA_Identifier, int64_t(id))};
                metaPushAttrs(pt, nullptr, 0, a);
                result = metaSurface(m, KxCLID_SRATBEZIER, KxCLID_SBILINEAR, tt, pt, face, controlId);
            } else {
                KxVECTOR* b = g.control + size_t(f) * 16;
                std::vector<KxTagItem> tt = {
                    metaTag(KxSBS3A_Points, b),          metaTag(KxSBS3A_UOffset, &metaZero),
                    metaTag(KxSBS3A_VOffset, &metaZero), metaTag(KxSBS3A_UScale, &metaOne),
                    metaTag(KxSBS3A_VScale, &metaOne),   metaTag(KxSBS3A_CornerNormals, q.normals)};
                tt.push_back(metaTag(KxFRHA_Identifier, int64_t(id)));
                std::vector<KxTagItem> pt = tt;
                if (m.maxDisp && *m.maxDisp > 1e-8) tt.push_back(metaTag(KxSBS3A_MaxDisplacement, m.maxDisp));
                metaPushAttrs(tt, nullptr, 0, a);
                metaPushAttrs(pt, nullptr, 0, a);
                result = metaSurface(m, KxCLID_SCUBICBSPLINE, KxCLID_SCUBICBSPLINE, tt, pt, face, controlId);
            }
        }
    }
    kxMetaGeometryFree(g);
    KxFreeMem(of);
    KxFreeMem(oe);
    KxFreeMem(op);
    KxFreeMem(op4);
    KxFreeMem(oi);
    KxFreeMem(os);
    KxFreeMem(lv);
    KxFreeMem(par);
    return result;
}

// Reads and checks the creation tags; false (reported) on missing or bad input.
bool metaReadTags(MetaRun& m, KxTagItem* tags) {
    static const uint32_t required[] = {KxCMEMEA_Points,    KxCMEMEA_PointCount, KxCMEMEA_Edges,
                                        KxCMEMEA_EdgeCount, KxCMEMEA_Faces,      KxCMEMEA_FaceCount};
    static const char* const requiredNames[] = {"KxCMEMEA_Points", "KxCMEMEA_PointCount",
                                                "KxCMEMEA_Edges",  "KxCMEMEA_EdgeCount",
                                                "KxCMEMEA_Faces",  "KxCMEMEA_FaceCount"};
    for (int i = 0; i < 6; i++)
        if (!KxTagFind(required[i], tags))
            KX_FAIL("kxcmetnu", __LINE__, false, "kxcmetnu: tag %s missing", requiredNames[i]);
    int64_t pc = int32_t(kxConvLong(tags, KxCMEMEA_PointCount, 0));
    int64_t ec = int32_t(kxConvLong(tags, KxCMEMEA_EdgeCount, 0));
    int64_t fc = int32_t(kxConvLong(tags, KxCMEMEA_FaceCount, 0));
    if (pc < 0 || pc > metaMaxCount || ec < 0 || ec > metaMaxCount || fc < 0 || fc > metaMaxCount)
        KX_FAIL("kxcmetnu", __LINE__, false,
                "kxcmetnu: counts out of range (%lld points, %lld edges, %lld faces)",
                static_cast<long long>(pc), static_cast<long long>(ec), static_cast<long long>(fc));
    m.pointCount = int32_t(pc);
    m.edgeCount = int32_t(ec);
    m.faceCount = int32_t(fc);
    m.points = reinterpret_cast<KxVECTOR*>(kxConvLong(tags, KxCMEMEA_Points, 0));
    m.edges = reinterpret_cast<const KxMetaMeshEdge*>(kxConvLong(tags, KxCMEMEA_Edges, 0));
    m.faces = reinterpret_cast<KxMetaMeshFace*>(kxConvLong(tags, KxCMEMEA_Faces, 0));
    int64_t q = int32_t(kxConvLong(tags, KxCMEMEA_Quality, 2));
    m.quality = int32_t(q < 1 ? 1 : q > metaMaxQuality ? metaMaxQuality : q);
    m.method = int32_t(kxConvLong(tags, KxCMEMEA_RenderMethod, 2));
    m.weights = reinterpret_cast<const double*>(kxConvLong(tags, KxCMEMEA_Weights, 0));
    m.sharpness = reinterpret_cast<const uint8_t*>(kxConvLong(tags, KxCMEMEA_PointSharpness, 0));
    m.boundary = kxConvLong(tags, KxCMEMEA_InterpolateBoundary, 0) ? 1 : 0;
    m.phong = kxConvLong(tags, KxCMEMEA_PhongShade, 0) ? 1 : 0;
    m.maxDisp = reinterpret_cast<const double*>(kxConvLong(tags, KxCMEMEA_MaxDisplacement, 0));
    m.normals = reinterpret_cast<const KxVECTOR*>(kxConvLong(tags, KxCMEMEA_Normals, 0));
    m.normalCount = int32_t(kxConvLong(tags, KxCMEMEA_NormalCount, 0));
    m.fading = reinterpret_cast<const double*>(kxConvLong(tags, KxCMEMEA_LightFading, 0));
    m.outlines = kxConvLong(tags, KxCMEMEA_MinimizedOutlines, 0) ? 1 : 0;
    m.channels = reinterpret_cast<const KxPointChannelDesc*>(kxConvLong(tags, KxFRSURFA_PointChannels, 0));
    if (m.method < 0 || m.method > 3)
        KX_FAIL("kxcmetnu", __LINE__, false, "kxcmetnu: render method %d unknown", m.method);
    if (m.normalCount < 0 || m.normalCount > metaMaxCount) m.normalCount = 0;
    if (m.faceCount == 0 || m.pointCount == 0) return true;
    if (!m.points || !m.faces || (m.edgeCount && !m.edges))
        KX_FAIL("kxcmetnu", __LINE__, false, "%s", "kxcmetnu: points, edges or faces missing");
    for (int32_t e = 0; e < m.edgeCount; e++)
        if (m.edges[e].a < 0 || m.edges[e].a >= m.pointCount || m.edges[e].b < 0 ||
            m.edges[e].b >= m.pointCount)
            KX_FAIL("kxcmetnu", __LINE__, false, "kxcmetnu: edge %d has a point outside the mesh", e);
    int64_t corners = 0;
    for (int32_t f = 0; f < m.faceCount; f++) {
        const KxMetaMeshFace& face = m.faces[f];
        if (face.count < 0 || face.count > metaMaxCorners || (face.count && (!face.points || !face.edges)))
            KX_FAIL("kxcmetnu", __LINE__, false, "kxcmetnu: face %d has a bad corner count %d", f,
                    face.count);
        if (face.layerCount < 0 || face.layerCount > metaMaxUV ||
            (face.layerCount && (!face.layers || !face.layerValues)))
            KX_FAIL("kxcmetnu", __LINE__, false, "kxcmetnu: face %d has bad UV channels", f);
        for (int32_t k = 0; k < face.count; k++)
            if (face.points[k] < 0 || face.points[k] >= m.pointCount || face.edges[k] < 0 ||
                face.edges[k] >= m.edgeCount)
                KX_FAIL("kxcmetnu", __LINE__, false, "kxcmetnu: face %d has an index outside the mesh", f);
        corners += face.count;
    }
    if (corners > metaMaxCount) KX_FAIL("kxcmetnu", __LINE__, false, "%s", "kxcmetnu: too many face corners");
    if (m.normals && m.normalCount < corners) m.normals = nullptr; // too few for every corner
    if (m.channels) {
        const KxPointChannelDesc* d = m.channels;
        if (d->count < 0 || d->count > metaMaxChannels || (d->count && (!d->types || !d->values)) ||
            (d->count && d->pointCount < m.pointCount))
            KX_FAIL("kxcmetnu", __LINE__, false, "%s", "kxcmetnu: bad point channels record");
        for (int32_t j = 0; j < d->count; j++)
            if (!d->values[j])
                KX_FAIL("kxcmetnu", __LINE__, false, "kxcmetnu: point channel %d has no values", j);
    }
    return true;
}

// Point channels and UV channel names; the channel declarations and the Phong correction.
bool metaPrepare(MetaRun& m) {
    m.P = m.channels ? m.channels->count : 0;
    int32_t V = 0;
    for (int32_t f = 0; f < m.faceCount; f++) {
        if (m.faces[f].layerCount > m.U) m.U = m.faces[f].layerCount;
        if (m.faces[f].count > V) V = m.faces[f].count;
    }
    m.s = 0;
    for (int32_t x = V - 1; x > 0; x >>= 1)
        m.s++;
    if (!metaGrowNames(m.U)) return false;
    m.types.assign(size_t(m.P + m.U), int32_t(KxCLID_VECTORCHANNEL));
    m.names.assign(size_t(m.P + m.U), nullptr);
    m.commons.assign(size_t(m.U + 1), nullptr);
    m.elements.assign(size_t(m.P), 3);
    m.values.assign(size_t(m.P), {});
    m.wrapMask.assign(size_t(m.P), 0);
    m.wrapLo.assign(size_t(m.P), KxVECTOR{0, 0, 0});
    m.wrapHi.assign(size_t(m.P), KxVECTOR{1, 1, 1});
    for (int32_t j = 0; j < m.P; j++) {
        const KxPointChannelDesc* d = m.channels;
        m.types[size_t(j)] = d->types[j];
        m.names[size_t(j)] = d->names ? d->names[j] : nullptr;
        KxPointCommonData probe{};
        KxPointChannelDesc one{};
        int32_t type = d->types[j];
        one.count = 1;
        one.types = &type;
        std::vector<uint8_t> scratch;
        // Element count of the channel class, as the surfaces see it.
        KxAllocator heap{[](void* u, uint64_t size, int32_t, KxAllocator*) -> void* {
                             auto* blocks = static_cast<std::vector<void*>*>(u);
                             void* b = KxAllocMem(size, KxMEMF_CLEAR);
                             if (b) blocks->push_back(b);
                             return b;
                         },
                         nullptr, nullptr};
        std::vector<void*> blocks;
        heap.userData = &blocks;
        int32_t e = KxInitPointCommonData(&heap, &one, &probe) ? probe.elements[0] : 3;
        for (void* b : blocks)
            KxFreeMem(b);
        if (e < 1 || e > 3)
            KX_FAIL("kxcmetnu", __LINE__, false, "kxcmetnu: point channel %d has %d components (at most 3)",
                    j, e);
        m.elements[size_t(j)] = e;
        m.values[size_t(j)].assign(d->values[j], d->values[j] + size_t(m.pointCount) * size_t(e));
        if (d->wrapMasks) {
            m.wrapMask[size_t(j)] = uint8_t(d->wrapMasks[j] & 7);
            KxVECTOR lo = d->wrapOffsets ? d->wrapOffsets[j] : KxVECTOR{0, 0, 0};
            KxVECTOR per = d->wrapPeriods ? d->wrapPeriods[j] : KxVECTOR{1, 1, 1};
            m.wrapLo[size_t(j)] = lo;
            m.wrapHi[size_t(j)] = KxVECTOR{lo.x + per.x, lo.y + per.y, lo.z + per.z};
        }
    }
    for (int32_t k = 0; k < m.U; k++)
        m.names[size_t(m.P + k)] = metaNames[k];
    if (!m.render) return true;
    for (int32_t k = 0; k < m.U; k++) {
        KxTagItem t[] = {metaTag(KxFRDYNCHA_ChannelClass, KxCLID_VECTORCHANNEL),
                         metaTag(KxRA_Name, metaNames[k]), metaTag(KxTAG_END, 0)};
        if (!KxSendMsgA3(m.r.ren, KxFRM_BEGINLIBOBJECT, KxCLID_FRDYNAMICCHANNEL, KxCLID_FRDYNAMICCHANNEL, t))
            KX_FAIL("kxcmetnu", __LINE__, false, "kxcmetnu: channel %s cannot be declared", metaNames[k]);
        if (!KxSendMsgA3(m.r.ren, KxFRM_ENDLIBOBJECT, 0, 0, KxArgWord(KxCLID_FRDYNAMICCHANNEL))) return false;
    }
    double a;
    if (m.fading) {
        a = *m.fading;
    } else {
        double b = m.boundary ? 0.5 : 1.0;
        int64_t q3 = int64_t(m.faceCount) * m.quality * m.quality * m.quality;
        switch (m.method) {
        case 0:
        case 1: a = std::fmin(b * 10.0 / double(q3), 0.4); break;
        case 2: a = std::fmin(b * 2.0 / double(q3), 0.2); break;
        default: a = m.phong ? std::fmin(b * (10.0 / double(m.faceCount + 1) + 0.1), 0.3) : 0.0; break;
        }
    }
    if (a > 1e-5) {
        KxTagItem t[] = {metaTag(KxPHGMAPA_Angle, &a), metaTag(KxFRMA_SrcBaseClass, KxCLID_FRMATBASE),
                         metaTag(KxFRMA_Priority, 1), metaTag(KxTAG_END, 0)};
        if (!metaMapping(m, KxCLID_PHGMAP, t))
            KX_FAIL("kxcmetnu", __LINE__, false, "%s", "kxcmetnu: the Phong correction was refused");
    }
    return true;
}

int64_t metaCreate(int64_t renderer, int64_t allocator, KxTagItem* tags, KxMetaPatchCallback callback,
                   void* context) {
    MetaRun m;
    m.r.ren = reinterpret_cast<void*>(renderer);
    m.render = renderer != 0;
    m.callback = callback;
    m.context = context;
    m.objAlloc = reinterpret_cast<KxAllocator*>(allocator);
    if (!metaReadTags(m, tags)) return 0;
    if (m.faceCount == 0 || m.pointCount == 0) return 1;
    if (m.render && kxConvGetTransform(m.r)) {
        m.pointCopy.assign(m.points, m.points + m.pointCount);
        for (KxVECTOR& p : m.pointCopy)
            KxMxFTransform(&p, &m.r.m);
        m.points = m.pointCopy.data();
        if (m.normals && m.phong) {
            m.normalCopy.assign(m.normals, m.normals + m.normalCount);
            for (KxVECTOR& n : m.normalCopy)
                KxMxFTransformL(&n, &m.r.m);
            m.normals = m.normalCopy.data();
        }
        if (!kxConvOpenInverse(m.r)) {
            KxErrPos("kxcmetnu", __LINE__), Kx_Error("%s", "kxcmetnu: the transform cannot be opened");
            m.r.failed = true;
            return kxConvFinish(m.r), 0;
        }
    }
    bool ok = metaPrepare(m);
    // Edges handed to the subdivision: a crease stays sharp through every level.
    std::vector<KxMetaMeshEdge> edges(m.edges, m.edges + m.edgeCount);
    for (KxMetaMeshEdge& e : edges)
        e.crease = e.crease ? m.quality + 1 : 0;
    if (ok) {
        int32_t largest = 0;
        for (int32_t f = 0; f < m.faceCount; f++)
            if (m.faces[f].id > largest) largest = m.faces[f].id;
        int64_t next = int64_t(largest) + 1000;
        for (int32_t f = 0; f < m.faceCount; f++)
            if (m.faces[f].id == 0) m.faces[f].id = int32_t(next++);
        ok = m.method == 3 ? metaControlFaces(m) : metaSubdividedFaces(m, edges.data());
    }
    if (!ok) m.r.failed = true;
    return kxConvFinish(m.r);
}

int64_t metaConvertToPatches(int64_t callback, int64_t context, KxTagItem* tags) {
    if (!callback) KX_FAIL("kxcmetnu", __LINE__, 0, "%s", "kxcmetnu: no patch callback");
    void* pool = KxObjectCreate(KxCLID_REMEMBER, KxREMA_Size, 100000, KxREMA_Limit, 300, KxTAG_END);
    if (!pool) KX_FAIL("kxcmetnu", __LINE__, 0, "%s", "kxcmetnu: no memory pool for the patches");
    KxAllocator alloc{};
    KxGetAttrs(pool, KxREMA_Allocator, &alloc, KxTAG_END);
    int64_t result =
        metaCreate(0, reinterpret_cast<intptr_t>(&alloc), tags,
                   reinterpret_cast<KxMetaPatchCallback>(callback), reinterpret_cast<void*>(context));
    KxObjectDelete(pool);
    return result;
}

// ---- tag stream ----

void* metaReadAlloc(int64_t p2, uint64_t size) {
    auto* a = reinterpret_cast<KxAllocator*>(p2);
    if (!size) size = 1;
    return a ? a->alloc(a->userData, size, 0, a) : KxAllocMem(size, KxMEMF_CLEAR);
}

bool metaWriteLong(void* f, int64_t v) {
    return KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(int32_t(v))) != 0;
}
bool metaReadLong(void* f, int32_t* v) {
    *v = 0;
    return KxSendMsgA3(f, KxFM_READLONG, 0, 0, v) != 0;
}

bool metaWriteEdges(void* f, KxTagItem* list, KxTagItem* item) {
    int64_t count = list ? int32_t(KxTagVal(list, KxCMEMEA_EdgeCount, 0)) : 0;
    const auto* edges = reinterpret_cast<const KxMetaMeshEdge*>(item->value);
    if (!edges) count = 0;
    if (count < 0 || count > metaMaxCount)
        KX_FAIL("kxcmetnu", __LINE__, false, "%s", "kxcmetnu: bad edge count");
    if (!metaWriteLong(f, item->tag) || !metaWriteLong(f, count)) return false;
    for (int64_t e = 0; e < count; e++) {
        int32_t c = edges[e].crease;
        uint8_t flag = uint8_t(c <= 0 ? 0 : c > 255 ? 255 : c);
        if (!metaWriteLong(f, edges[e].a) || !metaWriteLong(f, edges[e].b) ||
            !KxSendMsgA3(f, KxFM_WRITEBYTE, 0, 0, KxArgWord(flag)))
            return false;
    }
    return true;
}

bool metaReadEdges(void* f, int64_t p2, KxTagItem* item) {
    int32_t count = 0;
    if (!metaReadLong(f, &count)) return false;
    if (count < 0 || count > metaMaxCount)
        KX_FAIL("kxcmetnu", __LINE__, false, "kxcmetnu: edge count %d out of range", count);
    auto* edges = static_cast<KxMetaMeshEdge*>(metaReadAlloc(p2, uint64_t(count) * sizeof(KxMetaMeshEdge)));
    if (!edges) return false;
    item->value = reinterpret_cast<intptr_t>(edges);
    for (int32_t e = 0; e < count; e++) {
        uint8_t flag = 0;
        if (!metaReadLong(f, &edges[e].a) || !metaReadLong(f, &edges[e].b) ||
            !KxSendMsgA3(f, KxFM_READBYTE, 0, 0, &flag))
            return false;
        edges[e].crease = flag;
    }
    return true;
}

bool metaWriteFaces(void* f, KxTagItem* list, KxTagItem* item) {
    int64_t count = list ? int32_t(KxTagVal(list, KxCMEMEA_FaceCount, 0)) : 0;
    const auto* faces = reinterpret_cast<const KxMetaMeshFace*>(item->value);
    if (!faces) count = 0;
    if (count < 0 || count > metaMaxCount)
        KX_FAIL("kxcmetnu", __LINE__, false, "%s", "kxcmetnu: bad face count");
    if (!metaWriteLong(f, item->tag) || !metaWriteLong(f, count)) return false;
    for (int64_t i = 0; i < count; i++) {
        const KxMetaMeshFace& face = faces[i];
        int32_t n = face.count, mm = face.layerCount;
        if (n < 0 || n > metaMaxCorners || (n && (!face.edges || !face.points)) || mm < 0 || mm > metaMaxUV ||
            (mm && (!face.layers || !face.layerValues)))
            KX_FAIL("kxcmetnu", __LINE__, false, "kxcmetnu: face %lld cannot be written",
                    static_cast<long long>(i));
        if (!metaWriteLong(f, n)) return false;
        for (int32_t k = 0; k < n; k++)
            if (!metaWriteLong(f, face.edges[k])) return false;
        for (int32_t k = 0; k < n; k++)
            if (!metaWriteLong(f, face.points[k])) return false;
        if (!KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(int16_t(mm)))) return false;
        for (int32_t c = 0; c < mm; c++) {
            const KxMetaMeshLayer& l = face.layers[c];
            KxVECTOR period{l.hi.x - l.lo.x, l.hi.y - l.lo.y, l.hi.z - l.lo.z};
            if (!KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITESTRING, reinterpret_cast<intptr_t>(f), 0,
                                  const_cast<char*>(l.name ? l.name : "")) ||
                !KxSendMsgA3(f, KxFM_WRITEBYTE, 0, 0, KxArgWord(uint8_t(l.flags))) ||
                !KxVectorWrite(&l.lo, f) || !KxVectorWrite(&period, f))
                return false;
        }
        for (int64_t v = 0; v < int64_t(mm) * n; v++)
            if (!KxVectorWrite(&face.layerValues[v], f)) return false;
        if (!metaWriteLong(f, face.id)) return false;
    }
    return true;
}

bool metaReadFaces(void* f, int64_t p2, KxTagItem* item) {
    int32_t count = 0;
    if (!metaReadLong(f, &count)) return false;
    if (count < 0 || count > metaMaxCount)
        KX_FAIL("kxcmetnu", __LINE__, false, "kxcmetnu: face count %d out of range", count);
    auto* faces = static_cast<KxMetaMeshFace*>(metaReadAlloc(p2, uint64_t(count) * sizeof(KxMetaMeshFace)));
    if (!faces) return false;
    std::memset(faces, 0, size_t(count) * sizeof(KxMetaMeshFace));
    item->value = reinterpret_cast<intptr_t>(faces);
    for (int32_t i = 0; i < count; i++) {
        KxMetaMeshFace& face = faces[i];
        int32_t n = 0;
        if (!metaReadLong(f, &n)) return false;
        if (n < 0 || n > metaMaxCorners)
            KX_FAIL("kxcmetnu", __LINE__, false, "kxcmetnu: corner count %d out of range", n);
        face.count = n;
        if (n > 0) {
            auto* idx = static_cast<int32_t*>(metaReadAlloc(p2, uint64_t(2 * n) * sizeof(int32_t)));
            if (!idx) return false;
            face.edges = idx;
            face.points = idx + n;
            for (int32_t k = 0; k < 2 * n; k++)
                if (!metaReadLong(f, &idx[k])) return false;
        }
        int16_t mm = 0;
        if (!KxSendMsgA3(f, KxFM_READWORD, 0, 0, &mm)) return false;
        if (mm < 0 || mm > metaMaxUV)
            KX_FAIL("kxcmetnu", __LINE__, false, "kxcmetnu: UV channel count %d out of range", mm);
        face.layerCount = mm;
        if (mm > 0) {
            auto* layers =
                static_cast<KxMetaMeshLayer*>(metaReadAlloc(p2, uint64_t(mm) * sizeof(KxMetaMeshLayer)));
            auto* vals = static_cast<KxVECTOR*>(
                metaReadAlloc(p2, uint64_t(mm) * uint64_t(n ? n : 1) * sizeof(KxVECTOR)));
            if (!layers || !vals) return false;
            std::memset(layers, 0, size_t(mm) * sizeof(KxMetaMeshLayer));
            face.layers = layers;
            face.layerValues = vals;
            for (int32_t c = 0; c < mm; c++) {
                KxMetaMeshLayer& l = layers[c];
                char* name = nullptr;
                uint8_t flags = 0;
                KxVECTOR period{};
                if (!KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_READSTRING, reinterpret_cast<intptr_t>(f),
                                      p2, &name) ||
                    !KxSendMsgA3(f, KxFM_READBYTE, 0, 0, &flags) || !KxVectorRead(&l.lo, f) ||
                    !KxVectorRead(&period, f))
                    return false;
                l.name = name;
                l.flags = flags;
                l.hi = KxVECTOR{l.lo.x + period.x, l.lo.y + period.y, l.lo.z + period.z};
            }
            for (int64_t v = 0; v < int64_t(mm) * n; v++)
                if (!KxVectorRead(&vals[v], f)) return false;
        }
        if (!metaReadLong(f, &face.id)) return false;
    }
    return true;
}

int64_t metaTagMsg(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    void* f = reinterpret_cast<void*>(p1);
    const bool write = method == KxFRBOCM_WRITETAG;
    auto* list = reinterpret_cast<KxTagItem*>(p2);
    auto countOf = [&](uint32_t tag) { return list ? int64_t(int32_t(KxTagVal(list, tag, 0))) : 0; };
    auto array = [&](uint32_t w, uint32_t r, uint32_t countTag) {
        if (write) return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, w, p1, countOf(countTag), item);
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, r, p1, p2, item);
    };
    auto single = [&](uint32_t w, uint32_t r) {
        if (write) return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, w, p1, 0, item);
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, r, p1, p2, item);
    };
    switch (item ? item->tag : 0) {
    case KxCMEMEA_Points: return kxConvPointsTag(method, p1, p2, item, KxCMEMEA_PointCount);
    case KxCMEMEA_Normals: return kxConvPointsTag(method, p1, p2, item, KxCMEMEA_NormalCount);
    case KxCMEMEA_Weights:
        return array(KxFRBOCM_WRITEFLOATARRAYTAG, KxFRBOCM_READFLOATARRAYTAG, KxCMEMEA_PointCount);
    case KxCMEMEA_PointSharpness:
        return array(KxFRBOCM_WRITEBYTEARRAYTAG, KxFRBOCM_READBYTEARRAYTAG, KxCMEMEA_PointCount);
    case KxCMEMEA_InterpolateBoundary:
    case KxCMEMEA_PhongShade:
    case KxCMEMEA_MinimizedOutlines: return single(KxFRBOCM_WRITEBOOLEANTAG, KxFRBOCM_READBOOLEANTAG);
    case KxCMEMEA_MaxDisplacement:
    case KxCMEMEA_LightFading: return single(KxFRBOCM_WRITEFLOATTAG, KxFRBOCM_READFLOATTAG);
    case KxCMEMEA_Edges: return write ? metaWriteEdges(f, list, item) : metaReadEdges(f, p2, item);
    case KxCMEMEA_Faces: return write ? metaWriteFaces(f, list, item) : metaReadFaces(f, p2, item);
    case KxCMEMEA_PointCount:
    case KxCMEMEA_EdgeCount:
    case KxCMEMEA_FaceCount:
    case KxCMEMEA_Quality:
    case KxCMEMEA_RenderMethod:
    case KxCMEMEA_NormalCount: return kxConvLongTag(method, p1, item);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t metaDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE:
        if (!kxConvIsClass(cl, obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
        return metaCreate(p1, p2, static_cast<KxTagItem*>(args), nullptr, nullptr);
    case KxCMEMECM_CONVERTTOPATCHES: return metaConvertToPatches(p1, p2, static_cast<KxTagItem*>(args));
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return metaTagMsg(cl, obj, method, p1, p2, args);
    case KxRCM_CLASSFREE:
        if (obj == metaClass) {
            KxFreeMem(metaNames);
            metaNames = nullptr;
            metaNameCount = 0;
            metaClass = nullptr;
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterCMetaMeshClass(KxApp* app) {
    if (metaClass && KxClassFind(KxCLID_CMETAMESH) == metaClass) return 1;
    if (!KxRegisterRememberClass(app) || !KxRegisterFrSurfClass(app) ||
        !KxRegisterSurfaceCubicSplineClass(app) || !KxRegisterSurfaceBilinearClass(app) ||
        !KxRegisterSurfaceTriangleClass(app) || !KxRegisterSurfaceRationalBezierClass(app) ||
        !KxRegisterFrMapChannelMoverClass(app) || !KxRegisterPHGMapClass(app) ||
        !KxRegisterFrMapChannelClass(app) || !KxRegisterIdChannelClass(app) ||
        !KxRegisterVectorChannelClass(app))
        return 0;
    const char* idName = nullptr;
    KxGetClassAttrs(KxCLID_IDCHANNEL, KxRCA_Name, &idName, KxTAG_END);
    KxClass* cl =
        KxClassCreate(int32_t(KxCLID_FRSURFACE), KxCLID_CMETAMESH, metaDispatcher, 0, KxRCA_Name, "kxcmetnu",
                      KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxraytr", KxRCA_Version, 1, KxTAG_END);
    if (!cl) KX_FAIL("kxcmetnu", __LINE__, 0, "kxcmetnu: cannot create class %u", KxCLID_CMETAMESH);
    metaApp = app;
    metaIdChannelName = idName;
    metaClass = cl;
    return 1;
}
