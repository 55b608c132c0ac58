// kxiemat: image effect material; runs a render material per pixel in the phase "Image processing",
// reading and writing the pixel's channels through a pixel port.
#include <cstring>
#include <type_traits>

#include "kx/kxdtypeids.h"
#include "kx/kxfrio.h"
#include "kxshadeint.h"

namespace {
struct IematData {
    char* material;   // name of the render material
    char* coordinate; // name of a three-component channel that receives the pixel position, or null
    void* linked;     // the render material found at link time
    void* port;       // raw image settings reading and writing pixels, owned
    void* sample;
    int32_t* cancel;
};
static_assert(std::is_trivially_copyable_v<IematData>, "instance data is copied byte-wise");

KxClass* iematClass = nullptr;
int32_t iematPhase = -1;
int32_t iematZero = 0;
KxStringEntry iematTexts[] = {{"UnknownChannel", const_cast<char*>("VSL effect encountered unknown channel"), 0}};
KxStringEntry* iematLocale = iematTexts;

inline IematData* iematDataOf(void* obj) {
    auto at = reinterpret_cast<uintptr_t>(KxInstData(iematClass, obj));
    return reinterpret_cast<IematData*>((at + 7) & ~uintptr_t(7));
}

bool iematTakeName(char** field, int64_t value) {
    auto* name = static_cast<const char*>(kxPtr(value));
    char* copy = name ? KxStrDup(name) : nullptr;
    if (name && !copy) return true;
    KxStrFree(*field);
    *field = copy;
    return true;
}

bool iematApply(IematData* d, const KxTagItem* item) {
    switch (item->tag) {
    case KxIEMATA_MaterialName: return iematTakeName(&d->material, item->value);
    case KxIEMATA_CoordinateChannel: return iematTakeName(&d->coordinate, item->value);
    case KxFRLOA_CancelIndicator: d->cancel = static_cast<int32_t*>(kxPtr(item->value)); return true;
    default: return false;
    }
}

int64_t iematCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = kxPtr(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    IematData* d = iematDataOf(created);
    d->port = KxObjectCreate(KxCLID_RAWIMAGESETTINGS, KxOUTPA_Direction, 1, KxTAG_END);
    if (!d->port) {
        KxObjectDelete(created);
        return 0;
    }
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        iematApply(d, item);
    return kxWord(created);
}

int64_t iematDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    IematData* d = iematDataOf(obj);
    KxStrFree(d->material);
    KxStrFree(d->coordinate);
    d->material = d->coordinate = nullptr;
    KxObjectDelete(d->port);
    d->port = nullptr;
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t iematSet(KxClass* cl, void* obj, KxMsgArgs args) {
    IematData* d = iematDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (iematApply(d, item)) continue;
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = kxWord(item);
    }
    return result;
}

int64_t iematGet(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxPOSTPRA_MultiThreading) {
            if (item->value) *reinterpret_cast<int32_t*>(item->value) = 1; // bands in place
            continue;
        }
        if (KxInheritTag(cl, obj, KxRM_GET, item)) result = kxWord(item);
    }
    return result;
}

int64_t iematCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = kxPtr(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    IematData* d = iematDataOf(obj);
    IematData* c = iematDataOf(copy);
    c->port = kxPtr(KxSendMsgA3(d->port, KxRM_COPY, 0, 0, nullptr));
    c->material = d->material ? KxStrDup(d->material) : nullptr;
    c->coordinate = d->coordinate ? KxStrDup(d->coordinate) : nullptr;
    if (!c->port || (d->material && !c->material) || (d->coordinate && !c->coordinate)) {
        KxObjectDelete(copy);
        return 0;
    }
    return kxWord(copy);
}

// The material named, from the render library's group of render materials.
int64_t iematLink(void* obj, KxMsgArgs args) {
    IematData* d = iematDataOf(obj);
    d->linked = nullptr;
    auto* library = static_cast<KxList*>(args);
    for (KxNode* n = library && d->material ? kxFirst(library) : nullptr; n; n = kxNext(n)) {
        auto* group = reinterpret_cast<KxFrLibGroup*>(n);
        if (group->clid != KxCLID_FRMATBASE) continue;
        d->linked = KxFindName(&group->objects, d->material);
        break;
    }
    return kxWord(obj);
}

uint32_t iematPhaseSet() {
    return iematPhase >= 0 && iematPhase < 32 ? uint32_t(1) << iematPhase : 0;
}

int64_t iematEnumNeeded(void* obj, int64_t p1, KxMsgArgs args) {
    IematData* d = iematDataOf(obj);
    if (!d->linked) return 1;
    if (!KxSendMsgA3(d->linked, KxFRMSRCM_ENUMOUTPUTCHANNELS, p1, iematPhaseSet(), args)) return 0;
    return KxSendMsgA3(d->linked, KxFRMSRCM_ENUMINPUTCHANNELS, p1, iematPhaseSet(), args) ? 1 : 0;
}

int64_t iematBindChannel(void* obj, KxMsgArgs args) {
    IematData* d = iematDataOf(obj);
    auto* name = static_cast<char*>(args);
    uint32_t clid = d->sample && name ? uint32_t(KxSendMsgA3(d->sample, KxRAYSMPM_NAMETOCLID, 0, 0, name)) : 0;
    if (clid) return KxSendMsgA3(d->port, KxOUTPM_BINDRAYCHANNEL, clid, 0, name);
    KxErrPos("kxiemat", 368);
    Kx_Error("%s", iematLocale[0].text);
    return kxWord(obj);
}

void* iematImage(int64_t drawPort) {
    void* image = nullptr;
    if (drawPort) KxGetAttrs(kxPtr(drawPort), KxDRAWPA_Image, &image, KxTAG_END);
    return image;
}

int64_t iematBeginProcess(void* obj, int64_t drawPort) {
    IematData* d = iematDataOf(obj);
    if (!d->linked || !d->sample) return 1;
    void* image = iematImage(drawPort);
    if (!image) return 0;
    if (!d->cancel) d->cancel = &iematZero;
    int32_t w = 0, h = 0;
    KxGetAttrs(image, KxDTYPEA_Width, &w, KxDTYPEA_Height, &h, KxTAG_END);
    KxSetAttrs(d->port, KxOUTPA_Width, w, KxOUTPA_Height, h, KxOUTPA_OutputObject, image, KxTAG_END);
    for (uint32_t m : {KxFRMSRCM_ENUMOUTPUTCHANNELS, KxFRMSRCM_ENUMINPUTCHANNELS})
        if (!KxSendMsgA3(d->linked, m, kxWord(obj), iematPhaseSet(), KxArgWord(KxIEMATM_BINDCHANNEL))) return 0;
    return KxSendMsgA3(d->port, KxOUTPM_BEGIN, 0, 0, d->sample) ? 1 : 0;
}

int64_t iematEndProcess(void* obj) {
    IematData* d = iematDataOf(obj);
    KxSetAttrs(d->port, KxOUTPA_OutputObject, nullptr, KxTAG_END);
    KxSendMsgA3(d->port, KxOUTPM_END, 0, 0, nullptr);
    KxSendMsgA3(d->port, KxOUTPM_CLEARBINDINGS, 0, 0, nullptr);
    return 1;
}

int64_t iematProcess(void* obj, int64_t drawPort, KxMsgArgs args) {
    IematData* d = iematDataOf(obj);
    if (!d->linked || !d->sample) return 1;
    void* image = iematImage(drawPort);
    if (!image) return 0;
    int32_t W = 0, H = 0;
    KxGetAttrs(image, KxDTYPEA_Width, &W, KxDTYPEA_Height, &H, KxTAG_END);
    auto* tags = static_cast<KxTagItem*>(args);
    auto tag = [tags](uint32_t t, int64_t def) { return tags ? KxTagVal(tags, t, def) : def; };
    void* progress = kxPtr(tag(KxPOSTPRA_ProgressIndicator, 0));
    auto y0 = int32_t(tag(KxPOSTPRA_Y0, 0)), y1 = int32_t(tag(KxPOSTPRA_Y1, H));
    if (y0 < 0) y0 = 0;
    if (y1 > H) y1 = H;
    if (progress) {
        KxSendMsgA3(progress, KxPROGM_BEGIN, 0, 0, KxArgWord(y1 - y0));
        KxSetAttrs(progress, KxPROGMA_Text, "VSL Effect", KxTAG_END);
    }
    // Coordinates: only into a channel of three components that the ray sample knows.
    int32_t coordIndex = 0;
    void* tracer = obj;
    double x0 = 0, dx = 0, cy0 = 0, dy = 0;
    if (d->coordinate) {
        coordIndex = int32_t(KxSendMsgA3(d->sample, KxRAYSMPM_NAMETOINDEX, 0, 0, d->coordinate));
        auto clid = uint32_t(KxSendMsgA3(d->sample, KxRAYSMPM_NAMETOCLID, 0, 0, d->coordinate));
        int32_t subCount = 0;
        if (clid) KxGetClassAttrs(clid, KxCHCA_SubCount, &subCount, KxTAG_END);
        if (!clid || subCount != 3) coordIndex = 0;
    }
    if (coordIndex) {
        auto value = [&](uint32_t t, double def) {
            auto* p = reinterpret_cast<const double*>(tag(t, 0));
            return p ? *p : def;
        };
        double px = value(KxPOSTPRA_PlaneX, 0), py = value(KxPOSTPRA_PlaneY, 0), pw = value(KxPOSTPRA_PlaneWidth, 1),
               ph = value(KxPOSTPRA_PlaneHeight, 1), fx = value(KxPOSTPRA_FramePlaneX, 0),
               fy = value(KxPOSTPRA_FramePlaneY, 0), fw = value(KxPOSTPRA_FramePlaneWidth, 1),
               fh = value(KxPOSTPRA_FramePlaneHeight, 1);
        if (fw == 0) fw = 1;
        if (fh == 0) fh = 1;
        x0 = (px - fx) / fw + 1e-8;
        dx = W > 0 ? pw / (W * fw) : 0;
        cy0 = (py - fy) / fh + 1e-8;
        dy = H > 0 ? ph / (H * fh) : 0;
        if (void* t = kxPtr(tag(KxPOSTPRA_Tracer, 0))) tracer = t;
    }
    void* sample = kxPtr(KxSendMsgA3(d->sample, KxRM_COPY, 0, 0, nullptr));
    if (!sample || !KxSendMsgA3(sample, KxRAYSMPM_BEGIN, 0, 0, nullptr)) {
        KxObjectDelete(sample);
        if (progress) KxSendMsgA3(progress, KxPROGM_END, 0, 0, nullptr);
        return 0;
    }
    double* coords = coordIndex ? *reinterpret_cast<double**>(static_cast<char*>(sample) + coordIndex) : nullptr;
    int32_t* cancel = d->cancel ? d->cancel : &iematZero;
    int64_t result = 1;
    for (int32_t y = y0; result && y < y1; y++) {
        for (int32_t x = 0; x < W; x++) {
            KxSendMsgA3(d->port, KxOUTPM_READPIXEL, x, y, sample);
            if (coords) {
                coords[0] = x * dx + x0;
                coords[1] = y * dy + cy0;
            }
            void* record[4] = {sample, sample, nullptr, tracer};
            KxSendMsgA3(d->linked, KxFRMSRCM_EVALUATE, iematPhase, 0, record);
            KxSendMsgA3(d->port, KxOUTPM_WRITEPIXEL, x, y, sample);
        }
        if (progress && y % 4 == 0 && KxSendMsgA3(progress, KxPROGM_STEP, 0, 0, KxArgWord(y - y0))) result = 0;
        if (*cancel) result = 0;
    }
    KxObjectDelete(sample);
    if (progress) KxSendMsgA3(progress, KxPROGM_END, 0, 0, nullptr);
    return result;
}

int64_t iematWriteTag(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxTagItem* item) {
    if (item && (item->tag == KxIEMATA_MaterialName || item->tag == KxIEMATA_CoordinateChannel))
        return kxFrbobTyped(KxFRBOCM_WRITESTRINGTAG, p1, 0, item);
    return KxInheritA3(cl, obj, KxFRBOCM_WRITETAG, p1, p2, item);
}

int64_t iematReadTag(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxTagItem* item) {
    if (item && (item->tag == KxIEMATA_MaterialName || item->tag == KxIEMATA_CoordinateChannel))
        return kxFrbobTyped(KxFRBOCM_READSTRINGTAG, p1, p2, item);
    return KxInheritA3(cl, obj, KxFRBOCM_READTAG, p1, p2, item);
}

int64_t iematDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return iematCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return iematDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return iematSet(cl, obj, args);
    case KxRM_GET: return iematGet(cl, obj, args);
    case KxRM_COPY: return iematCopy(cl, obj, p1, p2, args);
    case KxRCM_CLASSFREE:
        if (obj == iematClass) {
            KxAppCloseLocale(nullptr, iematTexts, 1);
            if (!iematTexts[0].text) iematTexts[0].text = const_cast<char*>("VSL effect encountered unknown channel");
            iematLocale = iematTexts;
            iematClass = nullptr;
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxPOSTPRM_PROCESS: return iematProcess(obj, p1, args);
    case KxPOSTPRM_ENUMNEEDEDCHANNELS: return iematEnumNeeded(obj, p1, args);
    case KxPOSTPRM_BEGINPROCESS: return iematBeginProcess(obj, p1);
    case KxPOSTPRM_ENDPROCESS: return iematEndProcess(obj);
    case KxFRLOM_LINK: return iematLink(obj, args);
    case KxIEMATM_BINDCHANNEL: return iematBindChannel(obj, args);
    case KxFRBOM_CHANNELLINK: {
        int64_t r = KxInheritA3(cl, obj, method, p1, p2, args);
        iematDataOf(obj)->sample = args;
        return r;
    }
    case KxFRBOCM_WRITETAG: return iematWriteTag(cl, obj, p1, p2, static_cast<KxTagItem*>(args));
    case KxFRBOCM_READTAG: return iematReadTag(cl, obj, p1, p2, static_cast<KxTagItem*>(args));
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterImageEffectMaterialClass(KxApp* app) {
    if (iematClass && KxClassFind(KxCLID_IMAGEEFFECTMATERIAL) == iematClass) return 1;
    if (!KxRegisterPhaseImageProcessingClass(app) || !KxRegisterImageEffectClass(app) ||
        !KxRegisterRawImageSettingsClass(app) || !KxRegisterRaySampleClass(app))
        return 0;
    auto phase = int32_t(KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_INSTALLPHASE, 0, 0,
                                          KxArgWord(KxCLID_PHASEIMAGEPROCESSING)));
    if (phase < 0) return 0;
    KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_REGISTERALLINPUTCHANNELS, 0, 0,
                     KxArgWord(KxCLID_PHASEIMAGEPROCESSING));
    KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_REGISTERALLOUTPUTCHANNELS, 0, 0,
                     KxArgWord(KxCLID_PHASEIMAGEPROCESSING));
    KxClass* cl = KxClassCreate(int32_t(KxCLID_IMAGEEFFECT), KxCLID_IMAGEEFFECTMATERIAL, iematDispatcher,
                                int32_t(sizeof(IematData) + 4), KxRCA_Name, "kxiemat", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxshade", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    iematPhase = phase;
    KxStringEntry* texts = KxAppOpenLocale(app, "kxshade", "kxiemat", iematTexts, 1);
    iematLocale = texts ? texts : iematTexts;
    iematClass = cl;
    return 1;
}
