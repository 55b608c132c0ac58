// The window data type drawn into stand-in window, canvas, draw-context and palette classes.
#include <cstring>
#include <vector>

#include "dtypetest.h"
#include "kx/kxdtwin.h"
#include "kx/kxnoise.h"

namespace {

// What the stand-ins saw and what they answer.
struct Display {
    int32_t depth = 24;
    int32_t trueColor = 1;
    bool withPalette = false;
    std::vector<std::vector<uint8_t>> rows; // drawn rows, as given
    std::vector<std::pair<int64_t, int64_t>> at;
    std::vector<uint32_t> calls;
    int32_t width = 0, paletteLookups = 0, contextsMade = 0, contextsDeleted = 0;
    int32_t enabledBuffers = 2;
};
Display display;
void* theCanvas = nullptr;
void* thePalette = nullptr;

int64_t standInDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_GET: {
        auto* cursor = static_cast<KxTagItem*>(args);
        int64_t result = 0;
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
            switch (item->tag) {
            case KxWA_CanvasObject: *reinterpret_cast<void**>(item->value) = theCanvas; break;
            case KxWA_Depth: *reinterpret_cast<int32_t*>(item->value) = display.depth; break;
            case KxWA_Palette: *reinterpret_cast<void**>(item->value) = display.withPalette ? thePalette : nullptr; break;
            case KxWA_DrawContext: *reinterpret_cast<void**>(item->value) = nullptr; break;
            case KxCA_TrueColor: *reinterpret_cast<int32_t*>(item->value) = display.trueColor; break;
            case KxPALA_Count: *reinterpret_cast<int32_t*>(item->value) = 8; break;
            default:
                if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
            }
        }
        return result;
    }
    case KxCM_NEWDRAWCONTEXT:
        display.contextsMade++;
        return reinterpret_cast<intptr_t>(KxObjectCreate(KxCLID_DRAWCONTEXT, KxTAG_END));
    case KxCM_DELETEDRAWCONTEXT:
        display.contextsDeleted++;
        KxObjectDelete(args);
        return 1;
    case KxDCM_SCANLINEBEGIN: display.width = int32_t(reinterpret_cast<intptr_t>(args)); return 1;
    case KxDCM_SCANLINE24:
    case KxDCM_SCANLINE8: {
        auto* p = static_cast<uint8_t*>(args);
        display.rows.emplace_back(p, p + display.width * (method == KxDCM_SCANLINE24 ? 3 : 1));
        display.at.emplace_back(p1, p2);
        display.calls.push_back(method);
        return 1;
    }
    case KxDCM_GETENABLEDBUFFERS: return display.enabledBuffers;
    case KxDCM_GETOWNERTHREAD: return reinterpret_cast<intptr_t>(KxFindTask(nullptr));
    case KxDCM_SETDRAWMODE:
    case KxDCM_SCANLINEEND:
    case KxDCM_ENABLEBUFFERS:
    case KxDCM_DISABLEBUFFERS: display.calls.push_back(method); return 1;
    case KxPALM_NEARESTCOLOR: {
        // Eight entries: the corners of the colour cube.
        auto* rgb = reinterpret_cast<double*>(p1);
        int32_t index = 0;
        for (int c = 0; c < 3; c++) {
            rgb[c] = rgb[c] >= 0.5 ? 1.0 : 0.0;
            index |= int32_t(rgb[c]) << c;
        }
        *static_cast<int32_t*>(args) = index;
        display.paletteLookups++;
        return 1;
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

class DtWinTest : public DtypeTest {
  protected:
    void SetUp() override {
        DtypeTest::SetUp();
        ASSERT_EQ(KxRegisterDtWinClass(app_), 1);
        for (uint32_t id : {KxCLID_WINDOW, KxCLID_CANVAS, KxCLID_DRAWCONTEXT, KxCLID_PALETTE})
            ASSERT_NE(KxClassCreate(KxCLID_ROOT, id, standInDispatcher, 0, KxRCA_Name, "stand-in", KxTAG_END), nullptr);
        display = Display{};
        theCanvas = KxObjectCreate(KxCLID_CANVAS, KxTAG_END);
        thePalette = KxObjectCreate(KxCLID_PALETTE, KxTAG_END);
        window_ = KxObjectCreate(KxCLID_WINDOW, KxTAG_END);
    }
    void TearDown() override {
        KxObjectDelete(window_);
        KxObjectDelete(theCanvas);
        KxObjectDelete(thePalette);
        DtypeTest::TearDown();
    }
    void* make(int32_t w, int32_t h) {
        return KxObjectCreate(KxCLID_DTWIN, KxDTWINA_Window, window_, KxDTYPEA_Width, w, KxDTYPEA_Height, h, KxTAG_END);
    }
    void* window_ = nullptr;
};

TEST_F(DtWinTest, TrueColourRowsAreDrawnAtTheOrigin) {
    void* dt = make(2, 2);
    int32_t sub = 0;
    KxSetAttrs(dt, KxDTYPEA_SubCount, 1, KxDTYPEA_OffsetX, 5, KxDTYPEA_BaseX, 10, KxDTYPEA_OffsetY, 1, KxTAG_END);
    KxGetAttrs(dt, KxDTYPEA_SubCount, &sub, KxTAG_END);
    EXPECT_EQ(sub, 3);
    ASSERT_NE(KxSendMsg(dt, KxDTYPEM_BEGIN, KxTAG_END), 0);
    double row[8] = {1, 0, 0, 1, 0, 0, 1, 1};
    KxSendMsgA3(dt, KxDTYPEM_SETROWFLOAT, 1, 4, row);
    ASSERT_EQ(display.rows.size(), 1u);
    EXPECT_EQ(display.rows[0], (std::vector<uint8_t>{255, 0, 0, 0, 0, 255}));
    EXPECT_EQ(display.at[0], (std::pair<int64_t, int64_t>{15, 2}));
    KxSendMsg(dt, KxDTYPEM_END, KxTAG_END);
    EXPECT_EQ(display.calls.back(), KxDCM_DISABLEBUFFERS) << "the buffer switch is undone";
    uint8_t out[6];
    {
        EXPECT_EQ(KxSendMsgA3(dt, KxDTYPEM_GETROWRAW, 0, 0, out), 0);
    }
    EXPECT_TRUE(reported("GETROWRAW for window not implemented yet"));
    KxObjectDelete(dt);
    EXPECT_EQ(display.contextsMade, 1);
    EXPECT_EQ(display.contextsDeleted, 1);
}

TEST_F(DtWinTest, NoiseDitherBelowTwentyFourBits) {
    display.depth = 16;
    void* dt = make(4, 1);
    double amount = 1.0;
    KxSetAttrs(dt, KxDTWINA_RGBDithering, &amount, KxTAG_END);
    ASSERT_NE(KxSendMsg(dt, KxDTYPEM_BEGIN, KxTAG_END), 0);
    uint8_t grey[12];
    memset(grey, 128, sizeof(grey));
    KxSendMsgA3(dt, KxDTYPEM_SETROWBYTE, 0, 3, grey);
    ASSERT_EQ(display.rows.size(), 1u);
    for (int x = 0; x < 4; x++) {
        int f = ((KxRand2Int(uint32_t(x), 0) - 128) * 1275) / 8192;
        EXPECT_EQ(display.rows[0][3 * x], 128 + f) << x;
    }
    KxSendMsg(dt, KxDTYPEM_END, KxTAG_END);
    KxObjectDelete(dt);
}

TEST_F(DtWinTest, PaletteDisplayDitherIntoTheCube) {
    display.trueColor = 0;
    display.depth = 8;
    void* dt = make(3, 2);
    ASSERT_NE(KxSendMsg(dt, KxDTYPEM_BEGIN, KxTAG_END), 0);
    // Pure colours land on their cube cells without error: red 7, blue 192 on a 3-3-2 cube.
    uint8_t row[9] = {255, 0, 0, 0, 0, 255, 255, 255, 255};
    KxSendMsgA3(dt, KxDTYPEM_SETROWBYTE, 0, 3, row);
    KxSendMsgA3(dt, KxDTYPEM_SETROWBYTE, 1, 3, row);
    ASSERT_EQ(display.rows.size(), 2u);
    EXPECT_EQ(display.rows[0], (std::vector<uint8_t>{7, 192, 255}));
    EXPECT_EQ(display.rows[1], (std::vector<uint8_t>{7, 192, 255})) << "odd rows are walked from the right";
    EXPECT_EQ(display.calls[0], KxDCM_SETDRAWMODE);
    KxSendMsg(dt, KxDTYPEM_END, KxTAG_END);
    KxObjectDelete(dt);
}

TEST_F(DtWinTest, PaletteObjectMapsTheCubeAndSpreadsTheError) {
    display.trueColor = 0;
    display.depth = 4;
    display.withPalette = true;
    void* dt = make(4, 2);
    ASSERT_NE(KxSendMsg(dt, KxDTYPEM_BEGIN, KxTAG_END), 0);
    EXPECT_EQ(display.paletteLookups, 16) << "a 2-1-1 cube of 16 cells";
    // Mid grey alternates between black and white as the error builds up.
    uint8_t grey[12];
    memset(grey, 128, sizeof(grey));
    KxSendMsgA3(dt, KxDTYPEM_SETROWBYTE, 0, 3, grey);
    KxSendMsgA3(dt, KxDTYPEM_SETROWBYTE, 1, 3, grey);
    ASSERT_EQ(display.rows.size(), 2u);
    int whites = 0;
    for (const auto& r : display.rows)
        for (uint8_t i : r) {
            EXPECT_TRUE(i == 0 || i == 7) << int(i);
            whites += i == 7;
        }
    EXPECT_GT(whites, 0);
    EXPECT_LT(whites, 8);
    KxSendMsg(dt, KxDTYPEM_END, KxTAG_END);
    KxObjectDelete(dt);
}
} // namespace
