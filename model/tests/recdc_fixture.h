// A draw context that records what is drawn into it, and a view camera of 200 x 200 pixels looking down the
// z axis from (0, 0, 1); for the tests of the clipped drawing, the markers and the grid.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxdcids.h"
#include "kx/kxdraw3d.h"
#include "kx/kxfiler.h"
#include "kx/kxoops.h"

namespace recdc {

constexpr uint32_t recordingClass = 900897;

struct Call {
    uint32_t method;
    std::vector<int32_t> ints;    // 2D points (pairs), or the four numbers of a line
    std::vector<KxVECTOR> points; // 3D points
    std::vector<double> color;
    std::string text;
};

struct Recording {
    std::vector<Call> calls;
    int64_t drawMode = 0;
    int64_t options = 0;
    int64_t projectAnswer = 1;
};

inline Recording& rec() {
    static Recording r;
    return r;
}

// 3D contexts in the tests project by scaling x and y by 10.
inline int64_t recProject(const KxVECTOR* in, int64_t n, KxVECTOR* out, bool back) {
    for (int64_t i = 0; i < n; i++)
        out[i] = back ? KxVECTOR{in[i].x / 10, in[i].y / 10, in[i].z} : KxVECTOR{in[i].x * 10, in[i].y * 10, in[i].z};
    return rec().projectAnswer;
}

inline int64_t recDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == cl) return KxInheritA3(cl, obj, method, p1, p2, args);
    Recording& r = rec();
    Call c{method, {}, {}, {}, {}};
    switch (method) {
    case KxDCM_GETDRAWMODE: return r.drawMode;
    case KxDCM_GETOPTIONS: return r.options;
    case KxDCM_POLY:
    case KxDCM_POINT: {
        auto* p = static_cast<const int32_t*>(args);
        c.ints.assign(p, p + 2 * p1);
        break;
    }
    case KxDCM_LINE: {
        auto* p = static_cast<const int32_t*>(args);
        c.ints.assign(p, p + 4);
        break;
    }
    case KxDCM_POLY3D:
    case KxDCM_POINTS3D: {
        auto* p = static_cast<const KxVECTOR*>(args);
        c.points.assign(p, p + p1);
        break;
    }
    case KxDCM_VERTEX3D: c.points.push_back(*static_cast<const KxVECTOR*>(args)); break;
    case KxDCM_SETCOLORRGBA: {
        auto* p = static_cast<const double*>(args);
        c.color.assign(p, p + 4);
        break;
    }
    case KxDCM_TEXT:
        c.ints = {int32_t(p1), int32_t(p2)};
        c.text = static_cast<const char*>(args);
        break;
    case KxDCM_PROJECTPOINTS:
    case KxDCM_UNPROJECTPOINTS:
        r.calls.push_back(c);
        return recProject(reinterpret_cast<const KxVECTOR*>(p1), p2, static_cast<KxVECTOR*>(args),
                          method == KxDCM_UNPROJECTPOINTS);
    case KxDCM_BEGIN3D:
    case KxDCM_END3D:
    case KxDCM_SETDRAWMODE:
    case KxDCM_SETDRAWPATTERN: break;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    r.calls.push_back(c);
    return 1;
}

class DrawTest : public testing::Test {
  protected:
    void SetUp() override {
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
        ASSERT_EQ(KxRegisterDrawContextClass(app_), 1);
        ASSERT_EQ(KxRegisterVCamClass(app_), 1);
        ASSERT_NE(KxClassCreate(KxCLID_DRAWCONTEXT, recordingClass, recDispatcher, 0, KxRCA_Name, "recordingdc",
                                KxTAG_END),
                  nullptr);
        rec() = Recording{};
        dc_ = KxObjectCreate(recordingClass, KxTAG_END);
        camera_ = KxObjectCreate(KxCLID_VCAM, KxVCA_Width, 200, KxVCA_Height, 200, KxTAG_END);
        ASSERT_NE(dc_, nullptr);
        ASSERT_NE(camera_, nullptr);
    }
    void TearDown() override {
        KxObjectDelete(camera_);
        KxObjectDelete(dc_);
        KxAppDelete(app_);
    }
    KxVECTOR project(const KxVECTOR& p) const {
        KxVECTOR s{};
        KxVCArgs a{};
        a.points = const_cast<KxVECTOR*>(&p);
        a.results = &s;
        a.count = 1;
        KxSendMsgA3(camera_, KxVCM_DO3DTO2DANDSIGN, 0, 0, &a);
        return s;
    }
    // A point depth units in front of the eye that projects to screen (x, y).
    KxVECTOR at(double x, double y, double depth = 1.0) const {
        const double z = 1.0 - depth;
        const KxVECTOR s0 = project({0, 0, z}), sx = project({1, 0, z}), sy = project({0, 1, z});
        const double kx = sx.x - s0.x, ky = sy.y - s0.y;
        return KxVECTOR{(x - s0.x) / kx, (y - s0.y) / ky, z};
    }
    static std::vector<int32_t> pixels(const KxVECTOR& s) { return {int32_t(s.x), int32_t(s.y)}; }
    static std::vector<Call> drawn(uint32_t method) {
        std::vector<Call> out;
        for (const Call& c : rec().calls)
            if (c.method == method) out.push_back(c);
        return out;
    }
    KxApp* app_ = nullptr;
    void* dc_ = nullptr;
    void* camera_ = nullptr;
};

} // namespace recdc
