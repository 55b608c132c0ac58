// Post-processing tests: raw images with named double channels, and a stand-in draw port that answers
// its image and aspect.
#pragma once

#include <string>
#include <vector>

#include "kx/kxdtypeids.h"
#include "kx/kxrawim.h"
#include "shade_fixture.h"

constexpr uint32_t postTestDrawPortClass = 990404;
constexpr uint32_t postTestDrawpImage = KxDRAWPA_Image;
constexpr uint32_t postTestDrawpAspect = KxDRAWPA_Aspect;

// Instance data of a test class on the next 8-byte boundary (classes are made 4 bytes larger for it).
template <class T> T* postTestData(KxClass* cl, void* obj) {
    auto at = reinterpret_cast<uintptr_t>(KxInstData(cl, obj));
    return reinterpret_cast<T*>((at + 7) & ~uintptr_t(7));
}

struct PostTestDrawPort {
    void* image;
    double aspect;
};

inline int64_t postTestDrawPortDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                        KxMsgArgs args) {
    if (method == KxRM_GET || method == KxRM_SET) {
        auto* d = postTestData<PostTestDrawPort>(cl, obj);
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
            if (method == KxRM_SET && item->tag == postTestDrawpImage) d->image = reinterpret_cast<void*>(item->value);
            if (method == KxRM_SET && item->tag == postTestDrawpAspect)
                d->aspect = *reinterpret_cast<double*>(item->value);
            if (method == KxRM_GET && item->tag == postTestDrawpImage) *reinterpret_cast<void**>(item->value) = d->image;
            if (method == KxRM_GET && item->tag == postTestDrawpAspect)
                *reinterpret_cast<double*>(item->value) = d->aspect;
        }
        return 1;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

class PostTest : public ShadeTest {
  public:
    void SetUp() override {
        ShadeTest::SetUp();
        ASSERT_EQ(KxRegisterRawImageClass(app_), 1);
        ASSERT_NE(KxClassCreate(0, postTestDrawPortClass, postTestDrawPortDispatch, int32_t(sizeof(PostTestDrawPort) + 4),
                                KxRCA_Name, "posttestdrawp", KxTAG_END),
                  nullptr);
        ASSERT_EQ(KxRegisterDrawPortClass(app_), 1);
    }
    // A begun raw image whose channels are doubles: (name, class id, components).
    struct Channel {
        const char* name;
        uint32_t clid;
        int32_t subCount;
    };
    void* image(int32_t w, int32_t h, const std::vector<Channel>& channels) {
        void* img = keep(KxObjectCreate(KxCLID_RAWIMAGE, KxDTYPEA_Width, w, KxDTYPEA_Height, h, KxRAWIA_KeepImage, 1,
                                        KxTAG_END));
        EXPECT_NE(img, nullptr);
        int32_t n = 0;
        for (const Channel& c : channels)
            EXPECT_EQ(KxSendMsg3(img, KxCHSETM_ADDCHANNEL, n++, c.clid, KxDTYPEA_ChannelType, KxTID_FLOAT,
                                 KxDTYPEA_SubCount, c.subCount, KxCHSETA_Name, c.name, KxTAG_END),
                      1);
        EXPECT_EQ(KxSendMsg(img, KxDTYPEM_BEGIN, KxTAG_END), 1);
        return img;
    }
    static void access(void* img, const char* name, int32_t x, int32_t y, double* v, bool write) {
        ASSERT_EQ(KxSendMsgA3(img, KxCHSETM_SELECTCHANNELBYNAME, 0, 0, const_cast<char*>(name)), 1) << name;
        KxChannelReader read = nullptr;
        KxChannelWriter wr = nullptr;
        auto* h = reinterpret_cast<KxChannelHandle*>(KxSendMsg3(img, KxDTYPEM_GETCHANNELHANDLE, 0, 0,
                                                                 KxDTYPEA_ChannelReader, &read,
                                                                 KxDTYPEA_ChannelWriter, &wr, KxTAG_END));
        ASSERT_NE(h, nullptr);
        if (write)
            wr(h, v, uint32_t(x), uint32_t(y));
        else
            read(h, v, uint32_t(x), uint32_t(y));
        KxSendClassMsgA3(KxCLID_RAWIMAGE, KxDTYPECM_FREECHANNELHANDLE, 0, 0, h);
    }
    static void put(void* img, const char* name, int32_t x, int32_t y, std::vector<double> v) {
        v.resize(4);
        access(img, name, x, y, v.data(), true);
    }
    static std::vector<double> get(void* img, const char* name, int32_t x, int32_t y, int32_t n) {
        std::vector<double> v(4, 0.0);
        access(img, name, x, y, v.data(), false);
        v.resize(size_t(n));
        return v;
    }
    void* drawPort(void* img, double aspect = 1) {
        void* dp = keep(KxObjectCreate(postTestDrawPortClass, KxTAG_END));
        KxSetAttrs(dp, postTestDrawpImage, img, postTestDrawpAspect, &aspect, KxTAG_END);
        return dp;
    }
};
