// kxprim UV map hand-over: a material applying the object's UV texture and displacement images through
// its material-space coordinates, and the mappings that attach it.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "kx/kxfilerids.h"
#include "kx/kxfrbaseids.h"
#include "kx/kxfrioids.h"
#include "kx/kxmath.h"
#include "kx/kxmatids.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxshadeids.h"
#include "kxprimint.h"

namespace {
constexpr uint32_t uvCenterOfGravity = 1342317848; // KxPRIMA_CenterOfGravity ('P' 140568)
constexpr uint32_t uvSphereFixed = 453507;
uint32_t uvCounter = 0;

typedef int32_t (*UvMaterialCallback)(int64_t context, void* object, const char* name);

// What an image translator gave for the texture name.
struct UvImage {
    char file[1024] = "";
    char format[256] = "";
    int32_t animation = 0, frame = 0, frames = 0, base = 0, tile = 0, flip = 0, reverse = 0, type = 0,
            digits = 0;
};

const char* uvChannelName(uint32_t clid) {
    const char* name = nullptr;
    KxGetClassAttrs(clid, KxRCA_Name, &name, KxTAG_END);
    return name ? name : "";
}

bool uvTranslate(const char* imageName, UvImage* img) {
    KxTagItem out[] = {{KxUIMGA_ImageFile, 0, reinterpret_cast<intptr_t>(img->file)},
                       {KxUIMGA_TextureAnimation, 0, reinterpret_cast<intptr_t>(&img->animation)},
                       {KxUIMGA_Frame, 0, reinterpret_cast<intptr_t>(&img->frame)},
                       {KxUIMGA_NumFrames, 0, reinterpret_cast<intptr_t>(&img->frames)},
                       {KxUIMGA_Format, 0, reinterpret_cast<intptr_t>(img->format)},
                       {KxUIMGA_BaseIndex, 0, reinterpret_cast<intptr_t>(&img->base)},
                       {KxUIMGA_TileAnimation, 0, reinterpret_cast<intptr_t>(&img->tile)},
                       {KxUIMGA_FlipAnimation, 0, reinterpret_cast<intptr_t>(&img->flip)},
                       {KxUIMGA_ReverseAnimation, 0, reinterpret_cast<intptr_t>(&img->reverse)},
                       {KxUIMGA_FormatType, 0, reinterpret_cast<intptr_t>(&img->type)},
                       {KxUIMGA_FormatDigits, 0, reinterpret_cast<intptr_t>(&img->digits)},
                       {KxTAG_END, 0, 0}};
    if (!KxSendClassMsgA3(KxCLID_PRIMITIVE, KxPRIMCM_TRANSLATEIMAGE, reinterpret_cast<intptr_t>(imageName), 0,
                          out))
        return false;
    img->file[sizeof img->file - 1] = '\0';
    img->format[sizeof img->format - 1] = '\0';
    return true;
}

// The node object created last; deleted on every way out.
struct UvNode {
    void* obj = nullptr;
    ~UvNode() { drop(); }
    void drop() {
        if (obj) KxObjectDelete(obj);
        obj = nullptr;
    }
};

bool uvSetOutput(void* node, uint32_t channel) {
    KxTagItem out[] = {{KxMATPRPA_OutputType, 0, 1},
                       {KxMATPRPA_OutputChannel, 0, channel},
                       {KxMATPRPA_OutputIdentifier, 0, 0},
                       {KxMATPRPA_OutputName, 0, reinterpret_cast<intptr_t>(uvChannelName(channel))},
                       {KxTAG_END, 0, 0}};
    return KxSendMsgA3(node, KxMATPRPM_SETOUTPUT, 0, 0, out) != 0;
}

bool uvOpenLevel(void* engine, const uint32_t* phase) {
    KxTagItem level[] = {{KxRMPLEVA_Phases, 0, reinterpret_cast<intptr_t>(phase)},
                         {KxRMPLEVA_PhaseCount, 0, 1},
                         {KxTAG_END, 0, 0}};
    return KxSendMsgA3(engine, KxFRM_BEGINLIBOBJECT, KxCLID_RMPLEVEL, KxCLID_FRMATBASE, level) != 0;
}

bool uvEnd(void* engine) {
    return KxSendMsgA3(engine, KxFRM_ENDLIBOBJECT, 0, 0, KxArgWord(KxCLID_FRMATBASE)) != 0;
}

bool uvEmit(void* node, void* engine) {
    return KxSendMsgA3(node, KxMATPRPM_EXPORT, 0, 0, engine) != 0;
}

bool uvTextureLevel(void* engine, UvNode& node, int32_t method, const char* file, const UvImage& img,
                    bool animated) {
    node.obj = KxObjectCreate(KxCLID_MPTEXTURE, KxMATPRPA_Phase, KxCLID_PHASESURFACE, KxMPTA_TileX,
                              method != 2, KxMPTA_TileY, method != 2, KxMPTA_BleedX, method == 2,
                              KxMPTA_BleedY, method == 2, KxMPTA_GradX, 1, KxMPTA_GradY, 1, KxTAG_END);
    if (!node.obj) return false;
    if (!uvSetOutput(node.obj, method != 0 ? KxCLID_ILMCHANNEL : KxCLID_COLORCHANNEL)) return false;
    const int32_t inType = 1, inId = 0;
    const uint32_t inChannel = KxCLID_MATSPCOORDCHANNEL;
    const char* inName = uvChannelName(inChannel);
    KxTagItem in[] = {{KxMATPRPA_InputTypes, 0, reinterpret_cast<intptr_t>(&inType)},
                      {KxMATPRPA_InputChannels, 0, reinterpret_cast<intptr_t>(&inChannel)},
                      {KxMATPRPA_InputIdentifiers, 0, reinterpret_cast<intptr_t>(&inId)},
                      {KxMATPRPA_InputNames, 0, reinterpret_cast<intptr_t>(&inName)},
                      {KxTAG_END, 0, 0}};
    if (!KxSendMsgA3(node.obj, KxMATPRPM_SETINPUTS, 1, 0, in)) return false;
    KxSetAttrs(node.obj, KxMPBMA_TextureAnimation, int32_t(animated), KxMPBMA_NumFrames, img.frames,
               KxMPBMA_Format, img.format, KxMPBMA_BaseIndex, img.base, KxMPBMA_TileAnimation, img.tile,
               KxMPBMA_FlipAnimation, img.flip, KxMPBMA_ReverseAnimation, img.reverse, KxMPBMA_FormatType,
               img.type, KxMPBMA_FormatDigits, img.digits, KxMATPRPA_CurrentFrame, img.frame,
               KxMPBMA_ImageName, file, KxTAG_END);
    static const uint32_t phase = KxCLID_PHASESURFACE;
    if (!uvOpenLevel(engine, &phase)) return false;
    bool ok = uvEmit(node.obj, engine);
    if (ok && method != 0) {
        node.drop();
        static const double zero[3] = {0, 0, 0};
        node.obj = KxObjectCreate(KxCLID_MPCONSTANT, KxMATPRPA_Phase, KxCLID_PHASESURFACE,
                                  KxMATPRPA_InputChannelCount, 0, KxTAG_END);
        ok = node.obj && uvSetOutput(node.obj, KxCLID_COLORCHANNEL);
        if (ok) KxSetAttrs(node.obj, KxMPCA_Constant, zero, KxTAG_END);
        ok = ok && uvEmit(node.obj, engine);
    }
    return uvEnd(engine) && ok; // the level is closed also when a node failed
}

bool uvBumpLevel(void* obj, void* engine, UvNode& node, const char* file) {
    double lo = 0, hi = 0;
    KxGetAttrs(obj, KxPRIMA_UVDisplacementMin, &lo, KxPRIMA_UVDisplacementMax, &hi, KxTAG_END);
    double height = hi - lo;
    node.drop();
    node.obj = KxObjectCreate(KxCLID_MPBUMP, KxMATPRPA_Phase, KxCLID_PHASESURFACEGEOMETRY, KxMPBA_Height,
                              &height, KxMPBA_BleedX, 1, KxMPBA_BleedY, 1, KxTAG_END);
    if (!node.obj) return false;
    KxSetAttrs(node.obj, KxMPBMA_ImageName, file, KxTAG_END);
    static const uint32_t phase = KxCLID_PHASESURFACEGEOMETRY;
    if (!uvOpenLevel(engine, &phase)) return false;
    bool ok = uvEmit(node.obj, engine);
    if (ok && (lo > 1e-8 || lo < -1e-8)) {
        node.drop();
        node.obj = KxObjectCreate(KxCLID_MPCONSTANT, KxMATPRPA_Phase, KxCLID_PHASESURFACEGEOMETRY,
                                  KxMATPRPA_InputChannelCount, 0, KxTAG_END);
        ok = node.obj && uvSetOutput(node.obj, KxCLID_BUMPHEIGHTCHANNEL);
        if (ok) KxSetAttrs(node.obj, KxMPCA_Constant, &lo, KxRMPA_Operation, 1, KxTAG_END);
        ok = ok && uvEmit(node.obj, engine);
    }
    return uvEnd(engine) && ok; // the level is closed also when a node failed
}
} // namespace

int64_t KxPrimUVMap(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = reinterpret_cast<KxTagItem*>(p1);
    void* engine = tags ? reinterpret_cast<void*>(KxTagVal(tags, KxPRIMA_RenderEngine, 0)) : nullptr;
    if (!engine) KX_FAIL("kxprim", __LINE__, 0, "kxprim: UV map without an engine");
    auto callback = reinterpret_cast<UvMaterialCallback>(KxTagVal(tags, KxPRIMA_UVMaterialCallback, 0));
    int64_t context = KxTagVal(tags, KxPRIMA_UVMaterialContext, 0);
    bool forced = KxTagVal(tags, KxPRIMA_ForceUVMap, 0) != 0;
    KxMATRIX* texMatrix = nullptr;
    int32_t method = 0, isImage = 0;
    const char *texture = nullptr, *displacement = nullptr;
    KxGetAttrs(obj, KxPRIMA_TextureMatrix, &texMatrix, KxPRIMA_TextureMapMethod, &method,
               KxPRIMA_UVTextureMap, &texture, KxPRIMA_UVDisplacementMap, &displacement,
               KxPRIMA_TextureIsImage, &isImage, KxTAG_END);
    bool hasTexture = texture && *texture, hasDisplacement = displacement && *displacement;
    UvImage img;
    bool animated = false;
    if (hasTexture && isImage) {
        if (uvTranslate(texture, &img)) {
            texture = img.file;
            animated = img.animation == 1 || img.animation == 2;
            if (img.type) img.type = 1;
        } else {
            hasTexture = false;
        }
    }
    KxMATRIX inverse;
    bool matrix = texMatrix && KxMxInvert(&inverse, texMatrix);
    char name[40];
    snprintf(name, sizeof name, "primmuvmapnum%d", int32_t(uvCounter++));
    UvNode node;
    if (callback) {
        if (!callback(context, obj, name)) return 0;
    } else if (hasTexture || hasDisplacement) {
        KxTagItem mat[] = {{KxRA_Name, 0, reinterpret_cast<intptr_t>(name)}, {KxTAG_END, 0, 0}};
        if (!KxSendMsgA3(engine, KxFRM_BEGINLIBOBJECT, KxCLID_FRMAT, KxCLID_FRMATBASE, mat)) return 0;
        bool ok = !hasTexture || uvTextureLevel(engine, node, method, texture, img, animated);
        ok = ok && (!hasDisplacement || uvBumpLevel(obj, engine, node, displacement));
        if (!uvEnd(engine) || !ok) return 0; // the material is closed also when a level failed
    }
    KxTagItem more[] = {{args ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(args)},
                        {KxTAG_END, 0, 0}};
    KxCOORDSYS space;
    KxVECTOR cog = {0, 0, 0};
    KxTagItem list[7];
    int32_t n = 0;
    if (matrix) list[n++] = {KxFRMA_Matrix, 0, reinterpret_cast<intptr_t>(&inverse)};
    KxTagItem* body = list + n;
    if (method == 1) {
        if (hasTexture && !callback) {
            static const KxVECTOR origin = {0, 0, 0}, ux = {1, 0, 0}, uy = {0, 1, 0}, uz = {0, 0, 1};
            KxTagItem fixed[] = {{KxFRMA_SourceName, 0, reinterpret_cast<intptr_t>(name)},
                                 {KxFRMA_EvaluateAlways, 0, 0},
                                 {KxFRMA_SrcBaseClass, 0, KxCLID_FRMATBASE},
                                 {uvSphereFixed, 0, 1},
                                 {KxFRMSPHA_Center, 0, reinterpret_cast<intptr_t>(&origin)},
                                 {KxFRMSPHA_A, 0, reinterpret_cast<intptr_t>(&uz)},
                                 {KxFRMSPHA_B, 0, reinterpret_cast<intptr_t>(&ux)},
                                 {KxFRMSPHA_C, 0, reinterpret_cast<intptr_t>(&uy)},
                                 {KxTAG_MORE, 0, reinterpret_cast<intptr_t>(list)},
                                 {KxTAG_END, 0, 0}};
            list[n] = {KxTAG_END, 0, 0};
            if (!KxSendMsgA3(engine, KxFRM_BEGINMAPPING, KxCLID_FRMAPSPHERE, 0, fixed)) return 0;
            if (!KxSendMsgA3(engine, KxFRM_ENDMAPPING, 0, 0, nullptr)) return 0;
        }
        if (!forced) return 1;
    }
    uint32_t cls = uint32_t(p2);
    if (!p2) {
        KxCSIdentity(&space);
        KxGetAttrs(obj, KxPRIMA_DefaultObjectSpace, &space, uvCenterOfGravity, &cog, KxTAG_END);
        for (KxVECTOR* axis : {&space.xaxis, &space.yaxis, &space.zaxis})
            KxSendMsgA3(obj, KxPRIMM_POINTTOABSSPACEL, 0, 0, axis);
        list[n++] = {KxFRMSPHA_Center, 0, reinterpret_cast<intptr_t>(&cog)};
        list[n++] = {KxFRMSPHA_A, 0, reinterpret_cast<intptr_t>(&space.xaxis)};
        list[n++] = {KxFRMSPHA_B, 0, reinterpret_cast<intptr_t>(&space.yaxis)};
        list[n++] = {KxFRMSPHA_C, 0, reinterpret_cast<intptr_t>(&space.zaxis)};
        cls = KxCLID_FRMAPSPHERE;
    }
    list[n++] = {KxTAG_MORE, 0, reinterpret_cast<intptr_t>(more)};
    list[n] = {KxTAG_END, 0, 0};
    if (method != 1 && (hasTexture || hasDisplacement) && !callback) {
        KxTagItem mapping[] = {{KxFRMA_SourceName, 0, reinterpret_cast<intptr_t>(name)},
                               {KxFRMA_SrcBaseClass, 0, KxCLID_FRMATBASE},
                               {KxTAG_MORE, 0, reinterpret_cast<intptr_t>(list)},
                               {KxTAG_END, 0, 0}};
        if (!KxSendMsgA3(engine, KxFRM_BEGINMAPPING, cls, 0, mapping)) return 0;
        if (!KxSendMsgA3(engine, KxFRM_ENDMAPPING, 0, 0, nullptr)) return 0;
    }
    if (forced) {
        KxTagItem always[] = {{KxFRMA_SourceName, 0, reinterpret_cast<intptr_t>("")},
                              {KxFRMA_EvaluateAlways, 0, 1},
                              {KxFRMA_Priority, 0, -2},
                              {KxFRMA_SrcBaseClass, 0, KxCLID_FRMATBASE},
                              {KxTAG_MORE, 0, reinterpret_cast<intptr_t>(body)},
                              {KxTAG_END, 0, 0}};
        if (!KxSendMsgA3(engine, KxFRM_BEGINMAPPING, cls, 0, always)) return 0;
        if (!KxSendMsgA3(engine, KxFRM_ENDMAPPING, 0, 0, nullptr)) return 0;
    }
    return 1;
}
