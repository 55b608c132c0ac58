// The renderer configuration: the class table it leaves, a second call that changes nothing, and the
// ray tracer's scratch offset handed to the conditional shading nodes.
#include <cmath>
#include <map>
#include <string>

#include "frengtest.h"
#include "kx/kxraytr.h"
#include "kx/kxsampling.h"
#include "kx/kxshade.h"

namespace {

struct ConfigRow {
    uint32_t clid;
    const char* name;
    uint32_t super;
};

// Every class a render needs after KxConfigRenderer: id, class name, superclass (the root has none).
const ConfigRow configGolden[] = {
    {0, "kxroot", 0xffffffffu},
    {1, "kxtask", 0},
    {2, "kxsignal", 0},
    {3, "kxsemaph", 0},
    {4, "kxmport", 0},
    {5, "kxfile", 0},
    {6, "kxmodel", 0},
    {80, "kxicon", 0},
    {81, "kxcursor", 0},
    {82, "kxtimer", 0},
    {111, "kxfremp", 0},
    {119, "kxv2nurb", 400},
    {127, "kxiff", 5},
    {147, "Ray Tracing", 439},
    {164, "kxfrmapp", 401},
    {166, "kxvsph", 400},
    {201, "kxdtype", 0},
    {204, "kxdtfile", 207},
    {207, "kximage", 201},
    {209, "kxchanne", 0},
    {213, "kxfreng", 754},
    {250, "Post Processing", 439},
    {251, "kxpostpr", 709},
    {300, "kxrememb", 0},
    {325, "kxraysmp", 0},
    {400, "Rendering Object", 761},
    {401, "Rendering Hierarchy Object", 400},
    {402, "kxfrlev", 401},
    {403, "kxfratom", 401},
    {404, "kxdrawp", 0},
    {405, "kxpflare", 703},
    {406, "Raytrace Surface", 438},
    {407, "kxsball", 406},
    {409, "Temp", 430},
    {410, "kxsell", 406},
    {411, "kxvell", 400},
    {412, "kxsell2", 406},
    {413, "kxvempty", 400},
    {414, "kxvell2", 400},
    {415, "Coordinates", 430},
    {416, "kxsplane", 406},
    {417, "kxvhalfs", 400},
    {418, "kxrmprop", 705},
    {419, "kxrmpcon", 418},
    {420, "kxrmpvec", 418},
    {421, "kxfrmat", 791},
    {422, "Normal", 430},
    {423, "Alpha", 432},
    {424, "Distance", 432},
    {425, "Ray", 430},
    {427, "Illumination", 431},
    {428, "kxrmpbm", 418},
    {429, "Map coords", 430},
    {430, "kxchvec", 209},
    {431, "Color", 209},
    {432, "Float", 209},
    {433, "kxfrmasc", 164},
    {434, "kxfrmpar", 164},
    {436, "Map x", 430},
    {437, "Map y", 430},
    {438, "Rendering Geometry Item", 401},
    {439, "Rendering System", 6},
    {440, "Cubic Mesh Rendering", 406},
    {441, "kxvcyl", 400},
    {442, "kxvcylsl", 400},
    {443, "kxvcyl2", 400},
    {444, "kxvslice", 400},
    {446, "UV coords", 430},
    {447, "kxv2rect", 400},
    {449, "kxcsect", 761},
    {450, "kxvcube", 400},
    {452, "kxfrmchn", 164},
    {453, "kxfrmsph", 164},
    {455, "kxfrls", 761},
    {456, "kxfrlsp", 455},
    {457, "Ray*Normal", 432},
    {458, "Reflected ray", 430},
    {459, "kxfrlsa", 455},
    {460, "Transparency", 431},
    {461, "Refracted ray", 430},
    {462, "Optical thickness", 432},
    {463, "Reflection", 431},
    {464, "Volume illumination", 488},
    {465, "kxscyl", 406},
    {466, "V direction", 430},
    {467, "Turbidity", 432},
    {468, "U direction", 430},
    {469, "kxcjor3d", 761},
    {470, "kxvjor3d", 400},
    {471, "kxrmpbum", 428},
    {472, "kxrmpnoi", 731},
    {473, "kxrmpwav", 731},
    {474, "kxrmprnd", 731},
    {475, "Antialiasing", 430},
    {476, "kxfrmcyl", 164},
    {477, "kxfrmdis", 164},
    {478, "kxfrmspl", 164},
    {479, "kxdynch", 709},
    {480, "kxfrlss", 455},
    {481, "kxfrlsd", 455},
    {482, "kxfrls1d", 455},
    {483, "kxfrls2d", 455},
    {484, "kxrmpcur", 418},
    {485, "Scope", 432},
    {486, "kxfrmlev", 164},
    {487, "Time", 432},
    {488, "kxphasys", 0},
    {489, "Surface properties", 488},
    {490, "Surface illumination", 488},
    {491, "Volume properties", 488},
    {492, "Light properties", 488},
    {493, "Surface filtering", 488},
    {494, "NURBS Mesh Rendering", 406},
    {495, "kxrmpcop", 418},
    {499, "kxcextps", 761},
    {541, "kximgldr", 0},
    {542, "kxfilter", 0},
    {543, "kxmnfilt", 542},
    {548, "kxoutput", 6},
    {556, "kxorawim", 757},
    {558, "kxrawim", 207},
    {559, "kxrimage", 0},
    {580, "kxrawfil", 204},
    {596, "kxerrdb", 0},
    {625, "kxrmppl", 418},
    {700, "kxrmpif", 731},
    {701, "kxfrpa1d", 702},
    {702, "kxfrpart", 438},
    {703, "kxpopaef", 705},
    {704, "Post particles", 488},
    {705, "kxmapsrc", 709},
    {709, "kxfrlibo", 761},
    {710, "kximflar", 251},
    {716, "kxcspher", 761},
    {717, "kxv2line", 400},
    {718, "kxv2cubz", 400},
    {719, "kxstri", 406},
    {720, "kxsbdrop", 406},
    {721, "kxfrmcub", 164},
    {730, "Ray hit", 488},
    {731, "kxrmplev", 418},
    {732, "kxrmpcll", 418},
    {733, "kxdof", 251},
    {736, "kxfrpaim", 702},
    {737, "kxrmpope", 418},
    {740, "Volume sampling", 432},
    {741, "kxsoarra", 406},
    {742, "Scan Line", 439},
    {743, "kxfrpa2d", 702},
    {744, "Fade", 432},
    {745, "Image processing", 488},
    {746, "kxiemat", 831},
    {747, "kxieppre", 251},
    {748, "kxcnumes", 438},
    {749, "kxfrpa3d", 702},
    {750, "kxzbuffe", 0},
    {751, "kxfrpacu", 702},
    {753, "kxrmpder", 731},
    {754, "kxfrbase", 0},
    {757, "kxoraw", 548},
    {759, "kxfrclie", 754},
    {760, "kxfrserv", 754},
    {761, "kxfrbob", 0},
    {762, "Secondary ray", 488},
    {763, "Volume filtering", 488},
    {764, "kxscyl2", 406},
    {765, "kxcdisk", 761},
    {766, "kxccyl", 761},
    {767, "kxcpoly", 761},
    {768, "kxvcone", 400},
    {769, "kxvcone2", 400},
    {770, "kxscone", 406},
    {771, "kxscone2", 406},
    {772, "kxccone", 761},
    {773, "kxshyp", 406},
    {774, "kxshyp2", 406},
    {775, "kxvhyp", 400},
    {776, "kxvhyp2", 400},
    {777, "kxchyp", 761},
    {778, "kxvpline", 400},
    {779, "kxvline", 400},
    {780, "kxcmetnu", 438},
    {783, "kxfrmcam", 164},
    {789, "kxrmpspe", 731},
    {791, "kxfrmaba", 705},
    {795, "kxfrmale", 791},
    {797, "kxctrimc", 0},
    {817, "kxfrmlsc", 164},
    {831, "kximgeff", 251},
    {833, "kxpimage", 251},
    {1210, "Material Initialization", 488},
    {1504, "kxfrls3d", 455},
    {1506, "kxrmplin", 418},
    {1508, "kxsbili", 406},
    {1512, "Map z", 430},
    {1513, "Ray termination", 488},
    {1514, "Bump normal", 430},
    {1515, "Bump height", 432},
    {1516, "Surface geometry", 488},
    {1517, "kxrmpcel", 731},
    {1520, "Volume shading", 488},
    {1528, "kxvpmid", 400},
    {1529, "kxcpmid", 761},
    {1530, "Common properties", 488},
    {1531, "kxfrmcmo", 164},
    {1535, "Identifier", 432},
    {1536, "kxoscaler", 548},
    {1540, "kxrmpsm", 428},
    {1541, "kxfrmpyr", 164},
    {1548, "kxrmpray", 731},
    {1551, "Recursion", 432},
    {1554, "Surface finishing", 488},
    {1555, "Signal", 431},
    {1556, "kxrmpsig", 428},
    {1560, "End illumination", 488},
    {1561, "Begin illumination", 488},
    {1569, "kxrmpev", 418},
    {1576, "kxfrmuvset", 164},
    {1578, "kxcnucur", 438},
    {1587, "kxcballs", 438},
    {1588, "kxc2p", 438},
    {1589, "kxcells", 438},
    {1597, "kxsquad", 406},
    {1598, "kxcquads", 438},
    {1909, "kxasync", 0},
    {2355, "kxctriangles", 438},
    {2376, "kxcrects", 438},
    {2377, "kxsrect", 406},
    {2570, "Trace Range", 432},
    {2638, "kxcinst", 761},
    {2699, "kxcrcube", 761},
    {2714, "Initialize ray", 488},
    {2745, "kxrmpelse", 731},
    {2922, "kxccube", 761},
    {2931, "kxfrphmap", 455},
    {2941, "kxphoton", 0},
};

struct ConfigClass {
    std::string name;
    uint32_t super;
    int32_t ownSize;
    KxDispatcher dispatcher;
    bool operator==(const ConfigClass&) const = default;
};
using ConfigSnapshot = std::map<uint32_t, ConfigClass>;

void configWalk(KxClass* cl, ConfigSnapshot* out) {
    (*out)[cl->hdr.clid] = {cl->hdr.name ? cl->hdr.name : "", cl->super ? cl->super->hdr.clid : 0xffffffffu,
                            cl->ownSize, cl->hdr.dispatcher};
    for (KxNode* n = cl->subclasses.head; n && n->succ; n = n->succ)
        configWalk(reinterpret_cast<KxClass*>(n), out);
}

class ConfigTest : public FrengTest {
  protected:
    bool withStandIns() const override { return false; }
    static ConfigSnapshot snapshot() {
        ConfigSnapshot s;
        configWalk(KxClassFind(KxCLID_ROOT), &s);
        return s;
    }
};

TEST_F(ConfigTest, EveryClassOfTheTableIsRegisteredInItsPlace) {
    ASSERT_EQ(KxConfigRenderer(app_), 1);
    ConfigSnapshot s = snapshot();
    for (const ConfigRow& row : configGolden) {
        auto it = s.find(row.clid);
        ASSERT_NE(it, s.end()) << "class " << row.clid << " " << row.name;
        EXPECT_EQ(it->second.name, row.name) << "class " << row.clid;
        EXPECT_EQ(it->second.super, row.super) << "class " << row.clid << " " << row.name;
    }
    EXPECT_TRUE(reports_.empty()) << reports_.front();
}

TEST_F(ConfigTest, SecondCallChangesNothing) {
    ASSERT_EQ(KxConfigRenderer(app_), 1);
    ConfigSnapshot first = snapshot();
    ASSERT_EQ(KxConfigRenderer(app_), 1);
    EXPECT_EQ(snapshot(), first);
}

TEST_F(ConfigTest, ConditionalNodesReportTheTracersScratchOffset) {
    ASSERT_EQ(KxConfigRenderer(app_), 1);
    int32_t offset = 0, ifBase = -1, elseBase = -1;
    KxGetClassAttrs(KxCLID_RAYTRACER, KxRTA_ScratchOffset, &offset, KxTAG_END);
    EXPECT_GT(offset, 0);
    KxGetClassAttrs(KxCLID_RMPIF, KxRMPIFA_FlagBase, &ifBase, KxTAG_END);
    KxGetClassAttrs(KxCLID_RMPELSE, KxRMPELSEA_FlagBase, &elseBase, KxTAG_END);
    EXPECT_EQ(ifBase, offset);
    EXPECT_EQ(elseBase, offset);
}

TEST_F(ConfigTest, SineTablesAreFilled) {
    ASSERT_EQ(KxConfigRenderer(app_), 1);
    // a quarter turn of the 1024-entry table
    EXPECT_NEAR(KxSinTable()[256], 1.0, 1e-12);
    EXPECT_NEAR(KxCosTable()[256], 0.0, 1e-9);
    EXPECT_NEAR(KxSinTable()[100], std::sin(100 * 6.2831853072 / 1024), 1e-12);
}

} // namespace
