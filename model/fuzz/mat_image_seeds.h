// Seeds of the material fuzz target for the image nodes: a texture without an image and one whose image
// was opened, so that its record holds the binding object;
// bump-map and shadow-map nodes with their images.
#pragma once

#include <cstdio>
#include <string>

#include "fuzz_objfile.h"
#include "kx/kxbmp.h"
#include "kx/kxdtypeids.h"
#include "kx/kxmat.h"
#include "kx/kxoops.h"

inline void matFuzzWriteImageSeeds(const std::string& dir) {
    std::string picture = dir + "/picture07.bmp";
    void* bmp = KxObjectCreate(KxCLID_BMP, KxDTFA_FileName, picture.c_str(), KxDTFA_Mode, 1, KxDTYPEA_Width,
                               1, KxDTYPEA_Height, 1, KxTAG_END);
    if (bmp) {
        uint8_t pixel[3] = {10, 20, 30};
        KxSendMsgA3(bmp, KxDTYPEM_BEGIN, 0, 0, nullptr);
        KxSendMsgA3(bmp, KxDTYPEM_SETROWBYTE, 0, 3, pixel);
        KxSendMsgA3(bmp, KxDTYPEM_END, 0, 0, nullptr);
        KxObjectDelete(bmp);
    }
    double smooth = 0.5;
    struct Seed {
        const char* name;
        void* obj;
    } seeds[] = {
        {"image-texture",
         KxObjectCreate(KxCLID_MPTEXTURE, KxMPTA_TileX, 1, KxMPTA_BleedY, 1, KxMPTA_SmoothRadius, &smooth,
                        KxMPBMA_FormatType, 1, KxMPBMA_Format, "img%03d", KxTAG_END)},
        {"image-texture-bound", KxObjectCreate(KxCLID_MPTEXTURE, KxMATPRPA_OutputChannel, KxCLID_COLORCHANNEL,
                                               KxMPBMA_ImageName, picture.c_str(), KxTAG_END)},
        {"image-bump", KxObjectCreate(KxCLID_MPBUMP, KxMPBA_Interpolation, 3, KxMPBA_SmoothRadius, &smooth,
                                      KxMPBMA_ImageName, picture.c_str(), KxTAG_END)},
        {"image-shadow-map",
         KxObjectCreate(KxCLID_MPSHADOWMAP, KxMPSMA_DistanceChannel, "Depth", KxMPSMA_IdChannel, "Id",
                        KxMPBMA_ImageName, picture.c_str(), KxTAG_END)},
    };
    for (const Seed& s : seeds) {
        if (!s.obj) continue;
        fuzzSaveObject(s.obj, dir + "/" + s.name);
        KxObjectDelete(s.obj);
    }
    std::remove(picture.c_str());
}
