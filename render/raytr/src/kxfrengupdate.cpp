// kxfreng update: acts on the change flags in a fixed order and clears them.
#include <cmath>
#include <initializer_list>

#include "kx/kxmath.h"
#include "kx/kxfrlsids.h"
#include "kx/kxoops.h"
#include "kx/kxsupp.h"
#include "kxfrengint.h"

namespace kxfrengint {
namespace {

constexpr uint32_t updNewScene = 0x1;
constexpr uint32_t updBox = 0x8;
constexpr uint32_t updTraced = 0x10;
constexpr uint32_t updProjection = 0x100;
constexpr uint32_t updOrigin = 0x200;
constexpr uint32_t updAxes = 0x1c00;
constexpr uint32_t updRelink = 0x100000;
constexpr uint32_t updChannels = 0x80000;
constexpr double updEpsilon = 1e-8;

inline int64_t updWord(const void* p) {
    return int64_t(reinterpret_cast<intptr_t>(p));
}

template <class F> void updEachNode(KxList* l, F f) {
    if (!l) return;
    for (KxNode* n = l->head; n && n->succ;) {
        KxNode* next = n->succ;
        f(n);
        n = next;
    }
}

// Every node of the shared list, then of the own list.
template <class F> void updEachLibrary(FrengData* d, F f) {
    for (KxList* l : {d->sharedLibraries, &d->ownLibraries})
        updEachNode(l, [&](KxNode* n) { f(reinterpret_cast<FrengLibrary*>(n)); });
}

template <class F> void updEachMapping(FrengData* d, F f) {
    updEachLibrary(d, [&](FrengLibrary* lib) { updEachNode(&lib->mappings, f); });
}

FrengLibrary* updFindLibrary(FrengData* d, uint32_t clid) {
    FrengLibrary* found = nullptr;
    updEachLibrary(d, [&](FrengLibrary* lib) {
        if (!found && lib->clid == clid) found = lib;
    });
    return found;
}

// Sends the channel link; false when the update must stop.
bool updLink(FrengData* d, void* obj) {
    const char* error = nullptr;
    if (KxSendMsgA3(obj, KxFRBOM_CHANNELLINK, d->linkCounter, updWord(&error), d->raySample)) return true;
    if (!(d->renderFlags & 0x80)) return true;
    KxErrPos("kxfreng", 2100);
    Kx_Error("%s", error ? error : frengText(FrengLinkError));
    return false;
}

bool updSendSystems(FrengData* d, uint32_t method, int64_t p1, KxMsgArgs args) {
    for (KxNode* n = d->systems.head; n && n->succ; n = n->succ)
        if (!KxSendMsgA3(n, method, p1, 0, args)) return false;
    return true;
}

bool updDynamicChannels(FrengData* d, bool* changed) {
    FrengLibrary* lib = updFindLibrary(d, KxCLID_FRDYNAMICCHANNEL);
    *changed = lib && lib->changed;
    if (!*changed || d->sharing) return true;
    KxSendMsgA3(d->raySample, KxRAYSMPM_REMOVEDYNAMICCHANNELS, 0, 0, nullptr);
    bool ok = true;
    updEachNode(&lib->objects, [&](KxNode* n) {
        const char* name = nullptr;
        int32_t chClass = 0;
        KxGetAttrs(n, KxRA_Name, &name, KxFRDYNCHA_ChannelClass, &chClass, KxTAG_END);
        if (ok && !KxSendMsgA3(d->raySample, KxRAYSMPM_ADDCHANNEL, chClass, 0, const_cast<char*>(name))) ok = false;
    });
    if (!ok) return false;
    for (KxNode* n = d->systems.head; n && n->succ; n = n->succ)
        KxSetAttrs(n, KxREA_ChannelMapper, d->raySample, KxTAG_END);
    lib->changed = 0;
    return true;
}

void updWorldCamera(FrengData* d) {
    KxMxTransformL(&d->worldCamera.xaxis, &d->sharedTransform, &d->camSpace.xaxis);
    KxMxTransformL(&d->worldCamera.yaxis, &d->sharedTransform, &d->camSpace.yaxis);
    KxMxTransformL(&d->worldCamera.zaxis, &d->sharedTransform, &d->camSpace.zaxis);
    KxMxTransform(&d->worldCamera.origin, &d->sharedTransform, &d->camSpace.origin);
}

bool updTransformScene(FrengData* d, const KxMATRIX* m, bool transformPhotons) {
    if (!d->sharing) {
        KxSendMsgA3(d->world, KxRM_TRANSFORM, 0, 0, const_cast<KxMATRIX*>(m));
        updEachNode(&d->pointArrays, [&](KxNode* n) {
            struct PointArray {
                KxNode node;
                KxVECTOR* points;
                int32_t count;
            };
            auto* pa = reinterpret_cast<PointArray*>(n);
            for (int32_t i = 0; i < pa->count; i++)
                KxMxFTransform(&pa->points[i], m);
        });
        updEachMapping(d, [&](KxNode* n) { KxSendMsgA3(n, KxRM_TRANSFORM, 0, 0, const_cast<KxMATRIX*>(m)); });
        updEachNode(d->lights, [&](KxNode* n) { KxSendMsgA3(n, KxRM_TRANSFORM, 0, 0, const_cast<KxMATRIX*>(m)); });
        KxTagItem info[] = {{KxFRHA_ImgX, 0, updWord(&d->imgBox[0])},
                            {KxFRHA_ImgY, 0, updWord(&d->imgBox[1])},
                            {KxFRHA_ImgW, 0, updWord(&d->imgBox[2])},
                            {KxFRHA_ImgH, 0, updWord(&d->imgBox[3])},
                            {KxFRHA_Hor, 0, updWord(&d->worldCamera.xaxis)},
                            {KxFRHA_Ver, 0, updWord(&d->worldCamera.yaxis)},
                            {KxFRHA_Dir, 0, updWord(&d->worldCamera.zaxis)},
                            {KxFRHA_Projection, 0, d->projection},
                            {KxTAG_END, 0, 0}};
        KxSendMsgA3(d->world, KxFRHM_CAMERAINFO, 0, 0, info);
    }
    if (!updSendSystems(d, KxREM_WORLDTRANSFORMED, updWord(m), d->world)) return false;
    if (transformPhotons && d->rayTracer)
        KxSendMsgA3(d->rayTracer, KxRTM_TRANSFORMPHOTONS, 0, 0, const_cast<KxMATRIX*>(m));
    return true;
}

bool updLibraries(FrengData* d, bool dynChanged, uint32_t flags, const KxMATRIX* delta) {
    bool ok = true;
    updEachLibrary(d, [&](FrengLibrary* lib) {
        if (!ok) return;
        bool changed = lib->changed != 0;
        if (changed || dynChanged || (flags & updRelink)) {
            updEachNode(&lib->objects, [&](KxNode* n) {
                if (ok && !updLink(d, n)) ok = false;
            });
            if (!ok) return;
            KxSendClassMsgA3(lib->clid, KxFRLOCM_INITLIBRARY, updWord(&d->time), updWord(d->raySample), &lib->objects);
        }
        updEachNode(&lib->objects,
                    [&](KxNode* n) { KxSendMsgA3(n, KxFRLOM_LINK, updWord(&d->ownLibraries), 0, d->sharedLibraries); });
        const KxMATRIX* q = nullptr;
        if (changed && d->sharedTransformState != 0)
            q = &d->sharedTransform;
        else if (!changed && d->sharedTransformState == 2)
            q = delta;
        if (q) updEachNode(&lib->objects, [&](KxNode* n) { KxSendMsgA3(n, KxRM_TRANSFORM, 0, 0, const_cast<KxMATRIX*>(q)); });
        if ((flags & updNewScene) || changed || q) {
            if (lib->pool) KxSendMsgA3(lib->pool, KxREMM_FREE, 0, 0, nullptr);
            updEachNode(&lib->mappings, [&](KxNode* n) {
                KxSendMsgA3(n, KxFRMM_LINKTOSOURCE, 0, 0, &lib->objects);
                KxSendMsgA3(n, KxFRMM_OPTIMIZEMAPPING, 0, 0, &lib->alloc);
            });
        }
        lib->changed = 0;
    });
    return ok;
}

void updSettings(FrengData* d) {
    uint32_t rf = d->renderFlags;
    KxTagItem tags[] = {{KxREA_Recursions, 0, d->recursions},
                        {KxREA_RecursionTreshold, 0, updWord(&d->recursionThreshold)},
                        {KxREA_PhotonCaustics, 0, updWord(&d->photonCaustics)},
                        {KxREA_Shadows, 0, (rf & 0x2) ? 1 : 0},
                        {KxREA_LightSources, 0, (rf & 0x1) ? 1 : 0},
                        {KxREA_VolumeLighting, 0, (rf & 0x4) ? 1 : 0},
                        {KxREA_VolumeSampling, 0, (rf & 0x8) ? 1 : 0},
                        {KxREA_VolumeShadows, 0, (rf & 0x10) ? 1 : 0},
                        {KxREA_StochasticAA, 0, d->stochasticAA == 1 ? 1 : 0},
                        {KxREA_AmbientLight, 0, updWord(d->ambient)},
                        {KxREA_Brightness, 0, updWord(&d->brightness)},
                        {KxREA_Time, 0, updWord(&d->time)},
                        {KxREA_PeriodicTime, 0, updWord(&d->periodicTime)},
                        {KxREA_SampleGridX, 0, d->sampleIndex},
                        {KxREA_SampleGridY, 0, d->sampleCount},
                        {KxREA_AATrigger, 0, updWord(&d->aaTrigger)},
                        {KxREA_AALimit, 0, updWord(&d->underSamplingThreshold)},
                        {KxREA_XStep, 0, d->xStep},
                        {KxREA_YStep, 0, d->yStep},
                        {KxREA_AADepth, 0, d->aaDepth},
                        {KxREA_InterpolateUnderSamples, 0, d->interpolateUnderSamples},
                        {KxREA_FocusingDistance, 0, updWord(&d->focusingDistance)},
                        {KxREA_FStop, 0, updWord(&d->fStop)},
                        {KxREA_DepthOfField, 0, (rf & 0x40) ? 1 : 0},
                        {KxREA_Projection, 0, d->projection},
                        {KxTAG_END, 0, 0}};
    for (KxNode* n = d->systems.head; n && n->succ; n = n->succ)
        KxSetAttrsA(n, tags);
}

void updExtendedBox(FrengData* d, bool checkResolution) {
    if (!checkResolution) {
        for (int32_t i = 0; i < 4; i++)
            d->extBox[i] = d->box[i];
        return;
    }
    int32_t xExt = 0, yExt = 0;
    double xRel = 0, yRel = 0;
    if (d->renderFlags & 0x20) {
        for (KxNode* n = d->systems.head; n && n->succ; n = n->succ) {
            int32_t xe = 0, ye = 0;
            double xr = 0, yr = 0;
            KxGetAttrs(n, KxREA_XExtend, &xe, KxREA_YExtend, &ye, KxREA_XExtendRel, &xr, KxREA_YExtendRel, &yr,
                       KxTAG_END);
            xExt = std::max(xExt, xe);
            yExt = std::max(yExt, ye);
            xRel = std::max(xRel, xr);
            yRel = std::max(yRel, yr);
        }
    }
    double xres = d->xResol, yres = d->yResol;
    double bx = d->box[0], by = d->box[1], bw = d->box[2], bh = d->box[3];
    double iw = d->imgBox[2], ih = d->imgBox[3];
    double mx = xExt, my = yExt;
    if (bw != 0) mx = std::max(mx, std::floor(xres * xRel * iw / bw + 0.5));
    if (bh != 0) my = std::max(my, std::floor(yres * yRel * ih / bh + 0.5));
    if (bw != 0) my = std::max(my, std::floor(xres * yRel * iw / bw + 0.5));
    int32_t exr = int32_t(xres + 2 * mx), eyr = int32_t(yres + 2 * my);
    double ext[4] = {bx - mx * bw / xres, by - my * bh / yres, bw + 2 * mx * bw / xres, bh + 2 * my * bh / yres};
    bool differs = exr != d->extXResol || eyr != d->extYResol;
    for (int32_t i = 0; i < 4; i++)
        if (std::fabs(ext[i] - d->extBox[i]) > updEpsilon) differs = true;
    if (!differs) return;
    d->extXResol = exr;
    d->extYResol = eyr;
    for (int32_t i = 0; i < 4; i++)
        d->extBox[i] = ext[i];
    d->changeFlags |= updBox;
}

void updViews(FrengData* d) {
    const KxVECTOR zero{0, 0, 0}, ux{1, 0, 0}, uy{0, 1, 0}, uz{0, 0, 1};
    if (d->projection == 0)
        KxMxSpace(&d->cameraMatrix, &zero, &d->camSpace.xaxis, &d->camSpace.yaxis, &d->camSpace.zaxis);
    else
        KxMxSpace(&d->cameraMatrix, &zero, &ux, &uy, &uz);
    double h = d->extBox[2] / 2, cx = d->extBox[0], cy = d->extBox[1];
    if (d->projection == 0)
        KxMxPerspective(&d->viewMatrix, cx - h, cx + h, cy - h, cy + h, 1.0);
    else
        KxMxOrthogonal(&d->viewMatrix, cx - h, cx + h, cy - h, cy + h);
    KxMATRIX scale, inv;
    KxMxScale(&scale, -1, -1, 1);
    KxMxFConcat(&d->viewMatrix, &scale);
    KxMxInvSpace(&inv, &d->worldCamera.origin, &d->worldCamera.xaxis, &d->worldCamera.yaxis, &d->worldCamera.zaxis);
    KxMxFConcat(&d->viewMatrix, &inv);
    KxTagItem tags[] = {{KxREA_BoxX, 0, updWord(&d->extBox[0])},
                        {KxREA_BoxY, 0, updWord(&d->extBox[1])},
                        {KxREA_BoxWidth, 0, updWord(&d->extBox[2])},
                        {KxREA_BoxHeight, 0, updWord(&d->extBox[3])},
                        {KxREA_ImgX, 0, updWord(&d->imgBox[0])},
                        {KxREA_ImgY, 0, updWord(&d->imgBox[1])},
                        {KxREA_ImgWidth, 0, updWord(&d->imgBox[2])},
                        {KxREA_ImgHeight, 0, updWord(&d->imgBox[3])},
                        {KxREA_SpotWidth, 0, updWord(&d->spotWidth)},
                        {KxREA_SpotHeight, 0, updWord(&d->spotHeight)},
                        {KxREA_Hor, 0, updWord(&d->worldCamera.xaxis)},
                        {KxREA_Ver, 0, updWord(&d->worldCamera.yaxis)},
                        {KxREA_Dir, 0, updWord(&d->worldCamera.zaxis)},
                        {KxREA_ModelView, 0, updWord(&d->viewMatrix)},
                        {KxREA_CameraSpace, 0, updWord(&d->cameraMatrix)},
                        {KxTAG_END, 0, 0}};
    for (KxNode* n = d->systems.head; n && n->succ; n = n->succ)
        KxSetAttrsA(n, tags);
}

void updResolutions(FrengData* d) {
    double hs = 1, vs = 1;
    for (KxNode* n = d->systems.head; n && n->succ; n = n->succ) {
        double h = 1, v = 1;
        KxGetAttrs(n, KxREA_HorizontalScaling, &h, KxREA_VerticalScaling, &v, KxTAG_END);
        hs *= h;
        vs *= v;
    }
    double x = hs != 0 ? d->extXResol / hs : d->extXResol, y = vs != 0 ? d->extYResol / vs : d->extYResol;
    for (KxNode* n = d->systems.head; n && n->succ; n = n->succ) {
        KxSetAttrs(n, KxREA_XResol, int32_t(std::ceil(x)), KxREA_YResol, int32_t(std::ceil(y)), KxTAG_END);
        double h = 1, v = 1;
        KxGetAttrs(n, KxREA_HorizontalScaling, &h, KxREA_VerticalScaling, &v, KxTAG_END);
        x *= h;
        y *= v;
    }
}

bool updOutputChannels(FrengData* d) {
    KxList list;
    KxNewList(&list);
    if (!KxSendClassMsgA3(KxCLID_OUTPUT, KxOUTPCM_MAKERAYNODELIST, updWord(&d->outputs), 0, &list)) return false;
    bool ok = updSendSystems(d, KxREM_TOTALOUTPUT, updWord(d->raySample), &list);
    KxSendClassMsgA3(KxCLID_OUTPUT, KxOUTPCM_FREERAYNODELIST, 0, 0, &list);
    return ok;
}
} // namespace

void frengComputeSharedTransform(FrengData* d) {
    d->sharedTransformState = 2;
    const KxCOORDSYS& c = d->camSpace;
    if (d->projection != 1) {
        KxMxTranslate(&d->sharedTransform, -c.origin.x, -c.origin.y, -c.origin.z);
        KxMxTranslate(&d->inverseShared, c.origin.x, c.origin.y, c.origin.z);
    } else {
        KxMxInvSpace(&d->sharedTransform, &c.origin, &c.xaxis, &c.yaxis, &c.zaxis);
        KxMxSpace(&d->inverseShared, &c.origin, &c.xaxis, &c.yaxis, &c.zaxis);
    }
}

int64_t frengUpdate(void* engine, FrengData* d, bool checkResolution, bool transformPhotons) {
    if (!d->world) return 0;
    if (d->xResol == 0 || d->yResol == 0) checkResolution = false;
    const uint32_t f = d->changeFlags;
    bool dyn = false;
    if (!updDynamicChannels(d, &dyn)) return 0;
    if (f & (updNewScene | 0x4)) d->linkCounter++;
    if (((f & updAxes) && d->projection == 1) || (f & (updProjection | updOrigin))) frengComputeSharedTransform(d);
    KxMATRIX delta;
    KxMxConcat(&delta, &d->sharedTransform, &d->appliedInverse);
    if (f & 0x21f60) updWorldCamera(d);
    if ((dyn || (f & updNewScene)) && !d->sharing) {
        if (!updLink(d, d->world)) return 0;
        bool ok = true;
        updEachNode(d->lights, [&](KxNode* n) {
            if (ok && !updLink(d, n)) ok = false;
        });
        updEachMapping(d, [&](KxNode* n) {
            if (ok && !updLink(d, n)) ok = false;
        });
        if (!ok) return 0;
    }
    const KxMATRIX* m = nullptr;
    if (f & updNewScene)
        m = d->sharedTransformState != 0 ? &d->sharedTransform : nullptr;
    else if (d->sharedTransformState == 2)
        m = &delta;
    if (m && !updTransformScene(d, m, transformPhotons)) return 0;
    if ((f & 0x21f61) && !d->sharing) {
        KxTagItem tags[] = {{KxFRMA_ImgX, 0, updWord(&d->imgBox[0])},
                            {KxFRMA_ImgY, 0, updWord(&d->imgBox[1])},
                            {KxFRMA_ImgW, 0, updWord(&d->imgBox[2])},
                            {KxFRMA_ImgH, 0, updWord(&d->imgBox[3])},
                            {KxFRMA_Hor, 0, updWord(&d->worldCamera.xaxis)},
                            {KxFRMA_Ver, 0, updWord(&d->worldCamera.yaxis)},
                            {KxFRMA_Dir, 0, updWord(&d->worldCamera.zaxis)},
                            {KxFRMA_Projection, 0, d->projection},
                            {KxTAG_END, 0, 0}};
        updEachMapping(d, [&](KxNode* n) { KxSetAttrsA(n, tags); });
    }
    if (f & updNewScene) {
        if (!updSendSystems(d, KxREM_SETLIGHTS, 0, d->lights)) return 0;
    } else if (m) {
        if (!updSendSystems(d, KxREM_UPDATELIGHTS, 0, d->lights)) return 0;
    }
    if (!d->sharing && !updLibraries(d, dyn, f, &delta)) return 0;
    if (d->sharedTransformState == 2) {
        d->appliedInverse = d->inverseShared;
        d->sharedTransformState = 1;
    }
    if ((d->changeFlags & updTraced) && d->rayTracer)
        KxSetAttrs(d->rayTracer, KxRTA_TracedChannels, d->tracedChannels, KxTAG_END);
    if ((d->changeFlags & updChannels) && d->rayTracer)
        KxSetAttrs(d->rayTracer, KxRTA_ChannelSettings, &d->channelSettings, KxTAG_END);
    if (d->changeFlags & 0x61f6a) updSettings(d);
    if (d->changeFlags & updNewScene) {
        while (void* n = KxRemHead(&d->outputChannelNames))
            KxFreeMem(n);
        updEachMapping(d, [&](KxNode* n) {
            KxSendMsgA3(n, KxFRMM_ENUMOUTPUTCHANNELS, updWord(engine), -1, KxArgWord(KxFRM_REGISTEROUTPUTCHANNEL));
        });
    }
    if (!d->sharing)
        updEachLibrary(d, [&](FrengLibrary* lib) {
            updEachNode(&lib->objects, [&](KxNode* n) { KxSendMsgA3(n, KxFRLOM_CHANNELUSAGE, 0, 0, &d->outputChannelNames); });
        });
    if (d->changeFlags & updNewScene) {
        bool ok = true;
        updEachLibrary(d, [&](FrengLibrary* lib) {
            if (ok && !updSendSystems(d, KxREM_LIBRARYCHANGED, lib->clid, &lib->objects)) ok = false;
        });
        if (!ok) return 0;
    }
    if (!updSendSystems(d, KxREM_OBJECTSREADY, 0, nullptr)) return 0;
    if (d->changeFlags) updExtendedBox(d, checkResolution);
    if (d->changeFlags & 0x61f6e) updViews(d);
    if ((d->changeFlags & ~uint32_t(0x2 | 0x8 | 0x10000)) && !d->sharing) {
        KxSendMsgA3(d->world, KxFROM_ALLREADY, updWord(&d->alloc), updWord(engine), d->world);
        updEachNode(d->lights,
                    [&](KxNode* n) { KxSendMsgA3(n, KxFRLSM_ALLREADY, updWord(&d->alloc), updWord(engine), d->world); });
        updEachMapping(d,
                       [&](KxNode* n) { KxSendMsgA3(n, KxFROM_ALLREADY, updWord(&d->alloc), updWord(engine), d->world); });
    }
    if (!updSendSystems(d, KxREM_CAMERAREADY, 0, nullptr)) return 0;
    if ((d->changeFlags & 0x40006) && checkResolution) updResolutions(d);
    if ((d->changeFlags & 0x50004) && checkResolution && !updOutputChannels(d)) return 0;
    KxSendClassMsgA3(KxCLID_RIMAGE, KxRIMGCM_CLEANUPCACHE, 0, 0, nullptr);
    d->changeFlags = 0;
    return 1;
}
} // namespace kxfrengint
