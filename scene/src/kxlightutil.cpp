// Helpers the light classes share: registration under the light source base, class messages, default
// names, channel names, handles, evaluation spaces and bounding boxes.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kx/kxapp.h"
#include "kx/kxfrioids.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kxlightint.h"

namespace {

inline int64_t lutilPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

void lutilResetTexts(const KxLightClassInfo& info) {
    for (int32_t i = 0; i < info.textCount; i++)
        if (!info.shape.texts[i].text)
            info.shape.texts[i].text = const_cast<char*>(info.shape.defaultTexts[i]);
}

bool lutilChannelName(uint32_t clid, char* out, size_t size) {
    const char* name = nullptr;
    KxGetClassAttrs(clid, KxRCA_Name, &name, KxTAG_END);
    if (!name) return false;
    snprintf(out, size, "%s", name);
    return true;
}

} // namespace

int32_t KxLightRegister(KxApp* app, const KxLightClassInfo& info, KxShapeClassState& st,
                        KxLightChannelNames* channels) {
    const KxShapeClassInfo& s = info.shape;
    if (st.cl && KxClassFind(s.clid) == st.cl) return 1;
    if (!KxRegisterLightSourceClass(app)) return 0;
    for (const KxShapeRegFn* f = s.prerequisites; f && *f; f++)
        if (!(*f)(app)) return 0;
    if (channels && !KxLightReadChannelNames(channels))
        KX_FAIL(s.unit, __LINE__, 0, "%s: the channel classes of the shadow maps have no names", s.unit);
    st.app = app;
    st.icon = nullptr;
    KxAppOpenLocale(app, "kxobj", s.unit, s.texts, info.textCount);
    KxClass* cl = KxClassCreate(int32_t(KxCLID_LIGHTSOURCE), s.clid, s.dispatcher, s.recordSize, KxRCA_Name,
                                s.unit, KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxobj", KxRCA_Generation, 1,
                                KxRCA_Name, s.publicName, KxRCA_DisplayName, KxLightText(info, 1),
                                KxRCA_Version, info.hasVersion ? s.version : 0, KxTAG_END);
    if (!cl) {
        KxAppCloseLocale(app, s.texts, info.textCount);
        lutilResetTexts(info);
        st.app = nullptr;
        KX_FAIL(s.unit, __LINE__, 0, "%s: cannot create class %d with superclass %d", s.unit, int32_t(s.clid),
                int32_t(KxCLID_LIGHTSOURCE));
    }
    st.cl = cl;
    return 1;
}

int64_t KxLightClassMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                            const KxLightClassInfo& info, KxShapeClassState& st, bool* handled) {
    *handled = false;
    if (obj != cl || cl->hdr.clid != info.shape.clid) return 0;
    switch (method) {
    case KxRCM_CLASSFREE:
        *handled = true;
        KxAppCloseLocale(st.app, info.shape.texts, info.textCount);
        lutilResetTexts(info);
        st.icon = nullptr;
        st.cl = nullptr;
        KxInheritA3(cl, obj, method, p1, p2, args);
        return 0;
    case KxRCM_FREECACHE:
        *handled = true;
        if (st.icon) KxSendMsgA3(st.icon, KxRM_UNREF, 0, 0, nullptr);
        st.icon = nullptr;
        return 1;
    default: return 0;
    }
}

void* KxLightCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args, const char* stem,
                    KxShapeClassState& st) {
    auto* tags = static_cast<KxTagItem*>(args);
    char name[300];
    snprintf(name, sizeof name, "%.255s%u", stem ? stem : "", st.counter);
    st.counter++;
    // A name among the caller's tags is the one the object keeps.
    if (KxTagVal(tags, KxRA_Name, 0))
        return reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    KxTagItem named[] = {{KxRA_Name, 0, lutilPtr(name)},
                         {tags ? KxTAG_MORE : KxTAG_END, 0, lutilPtr(tags)},
                         {KxTAG_END, 0, 0}};
    return reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, named));
}

const char* KxLightText(const KxLightClassInfo& info, int32_t i) {
    if (i < 0 || i >= info.textCount) return "";
    const char* t = info.shape.texts[i].text;
    return t ? t : info.shape.defaultTexts[i];
}

bool KxLightReadChannelNames(KxLightChannelNames* names) {
    return lutilChannelName(KxCLID_TRANSPARENCYCHANNEL, names->transparency, sizeof names->transparency) &&
           lutilChannelName(KxCLID_ZCHANNEL, names->z, sizeof names->z) &&
           lutilChannelName(KxCLID_IDCHANNEL, names->id, sizeof names->id);
}

const char* KxLightName(void* obj) {
    const char* n = obj ? static_cast<KxObjectHeader*>(obj)->name : nullptr;
    return n ? n : "";
}

void KxLightRefresh(void* obj) {
    KxShapeInvalidate(obj);
    KxShapeUpdateWire(obj);
}

int64_t KxLightEnumHandles(void* obj, KxMsgArgs args, const KxVECTOR* pts, int32_t n) {
    KxShapeHandleWalk w;
    if (!KxShapeHandleBegin(obj, args, false, &w)) return 1;
    for (int32_t i = 0; i < n; i++)
        if (!KxShapeHandleCall(w, obj, pts[i], i, 0)) return 0;
    return 1;
}

int64_t KxLightHandleMessage(void* obj, uint32_t method, int64_t p1, int64_t p2, uint8_t* weights, int32_t n,
                             bool* handled) {
    *handled = true;
    bool in = p1 >= 0 && p1 < n; // the caller keeps to the range; anything else changes nothing
    switch (method) {
    case KxPRIMM_SELECTHANDLE: {
        uint8_t w = uint8_t(p2 & 0xff);
        if (in) weights[p1] = w ? w : 255;
        return lutilPtr(obj);
    }
    case KxPRIMM_UNSELECTHANDLE:
        if (in) weights[p1] = 0;
        return lutilPtr(obj);
    case KxPRIMM_TOGGLEHANDLE:
        if (in) weights[p1] = weights[p1] ? 0 : 255;
        return lutilPtr(obj);
    case KxPRIMM_HANDLESELECTED: return in ? weights[p1] : 0;
    case KxPRIMM_UNSELECTALLHANDLES:
        memset(weights, 0, size_t(n));
        *handled = false; // passed on by the caller
        return 0;
    default: *handled = false; return 0;
    }
}

void KxLightToSpace(void* obj, int64_t space, KxVECTOR* p) {
    KxShapeToSpace(obj, space, p);
}

int64_t KxLightBoundingBox(void* obj, KxVECTOR extra, double* box) {
    if (!box) return 0;
    KxVECTOR pts[16];
    int32_t n = 0;
    const double us[] = {0, 0.25, 0.5, 0.75, 1}, vs[] = {0, 0.5, 1};
    for (double v : vs)
        for (double u : us) {
            double uv[3] = {u, v, 0};
            KxVECTOR p{0, 0, 0};
            if (KxSendMsgA3(obj, KxPRIMM_EVALUATE, 1, lutilPtr(uv), &p)) pts[n++] = p;
        }
    pts[n++] = extra;
    KxShapeBox(pts, n, box);
    return 1;
}

KxVECTOR KxLightUnit(KxVECTOR v) {
    VNorm(&v);
    return v;
}
