// A scene of shaded balls and point lights sent as a frame-render stream, and a byte image output:
// what the distributed engine tests and the benchmark render.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "kx/kxconvids.h"
#include "kx/kxdtypeids.h"
#include "kx/kxfrbaseids.h"
#include "kx/kxfrengids.h"
#include "kx/kxfrioids.h"
#include "kx/kxfrlsids.h"
#include "kx/kxoops.h"
#include "kx/kxrtshellids.h"
#include "kx/kxsurfclassids.h"
#include "kx/kxfrioids.h"
#include "kx/kxshadeids.h"

// A render atom whose material paints its surfaces white: the tracer's lights shade them.
inline constexpr uint32_t frempAtomClass = 900790;

inline int64_t frempAtomDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                   KxMsgArgs args) {
    if (method == KxFRHM_PHASEUSAGEQUERY) return int64_t(reinterpret_cast<uintptr_t>(args));
    if (method != KxFROM_EVALUATE) return KxInheritA3(cl, obj, method, p1, p2, args);
    auto** block = static_cast<void**>(args);
    int32_t surfacePhase = int32_t(KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_PHASECLIDTOINDEX, 0, 0,
                                                    KxArgWord(KxCLID_PHASESURFACE)));
    if (int32_t(p1) != surfacePhase || !block || !block[0]) return 0;
    auto pos = int32_t(
        KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_GETCHANNELINDEX, 0, 0, KxArgWord(KxCLID_COLORCHANNEL)));
    if (pos > 0) {
        double* c = *reinterpret_cast<double**>(static_cast<char*>(block[0]) + pos);
        c[0] = 1;
        c[1] = 0.8;
        c[2] = 0.6;
    }
    return 1;
}

// Registers the painting atom and makes the ray tracer the engines' rendering system (once per
// application, after the renderer is configured).
inline bool frempRegisterAtom() {
    const double priority = 1;
    if (!KxSendClassMsgA3(KxCLID_FRENGINE, KxFRCM_REGISTERRENDERSYSTEM, reinterpret_cast<intptr_t>(&priority),
                          0, KxArgWord(KxCLID_RAYTRACER)))
        return false;
    return KxClassCreate(KxCLID_FRATOM, frempAtomClass, frempAtomDispatcher, 0, KxRCA_Name, "painted atom",
                         KxTAG_END) != nullptr;
}

// Sends the stream of a world with count balls on a grid in front of the camera and lights point lights
// above it (shadows on) to engine; answers the number of refused messages.
inline int32_t frempSendScene(void* engine, int32_t count, int32_t lights) {
    int32_t refused = 0;
    auto send = [&](uint32_t m, int64_t p1, KxMsgArgs args) {
        if (!KxSendMsgA3(engine, m, p1, 0, args)) refused++;
    };
    send(KxFRM_BEGINWORLD, 0, nullptr);
    for (int32_t i = 0; i < lights; i++) {
        const KxVECTOR at{i == 0 ? -3.0 : 3.0, 3.0 + i, -2.0};
        const double white[3] = {0.8, 0.8, 0.8};
        int64_t tags[] = {KxFRLSPA_Center, reinterpret_cast<intptr_t>(&at),
                          KxFRLSA_Color,   reinterpret_cast<intptr_t>(white),
                          KxFRLSA_Shadows, 1,
                          KxTAG_END,       0};
        send(KxFRM_BEGINLIGHTSOURCE, KxCLID_FRLIGHTPOINT, tags);
        send(KxFRM_ENDLIGHTSOURCE, 0, nullptr);
    }
    int32_t side = int32_t(std::ceil(std::sqrt(double(count))));
    if (side < 1) side = 1;
    int64_t atomTags[] = {KxFRHA_Identifier, 1, KxTAG_END, 0};
    send(KxFRM_BEGINLEVEL, frempAtomClass, atomTags);
    for (int32_t i = 0; i < count; i++) {
        const double r = 0.9 / side;
        const KxVECTOR c{-1.0 + (2.0 * (i % side) + 1) / side, -1.0 + (2.0 * (i / side) + 1) / side,
                         3.0 + 0.3 * double(i % 3)};
        int64_t ball[] = {KxSBALLA_Center, reinterpret_cast<intptr_t>(&c),
                          KxSBALLA_R,      reinterpret_cast<intptr_t>(&r),
                          KxTAG_END,       0};
        send(KxFRM_BEGINSURFACE, KxCLID_SBALL, ball);
        send(KxFRM_ENDSURFACE, 0, nullptr);
    }
    send(KxFRM_ENDLEVEL, 0, nullptr);
    send(KxFRM_ENDWORLD, 0, nullptr);
    return refused;
}

// Raw image settings of width x height holding "Color" as bytes, kept after the render.
inline void* frempColorOutput(int32_t width, int32_t height) {
    void* out = KxObjectCreate(KxCLID_RAWIMAGESETTINGS, KxOUTPA_Width, width, KxOUTPA_Height, height,
                               KxOUTPA_KeepOutputObject, 1, KxTAG_END);
    if (!out) return nullptr;
    KxSendMsgA3(out, KxRAWOSETM_ENABLECHANNEL, KxTID_BYTE, reinterpret_cast<intptr_t>("Color"),
                KxArgWord(KxCLID_COLORCHANNEL));
    KxSendMsgA3(out, KxOUTPM_CHANNELIDENTITYBINDINGS, KxCLID_COLORCHANNEL, 0, const_cast<char*>("Color"));
    return out;
}

// Raw image settings of width x height whose image takes every box at its offset: "Color" as bytes in a
// raw image whose copies share its rows (made before the engines get their copies). Null on failure.
inline void* frempBoxOutput(int32_t width, int32_t height) {
    void* raw = KxObjectCreate(KxCLID_RAWIMAGE, KxRAWIA_ShareImageData, 1, KxRAWIA_KeepImage, 1, KxTAG_END);
    if (!raw) return nullptr;
    if (!KxSendMsg3(raw, KxCHSETM_ADDCHANNEL, 0, KxCLID_COLORCHANNEL, KxDTYPEA_ChannelType, KxTID_BYTE,
                    KxDTYPEA_SubCount, 3, KxDTYPEA_NormValue, 255, KxDTYPEA_Signed, 0, KxCHSETA_Name, "Color",
                    KxTAG_END)) {
        KxObjectDelete(raw);
        return nullptr;
    }
    KxSetAttrs(raw, KxDTYPEA_Width, width, KxDTYPEA_Height, height, KxTAG_END);
    KxSendMsgA3(raw, KxDTYPEM_BEGIN, 0, 0, nullptr);
    KxSendMsgA3(raw, KxDTYPEM_END, 0, 0, nullptr);
    void* out = KxObjectCreate(KxCLID_RAWIMAGESETTINGS, KxOUTPA_Width, width, KxOUTPA_Height, height,
                               KxOUTPA_KeepOutputObject, 1, KxOUTPA_OutputObject, raw, KxTAG_END);
    if (!out) return nullptr;
    KxSendMsgA3(out, KxRAWOSETM_ENABLECHANNEL, KxTID_BYTE, reinterpret_cast<intptr_t>("Color"),
                KxArgWord(KxCLID_COLORCHANNEL));
    KxSendMsgA3(out, KxOUTPM_CHANNELIDENTITYBINDINGS, KxCLID_COLORCHANNEL, 0, const_cast<char*>("Color"));
    return out;
}

// The bytes of the "Color" channel of an output's image, row after row (empty without an image).
inline std::vector<uint8_t> frempColorBytes(void* out, int32_t width, int32_t height) {
    std::vector<uint8_t> bytes;
    void* raw = nullptr;
    KxGetAttrs(out, KxOUTPA_OutputObject, &raw, KxTAG_END);
    if (!raw) return bytes;
    // The whole frame, wherever the last box left the image's window.
    KxSetAttrs(raw, KxDTYPEA_Width, width, KxDTYPEA_Height, height, KxDTYPEA_OffsetX, 0, KxDTYPEA_OffsetY, 0,
               KxTAG_END);
    if (!KxSendMsgA3(raw, KxCHSETM_SELECTCHANNELBYNAME, 0, 0, const_cast<char*>("Color"))) return bytes;
    int32_t sub = 0;
    KxGetAttrs(raw, KxDTYPEA_SubCount, &sub, KxTAG_END);
    if (sub <= 0) return bytes;
    std::vector<uint8_t> row(size_t(width * sub));
    KxSendMsgA3(raw, KxDTYPEM_BEGIN, 0, 0, nullptr);
    for (int32_t y = 0; y < height; y++) {
        KxSendMsgA3(raw, KxDTYPEM_GETROWRAW, y, 0, row.data());
        bytes.insert(bytes.end(), row.begin(), row.end());
    }
    KxSendMsgA3(raw, KxDTYPEM_END, 0, 0, nullptr);
    return bytes;
}
