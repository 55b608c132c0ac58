// Ray groups, projection grids and the scene ray hit: hulls, cell lists, surface trees and searches
// compared with testing every surface.
#include <algorithm>
#include <array>
#include <random>

#include "gridtest.h"
#include "kx/kxfrlsids.h"
#include "kx/kxraytrids.h"
#include "kx/kxshadeids.h"

namespace {

TEST(GridHull, ConvexHullCases) {
    struct Case {
        std::vector<double> x, y;
        int32_t count;
    } cases[] = {
        {{0, 1, 1, 0}, {0, 0, 1, 1}, 4},                    // square
        {{0, 1, 1, 0, 0.5}, {0, 0, 1, 1, 0.5}, 4},          // a point inside does not count
        {{0, 1, 2}, {0, 1, 2}, 2},                          // three on a line keep the ends
        {{0, 1, 0}, {0, 1, 1}, 3},                          // clockwise three are turned round
        {{0, 2, 1, 2, 0}, {0, 0, 0, 2, 2}, 4},              // a point on an edge is dropped
        {{0, 0, 1, 1, 1}, {0, 0, 0, 1, 1}, 3},              // duplicates
        {{3, -3, 0, 0, 1, -1}, {0, 0, 3, -3, 1, -1}, 4},    // diamond with inner points
        {{5}, {7}, 1},
    };
    for (Case& k : cases) {
        std::vector<double> x = k.x, y = k.y;
        int32_t n = KxPictConvexHull(x.data(), y.data(), int32_t(x.size()));
        EXPECT_EQ(n, k.count);
        // counter-clockwise: every turn is to the left
        for (int32_t i = 0; n >= 3 && i < n; i++) {
            int32_t j = (i + 1) % n, l = (i + 2) % n;
            double c = (x[j] - x[i]) * (y[l] - y[j]) - (y[j] - y[i]) * (x[l] - x[j]);
            EXPECT_GT(c, 0);
        }
        // the pivot is the lowest point
        for (size_t i = 0; n > 0 && i < k.y.size(); i++)
            EXPECT_LE(y[0], k.y[i]);
        // the byte form agrees
        std::vector<uint8_t> b;
        bool bytes = true;
        for (size_t i = 0; i < k.x.size(); i++) {
            if (k.x[i] < 0 || k.y[i] < 0 || k.x[i] != std::floor(k.x[i]) || k.y[i] != std::floor(k.y[i])) bytes = false;
            b.push_back(uint8_t(k.x[i]));
            b.push_back(uint8_t(k.y[i]));
        }
        if (bytes) EXPECT_EQ(KxPictConvexHullBytes(b.data(), int32_t(k.x.size())), k.count);
    }
}

TEST(GridHull, RandomPointsLieInTheirHull) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-10, 10);
    for (int32_t round = 0; round < 50; round++) {
        std::vector<double> x(30), y(30);
        for (int32_t i = 0; i < 30; i++) {
            x[i] = u(rng);
            y[i] = u(rng);
        }
        std::vector<double> hx = x, hy = y;
        int32_t n = KxPictConvexHull(hx.data(), hy.data(), 30);
        ASSERT_GE(n, 3);
        for (int32_t p = 0; p < 30; p++)
            for (int32_t i = 0; i < n; i++) {
                int32_t j = (i + 1) % n;
                double c = (hx[j] - hx[i]) * (y[p] - hy[i]) - (hy[j] - hy[i]) * (x[p] - hx[i]);
                EXPECT_GE(c, -1e-9);
            }
    }
}

// Cells of a 16 x 16 grid that list a node.
std::vector<int32_t> gridCellsOf(const KxPictGrid& g, const KxSurfViewData* node) {
    std::vector<int32_t> cells;
    for (int32_t i = 0; i < g.columns * g.rows; i++)
        for (KxPictCellEntry* e = g.heads[i]; e; e = e->next)
            if (e->node == node) cells.push_back(i);
    return cells;
}

KxPictRayGroup gridSmallGroup() {
    KxPictRayGroup g{};
    g.columns = g.rows = 16;
    g.lastColumn = g.lastRow = 15;
    g.umin = g.vmin = 0;
    g.umax = g.vmax = g.width = g.height = 16;
    g.uScale = g.vScale = 15.0 / 16;
    g.cellWidth = g.cellHeight = 1;
    return g;
}

TEST_F(GridTest, OneCellBoxListsItsNeighbours) {
    KxPictRayGroup g = gridSmallGroup();
    ASSERT_EQ(KxPictBuildProjectionGrid(t_, &g), 1); // not eager: only the grid
    struct Case {
        uint8_t x, y;
        size_t cells;
    } cases[] = {{5, 5, 9}, {0, 0, 4}, {15, 7, 6}, {15, 15, 4}};
    std::vector<KxSurfViewData> nodes(4);
    for (size_t i = 0; i < 4; i++) {
        uint8_t poly[2] = {cases[i].x, cases[i].y};
        uint8_t box[4] = {cases[i].x, cases[i].y, cases[i].x, cases[i].y};
        ASSERT_EQ(KxPictGridInsert(&g.grid, poly, 1, &nodes[i], box), 1);
        std::vector<int32_t> cells = gridCellsOf(g.grid, &nodes[i]);
        EXPECT_EQ(cells.size(), cases[i].cells);
        for (int32_t c : cells) {
            EXPECT_LE(std::abs(c % 16 - cases[i].x), 1);
            EXPECT_LE(std::abs(c / 16 - cases[i].y), 1);
        }
    }
    // insertion order is kept within a cell
    uint8_t poly[2] = {5, 5}, box[4] = {5, 5, 5, 5};
    KxSurfViewData later{};
    ASSERT_EQ(KxPictGridInsert(&g.grid, poly, 1, &later, box), 1);
    KxPictCellEntry* e = g.grid.heads[5 * 16 + 5];
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->node, &nodes[0]);
    ASSERT_NE(e->next, nullptr);
    EXPECT_EQ(e->next->node, &later);
    // a box beyond the grid covers every cell
    uint8_t wide[4] = {0, 0, 200, 3};
    KxSurfViewData all{};
    ASSERT_EQ(KxPictGridInsert(&g.grid, poly, 1, &all, wide), 1);
    EXPECT_EQ(gridCellsOf(g.grid, &all).size(), 256u);
    KxPictGridFree(&g.grid);
}

TEST_F(GridTest, PolygonCellsCoverTheTriangleAndItsMargin) {
    KxPictRayGroup g = gridSmallGroup();
    ASSERT_EQ(KxPictBuildProjectionGrid(t_, &g), 1);
    uint8_t poly[6] = {2, 2, 12, 4, 5, 11};
    uint8_t box[4] = {2, 2, 12, 11};
    KxSurfViewData node{};
    ASSERT_EQ(KxPictGridInsert(&g.grid, poly, 3, &node, box), 1);
    std::vector<int32_t> cells = gridCellsOf(g.grid, &node);
    // each cell once
    std::vector<int32_t> sorted = cells;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_TRUE(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end());
    auto listed = [&](int32_t x, int32_t y) {
        return std::find(cells.begin(), cells.end(), y * 16 + x) != cells.end();
    };
    // every cell whose centre lies in the triangle is listed with its eight neighbours
    for (int32_t y = 0; y < 16; y++)
        for (int32_t x = 0; x < 16; x++) {
            double px = x, py = y;
            auto side = [&](double ax, double ay, double bx, double by) {
                return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
            };
            bool in = side(2, 2, 12, 4) >= 0 && side(12, 4, 5, 11) >= 0 && side(5, 11, 2, 2) >= 0;
            if (!in) continue;
            for (int32_t dy = -1; dy <= 1; dy++)
                for (int32_t dx = -1; dx <= 1; dx++)
                    if (x + dx >= 0 && x + dx < 16 && y + dy >= 0 && y + dy < 16) EXPECT_TRUE(listed(x + dx, y + dy));
        }
    // far corners stay empty
    EXPECT_FALSE(listed(15, 15));
    EXPECT_FALSE(listed(0, 15));
    KxPictGridFree(&g.grid);
}

// A perspective view group looking down +z with the window [-1, 1] x [-1, 1].
void gridAimView(KxPictTracer* t, int32_t columns = 32) {
    t->xResol = t->yResol = columns;
    t->box[0] = -1;
    t->box[1] = -1;
    t->box[2] = 2;
    t->box[3] = 2;
    t->hor = {1, 0, 0};
    t->ver = {0, 1, 0};
    t->dir = {0, 0, 1};
    t->spotWidth = t->spotHeight = 1;
    KxPictSetupView(t);
}

TEST_F(GridTest, ProjectionCases) {
    gridAimView(t_);
    KxPictRayGroup* g = &t_->viewGroup;
    ASSERT_EQ(KxPictBuildProjectionGrid(t_, g), 1);
    struct Case {
        double x, y, z, r;
        int32_t noMask;
        int32_t result;
    } cases[] = {
        {0, 0, 10, 1, 0, 2},      // in view
        {0, 0, -10, 1, 0, 1},     // behind the eye
        {0, 0, 0, 1, 0, 3},       // straddles the eye plane inside the side planes
        {50, 0, 0, 1, 0, 1},      // straddles it outside a side plane
        {0, 0, 10, 1, 1, 3},      // no mask
        {30, 0, 10, 1, 0, 1},     // off the window
        {1.0, 0, 1e-9, 0.5, 0, 3}, // projected box beyond 1e9 and partly outside
    };
    for (const Case& k : cases) {
        void* b = ball(k.x, k.y, k.z, k.r);
        data(b)->noMask = k.noMask;
        if (k.z == 1e-9) { // a sliver just in front of the eye plane reaching far out
            for (int32_t i = 0; i < 8; i++)
                data(b)->mask[i].z = (i & 4) ? 1 : 1e-12;
        }
        KxSurfViewData node{};
        node.surface = b;
        EXPECT_EQ(KxPictProjectCandidate(t_, g, &node, 0), k.result) << k.x << " " << k.z;
    }
}

TEST_F(GridTest, SquareMaskGivesFourCellCorners) {
    gridAimView(t_);
    KxPictRayGroup* g = &t_->viewGroup;
    ASSERT_EQ(KxPictBuildProjectionGrid(t_, g), 1);
    void* b = ball(0, 0, 10, 1);
    // four coplanar points forming a square, a fifth inside
    KxVECTOR* m = data(b)->mask;
    const double sq[5][2] = {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}, {0, 0}};
    for (int32_t i = 0; i < 8; i++)
        m[i] = {sq[i % 5][0], sq[i % 5][1], 10};
    KxSurfViewData node{};
    node.surface = b;
    ASSERT_EQ(KxPictProjectCandidate(t_, g, &node, 0), 2);
    EXPECT_EQ(t_->hulls->cellCount, 4);
}

TEST_F(GridTest, MaskLargerThanTheWorkArraysIsClipped) {
    gridAimView(t_);
    KxPictRayGroup* g = &t_->viewGroup;
    ASSERT_EQ(KxPictBuildProjectionGrid(t_, g), 1);
    // a disc of 60 points at depth 10 reaching past the right edge of the window
    std::vector<KxVECTOR> disc;
    for (int32_t i = 0; i < 60; i++) {
        double a = 2 * std::acos(-1.0) * i / 60;
        disc.push_back({8 + 4 * std::cos(a), 4 * std::sin(a), 10});
    }
    void* b = ball(8, 0, 10, 4);
    data(b)->ownMask = disc.data();
    data(b)->ownCount = 60;
    KxSurfViewData node{};
    node.surface = b;
    ASSERT_EQ(KxPictProjectCandidate(t_, g, &node, 1), 2);
    const uint8_t* box = t_->hulls->cellBox;
    // projected: x from 0.4 to 1.2 (clipped at 1), y from -0.4 to 0.4
    EXPECT_NEAR(box[0], (0.4 + 1) * g->uScale, 1.5);
    EXPECT_EQ(box[2], g->lastColumn);
    EXPECT_NEAR(box[1], (-0.4 + 1) * g->vScale, 1.5);
    EXPECT_NEAR(box[3], (0.4 + 1) * g->vScale, 1.5);
    EXPECT_GE(t_->hulls->cellCount, 4);
}

TEST_F(GridTest, HullCacheRingWraps) {
    gridAimView(t_);
    KxPictRayGroup* g = &t_->viewGroup;
    ASSERT_EQ(KxPictBuildProjectionGrid(t_, g), 1);
    void* first = ball(0, 0, 10, 0.5);
    KxSurfViewData node{};
    node.surface = first;
    ASSERT_EQ(KxPictProjectCandidate(t_, g, &node, 1), 2);
    EXPECT_EQ(data(first)->extOffset, 0);
    EXPECT_EQ(t_->hulls->ring[0].object, first);
    void* other = ball(0.1, 0, 10, 0.5);
    KxSurfViewData on{};
    on.surface = other;
    for (int32_t i = 1; i < KxPICT_HULLRING; i++) { // fills entries 1 to 999
        data(other)->extOffset = 0xffff;
        ASSERT_EQ(KxPictProjectCandidate(t_, g, &on, 1), 2);
    }
    EXPECT_EQ(data(other)->extOffset, KxPICT_HULLRING - 1);
    // met again, the first ball still finds its entry and keeps it
    ASSERT_EQ(KxPictProjectCandidate(t_, g, &node, 1), 2);
    EXPECT_EQ(data(first)->extOffset, 0);
    // the 1001st entry reuses entry 0
    data(other)->extOffset = 0xffff;
    ASSERT_EQ(KxPictProjectCandidate(t_, g, &on, 1), 2);
    EXPECT_EQ(data(other)->extOffset, 0);
    EXPECT_EQ(t_->hulls->ring[0].object, other);
    // so the first ball is projected again into the next entry
    ASSERT_EQ(KxPictProjectCandidate(t_, g, &node, 1), 2);
    EXPECT_EQ(data(first)->extOffset, 1);
}

TEST_F(GridTest, GroupTreeCases) {
    struct Case {
        std::vector<std::array<double, 4>> balls;
        bool tree;
        int32_t entries;
        int32_t unbounded;
        int32_t topCount; // -1: not checked
    } cases[] = {
        {{}, false, 0, 0, -1},
        {{{0, 0, 0, 1}, {0, 0, 0, 1e9}, {5, 5, 5, 2e9}}, false, 3, 1, -1}, // one finite, two unbounded
        {{{0, 0, 0, 1}, {3, 0, 0, 0}, {4, 0, 0, 1e-13}}, false, 1, 0, -1}, // radius 0 and 1e-13 dropped
        {{{0, 0, 0, 1}, {5, 0, 0, 1}}, true, 0, 0, 2},                     // two finite: not unwrapped
        {{{0, 0, 0, 1}, {5, 0, 0, 1}, {0, 0, 0, 1e10}}, true, 1, 1, 2},
    };
    for (const Case& k : cases) {
        for (void* o : balls_)
            KxObjectDelete(o);
        balls_.clear();
        for (const auto& b : k.balls)
            ball(b[0], b[1], b[2], b[3]);
        KxPictRayGroup g{};
        g.entries = entries(&t_->pools[KxPictPOOL_ENTRY].alloc);
        ASSERT_EQ(KxPictBuildGroupTree(t_, &g, &t_->pools[KxPictPOOL_TREE].alloc), 1);
        EXPECT_EQ(g.tree != nullptr, k.tree);
        int32_t n = 0;
        for (KxBoBaEntry* e = g.entries; e; e = reinterpret_cast<KxBoBaEntry*>(e->next))
            n++;
        EXPECT_EQ(n, k.entries);
        EXPECT_EQ(g.unbounded, k.unbounded);
        if (k.topCount >= 0) {
            int32_t top = 0;
            for (KxBoBaNode* e = g.tree; e; e = e->next)
                top++;
            EXPECT_EQ(top, k.topCount);
        }
    }
}

// Every surface below a list, with the check that it lies in every sphere above it.
struct GridSphere {
    const double* c;
    double r;
};
void gridWalkTree(const KxBoBaNode* list, std::vector<GridSphere>* above, std::vector<void*>* seen) {
    for (; list; list = list->next) {
        if (list->kind) {
            above->push_back({list->centre, std::sqrt(list->radius)});
            gridWalkTree(static_cast<const KxBoBaNode*>(list->child), above, seen);
            above->pop_back();
            continue;
        }
        double lc[3], lr = 0;
        KxSendMsgA3(list->child, KxSURFM_GETCOGRAD, reinterpret_cast<intptr_t>(&lr), 0, lc);
        seen->push_back(list->child);
        for (const GridSphere& s : *above) {
            double d = std::sqrt((lc[0] - s.c[0]) * (lc[0] - s.c[0]) + (lc[1] - s.c[1]) * (lc[1] - s.c[1]) +
                                 (lc[2] - s.c[2]) * (lc[2] - s.c[2]));
            EXPECT_LE(d + lr, s.r * (1 + 1e-9) + 1e-9);
        }
    }
}

TEST_F(GridTest, TreeEnclosesRandomSurfacesAfterRefit) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-50, 50), s(0.05, 3);
    for (int32_t i = 0; i < 600; i++)
        ball(u(rng), u(rng), u(rng), s(rng));
    KxPictRayGroup g{};
    g.entries = entries(&t_->pools[KxPictPOOL_ENTRY].alloc);
    ASSERT_EQ(KxPictBuildGroupTree(t_, &g, &t_->pools[KxPictPOOL_TREE].alloc), 1);
    ASSERT_NE(g.tree, nullptr);
    std::vector<void*> seen;
    std::vector<GridSphere> above{{g.centre, g.radius}};
    gridWalkTree(g.tree, &above, &seen);
    std::sort(seen.begin(), seen.end());
    std::vector<void*> all = balls_;
    std::sort(all.begin(), all.end());
    EXPECT_EQ(seen, all);
}

// Random balls in front of the eye, built into the view group as an image preparation does.
void gridScene(GridTest* f, std::mt19937& rng, int32_t count) {
    std::uniform_real_distribution<double> xy(-12, 12), z(4, 30), s(0.1, 1.5);
    for (int32_t i = 0; i < count; i++)
        static_cast<void>(i), f->ball(xy(rng), xy(rng), z(rng), s(rng));
}

using GridSceneTest = GridTest;

TEST_F(GridSceneTest, NearestHitsAgreeWithTestingEverySurface) {
    std::mt19937 rng(3);
    gridScene(this, rng, 300);
    ball(0, 0, 0, 1e10); // an unbounded one around everything
    useBalls();
    ASSERT_EQ(KxPictBuildWorld(t_, 1), 1);
    gridAimView(t_);
    ASSERT_EQ(KxPictInitViewGroup(t_), 1);
    std::uniform_real_distribution<double> w(-0.99, 0.99), any(-1, 1);
    for (int32_t i = 0; i < 2000; i++) {
        // eye ray through the view plane point (u, v)
        double pu = w(rng), pv = w(rng);
        KxRay* eye = t_->eyeRay;
        aim(eye, {0, 0, 0}, {pu, pv, 1});
        eye->gridX = pu;
        eye->gridY = pv;
        GridRef ref = brute(eye);
        void* hit = KxPictSceneRayHit(t_, &t_->viewGroup, KxPictViewCell(t_, pu, pv), eye, 0);
        ASSERT_EQ(indexOf(hit), ref.index) << i;
        EXPECT_NEAR(eye->best->dist, ref.dist, 1e-9);
        // a secondary ray from anywhere through the tree
        KxRay* q = t_->queryRay;
        aim(q, {any(rng) * 10, any(rng) * 10, any(rng) * 20}, {any(rng), any(rng), any(rng)});
        GridRef qref = brute(q);
        void* qhit = KxPictGroupRayHit(t_, &t_->viewGroup, 1e30);
        EXPECT_EQ(indexOf(qhit), qref.index);
        // a shadow ray up to a limit
        KxRay* l = t_->lightRay;
        double limit = 15;
        aim(l, q->origin, q->dir, limit);
        GridRef lref = brute(l);
        int32_t sh = KxPictGroupShadowHit(t_, &t_->shadowGroup, l);
        EXPECT_EQ(sh, lref.index >= 0 ? 1 : 0);
    }
}

TEST_F(GridSceneTest, WithoutProjectionGridsOneTreeServesEveryRay) {
    std::mt19937 rng(5);
    gridScene(this, rng, 200);
    useBalls();
    t_->noProjectionGrid = 1;
    ASSERT_EQ(KxPictBuildWorld(t_, 1), 1);
    EXPECT_EQ(t_->eyeRay->mask, 2u);
    EXPECT_EQ(t_->queryRay->mask, 4u);
    EXPECT_EQ(t_->lightRay->mask, 8u);
    t_->eyeRay->mask = 0;
    gridAimView(t_);
    ASSERT_EQ(KxPictInitViewGroup(t_), 1);
    std::uniform_real_distribution<double> w(-0.99, 0.99);
    for (int32_t i = 0; i < 500; i++) {
        KxRay* eye = t_->eyeRay;
        aim(eye, {0, 0, 0}, {w(rng), w(rng), 1});
        GridRef ref = brute(eye);
        void* hit = KxPictSceneRayHit(t_, &t_->viewGroup, nullptr, eye, i & 1);
        ASSERT_EQ(indexOf(hit), ref.index) << i;
    }
}

TEST_F(GridTest, RayMasksByRenderMode) {
    struct Case {
        int32_t mode;
        uint32_t eye, query, light;
    } cases[] = {{0, 2, 4, 8}, {1, 77, 77, 8}, {2, 77, 4, 77}, {3, 77, 77, 77}};
    ball(0, 0, 5, 1);
    ball(3, 0, 5, 1);
    for (const Case& k : cases) {
        useBalls();
        t_->noProjectionGrid = 1;
        t_->renderMode = k.mode;
        t_->eyeRay->mask = t_->queryRay->mask = t_->lightRay->mask = 77;
        ASSERT_EQ(KxPictBuildWorld(t_, 1), 1);
        EXPECT_EQ(t_->eyeRay->mask, k.eye) << k.mode;
        EXPECT_EQ(t_->queryRay->mask, k.query) << k.mode;
        EXPECT_EQ(t_->lightRay->mask, k.light) << k.mode;
    }
    t_->world = nullptr;
    EXPECT_EQ(KxPictBuildWorld(t_, 1), 0);
}

TEST_F(GridTest, SecondaryGroupOnlyWhenSurfacesAreHidden) {
    ball(0, 0, 5, 1);
    ball(3, 0, 5, 1, 0x4); // not seen by secondary rays
    ball(6, 0, 5, 1);
    for (int32_t hidden : {0, 1}) {
        data(balls_[1])->flags = hidden ? 0x4 : 0;
        useBalls();
        t_->stateFlags = KxPictSF_SECONDARYGROUP;
        ASSERT_EQ(KxPictBuildWorld(t_, 1), 1);
        EXPECT_EQ(t_->hiddenFromSecondary, hidden);
        EXPECT_EQ((t_->stateFlags & KxPictSF_SECONDARYGROUP) == 0, hidden == 1);
        // a secondary ray meets the hidden ball only when it is not left out
        aim(t_->queryRay, {3, 0, -10}, {0, 0, 1});
        void* hit = KxPictGroupRayHit(t_, &t_->secondaryGroup, 1e30);
        if (hidden) EXPECT_EQ(hit, nullptr);
        else EXPECT_EQ(hit, balls_[1]);
    }
}

TEST_F(GridTest, ViewSetupAndVisibility) {
    t_->xResol = 0; // a zero size counts as 1
    t_->yResol = 4;
    gridAimView(t_);
    t_->xResol = 0;
    KxPictSetupView(t_);
    EXPECT_DOUBLE_EQ(t_->pixelWidth, 2.0);
    EXPECT_DOUBLE_EQ(t_->pixelHeight, 2.0 / 32);
    const KxPictRayGroup* g = &t_->viewGroup;
    EXPECT_EQ(g->columns, 256);
    EXPECT_EQ(g->primaryHitMethod, KxSURFM_RAYHITOPTM);
    struct Case {
        double p[3], r;
        int32_t visible;
    } cases[] = {{{0, 0, 5}, 1, 1}, {{0, 0, -5}, 1, 0}, {{0, 0, -5}, 5, 1}, {{20, 0, 5}, 1, 0}, {{0, -20, 5}, 1, 0}};
    for (const Case& k : cases)
        EXPECT_EQ(KxPictVisibleFrustum(k.p, k.r, g), k.visible) << k.p[0] << " " << k.p[1] << " " << k.p[2];
    t_->memoryMode = 2;
    KxPictSetupView(t_);
    EXPECT_EQ(g->columns, 64);
}

// A light of the test: answers the light source attributes it was given.
struct GridLight {
    int32_t finite, fixed, shadows;
    double angle;
    KxVECTOR pos, dir;
    double worldSize;
};
constexpr uint32_t gridLightClass = 900455;
int64_t gridLightDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* l = static_cast<GridLight*>(KxInstData(cl, obj));
    auto* cursor = static_cast<KxTagItem*>(args);
    if (method == KxRM_GET) {
        while (KxTagItem* it = cursor ? KxTagNext(&cursor) : nullptr) {
            if (!it->value) continue;
            switch (it->tag) {
            case KxFRLSA_HasFiniteAngle: *reinterpret_cast<int32_t*>(it->value) = l->finite; break;
            case KxFRLSA_HasFixedPosition: *reinterpret_cast<int32_t*>(it->value) = l->fixed; break;
            case KxFRLSA_Shadows: *reinterpret_cast<int32_t*>(it->value) = l->shadows; break;
            case KxFRLSA_Angle: *reinterpret_cast<double*>(it->value) = l->angle; break;
            case KxFRLSA_Position: *reinterpret_cast<KxVECTOR*>(it->value) = l->pos; break;
            case KxFRLSA_Direction: *reinterpret_cast<KxVECTOR*>(it->value) = l->dir; break;
            default: break;
            }
        }
        return 1;
    }
    if (method == KxRM_SET) {
        while (KxTagItem* it = cursor ? KxTagNext(&cursor) : nullptr)
            if (it->tag == KxFRLSA_WorldSize && it->value) l->worldSize = *reinterpret_cast<double*>(it->value);
        return 1;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

class GridLightTest : public GridTest {
  protected:
    void SetUp() override {
        GridTest::SetUp();
        ASSERT_NE(KxClassCreate(KxCLID_ROOT, gridLightClass, gridLightDispatcher, int32_t(sizeof(GridLight)),
                                KxRCA_Name, "gridlight", KxTAG_END),
                  nullptr);
        KxNewList(&lights_);
        t_->lights = &lights_;
    }
    void TearDown() override {
        while (void* n = KxRemHead(&lights_))
            KxObjectDelete(n);
        GridTest::TearDown();
    }
    GridLight* light(KxVECTOR pos, int32_t finite = 0, double angle = 0, KxVECTOR dir = {0, 0, 1}) {
        void* o = KxObjectCreate(gridLightClass, KxTAG_END);
        EXPECT_NE(o, nullptr);
        auto* l = static_cast<GridLight*>(KxInstData(KxClassFind(gridLightClass), o));
        l->finite = finite;
        l->fixed = 1;
        l->shadows = 1;
        l->angle = angle;
        l->pos = pos;
        l->dir = dir;
        KxAddTail(&lights_, o);
        return l;
    }
    KxList lights_{};
};

TEST_F(GridLightTest, LightBufferHitsAgreeWithTestingEverySurface) {
    std::mt19937 rng(9);
    gridScene(this, rng, 200);
    useBalls();
    ASSERT_EQ(KxPictBuildWorld(t_, 1), 1);
    GridLight* l = light({0, 0, -30});
    t_->stateFlags = KxPictSF_LIGHTS;
    ASSERT_EQ(KxPictPrepareLights(t_), 1);
    EXPECT_EQ(t_->stateFlags & KxPictSF_LIGHTS, 0u);
    EXPECT_DOUBLE_EQ(l->worldSize, 2 * t_->secondaryGroup.radius);
    ASSERT_NE(t_->lightNodes, nullptr);
    KxPictRayGroup* buffer = t_->lightNodes->buffer;
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->projection, KxPICT_LIGHTBUFFER);
    // placed at once, each cell's entries lie in one run
    int64_t listed = 0;
    for (int32_t c = 0; c < buffer->grid.columns * buffer->grid.rows; c++)
        for (KxPictCellEntry* e = buffer->grid.heads[c]; e; e = e->next, listed++)
            if (e->next) ASSERT_EQ(e->next, e + 1);
    EXPECT_GT(listed, 200);
    EXPECT_EQ(buffer->pending, nullptr);
    std::uniform_real_distribution<double> xy(-12, 12), z(4, 30);
    int32_t blocked = 0;
    for (int32_t i = 0; i < 3000; i++) {
        KxVECTOR p{xy(rng), xy(rng), z(rng)};
        KxVECTOR d{p.x - l->pos.x, p.y - l->pos.y, p.z - l->pos.z};
        double len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        KxRay* r = t_->lightRay;
        aim(r, l->pos, d, len * 0.9999999);
        int32_t want = brute(r).index >= 0 ? 1 : 0;
        blocked += want;
        ASSERT_EQ(KxPictLightBufferHit(t_, buffer, r), want) << i;
    }
    EXPECT_GT(blocked, 100);
    // a ray pointing away from the buffer is reported unblocked
    aim(t_->lightRay, {0, 0, 100}, {0, 0, -1});
    EXPECT_EQ(KxPictLightBufferHit(t_, buffer, t_->lightRay), 0);
}

TEST_F(GridLightTest, LightBufferCases) {
    struct Case {
        KxVECTOR pos;
        int32_t finite;
        double angle;
        bool buffer;
    } cases[] = {
        {{0, 0, -200}, 0, 0, true},                  // far away: the enclosing cone
        {{0, 0, 10}, 0, 0, false},                   // inside the shadow group without a cone
        {{0, 0, 10}, 1, 0.5, true},                  // a spot inside keeps its own cone
        {{0, 0, 10}, 1, 1.539380400264, true},       // the largest half-angle
        {{0, 0, 10}, 1, 1.5394, false},              // above it
    };
    ball(-3, 0, 10, 1);
    ball(3, 0, 10, 1);
    ball(0, 3, 10, 1);
    ball(0, -3, 10, 1);
    ball(0, 0, 20, 1);
    useBalls();
    ASSERT_EQ(KxPictBuildWorld(t_, 1), 1);
    for (const Case& k : cases) {
        KxPictReleaseLights(t_);
        while (void* n = KxRemHead(&lights_))
            KxObjectDelete(n);
        light(k.pos, k.finite, k.angle);
        ASSERT_EQ(KxPictPrepareLights(t_), 1);
        ASSERT_NE(t_->lightNodes, nullptr);
        EXPECT_EQ(t_->lightNodes->buffer != nullptr, k.buffer) << k.pos.z << " " << k.angle;
        if (k.buffer && k.finite) {
            EXPECT_NEAR(t_->lightNodes->buffer->umax, std::tan(k.angle) + 1e-5, 1e-9);
        }
    }
}

TEST_F(GridLightTest, FewShadowCastersBuildNoBuffers) {
    ball(-3, 0, 10, 1);
    ball(3, 0, 10, 1);
    ball(0, 3, 10, 1);
    ball(0, 8, 10, 1, 0x8); // casts no shadow
    useBalls();
    ASSERT_EQ(KxPictBuildWorld(t_, 1), 1);
    light({0, 0, -50});
    t_->stateFlags = KxPictSF_LIGHTS;
    ASSERT_EQ(KxPictPrepareLights(t_), 1);
    ASSERT_NE(t_->lightNodes, nullptr);
    EXPECT_EQ(t_->lightNodes->buffer, nullptr);
    EXPECT_NE(t_->stateFlags & KxPictSF_LIGHTS, 0u);
    t_->world = nullptr;
    EXPECT_EQ(KxPictPrepareLights(t_), 0);
}

TEST_F(GridTest, SurfaceWithoutViewDataIsNeverInTheGrid) {
    void* a = ball(0, 0, 10, 1);
    void* b = ball(0.2, 0, 5, 1);
    ball(5, 5, 10, 1);
    data(b)->noView = 1;
    useBalls();
    ASSERT_EQ(KxPictBuildWorld(t_, 1), 1);
    gridAimView(t_);
    ASSERT_EQ(KxPictInitViewGroup(t_), 1);
    KxRay* eye = t_->eyeRay;
    aim(eye, {0, 0, 0}, {0, 0, 1});
    void* hit = KxPictSceneRayHit(t_, &t_->viewGroup, KxPictViewCell(t_, 0, 0), eye, 0);
    EXPECT_EQ(hit, a);
    EXPECT_EQ(data(b)->hitCalls, 0);
    // release: the view group forgets its candidates and asks to be set up again
    KxPictReleaseImage(t_);
    EXPECT_EQ(t_->viewGroup.pending, nullptr);
    EXPECT_EQ(t_->viewGroup.tree, nullptr);
    EXPECT_NE(t_->stateFlags & KxPictSF_VIEW, 0u);
    EXPECT_NE(t_->stateFlags & KxPictSF_BUILDGROUPS, 0u);
}

TEST_F(GridTest, ContinuedEyeRaysFindTheSurfacesBehind) {
    void* first = ball(0, 0, 10, 1);
    void* second = ball(0, 0, 15, 1);
    void* third = ball(0.05, 0, 20, 1);
    ball(6, 6, 10, 1);
    useBalls();
    for (int32_t grid : {0, 1}) {
        t_->noProjectionGrid = uint8_t(grid == 0);
        t_->stateFlags = 0;
        t_->viewGroup.entries = entries(&t_->pools[KxPictPOOL_ENTRY].alloc);
        ASSERT_EQ(KxPictBuildWorld(t_, 1), 1);
        t_->eyeRay->mask = 0;
        gridAimView(t_);
        ASSERT_EQ(KxPictInitViewGroup(t_), 1);
        KxRay* eye = t_->eyeRay;
        aim(eye, {0, 0, 0}, {0, 0, 1});
        eye->minDist = 1e-8; // the surfaces' own limit stays in place
        std::vector<void*> met;
        void* s = KxPictSceneRayHit(t_, &t_->viewGroup, KxPictViewCell(t_, 0, 0), eye, 0);
        while (s && met.size() < 10) {
            met.push_back(s);
            eye->minDistance = eye->best->dist + 1e-8;
            s = KxPictSceneRayHit(t_, &t_->viewGroup, KxPictViewCell(t_, 0, 0), eye, 1);
        }
        // each ball twice: where the ray enters and where it leaves
        std::vector<void*> want = {first, first, second, second, third, third};
        EXPECT_EQ(met, want) << grid;
        EXPECT_EQ(eye->minDist, 1e-8);
        KxPictReleaseImage(t_);
    }
}

TEST_F(GridTest, TreeWalksSkipSpheresBeforeTheUsableRange) {
    void* nearBall = ball(0, 0, 5, 1);
    void* farBall = ball(0, 0, 20, 1);
    useBalls();
    ASSERT_EQ(KxPictBuildWorld(t_, 0), 1);
    KxRay* r = t_->queryRay;
    aim(r, {0, 0, 0}, {0, 0, 1});
    r->minDistance = 10; // past the near ball
    void* hit = nullptr;
    KxPictTreeRayHit(t_->viewGroup.tree, r, &hit);
    EXPECT_EQ(hit, farBall);
    // the shadow walk only skips spheres behind the origin
    aim(r, {0, 0, 0}, {0, 0, 1}, 30);
    r->minDistance = 10;
    data(nearBall)->hitCalls = 0;
    EXPECT_EQ(KxPictTreeShadowHit(t_->viewGroup.tree, r), 1);
    EXPECT_EQ(data(nearBall)->hitCalls, 1);
    aim(r, {0, 0, 30}, {0, 0, 1}, 30);
    EXPECT_EQ(KxPictTreeShadowHit(t_->viewGroup.tree, r), 0);
    // with mask 0 no flags are asked; a mask skips the flagged ball
    data(nearBall)->flags = 0x2;
    aim(r, {0, 0, 0}, {0, 0, 1});
    r->mask = 2;
    hit = nullptr;
    KxPictTreeRayHit(t_->viewGroup.tree, r, &hit);
    EXPECT_EQ(hit, farBall);
}

TEST_F(GridTest, GroupTransformMovesCentres) {
    ball(0, 0, 0, 1);
    ball(4, 0, 0, 1);
    ball(0, 4, 0, 1);
    useBalls();
    ASSERT_EQ(KxPictBuildWorld(t_, 0), 1);
    double before[3] = {t_->viewGroup.centre[0], t_->viewGroup.centre[1], t_->viewGroup.centre[2]};
    KxMATRIX m{};
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1;
    m.m[3] = 10; // translation in x
    KxPictTransformGroup(&t_->viewGroup, &m);
    EXPECT_DOUBLE_EQ(t_->viewGroup.centre[0], before[0] + 10);
    EXPECT_DOUBLE_EQ(t_->viewGroup.centre[1], before[1]);
    for (KxBoBaNode* n = t_->viewGroup.tree; n; n = n->next)
        if (n->kind) EXPECT_GT(n->centre[0], 9);
}

// An owner that is its own atom at every hit point; it remembers the phase set it was asked about.
constexpr uint32_t gridOwnerClass = 900403;
int64_t gridOwnerAsked = -1;
int64_t gridOwnerDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxFRAM_FINDMATERIALATOM) return reinterpret_cast<intptr_t>(obj);
    if (method == KxFRHM_PHASEUSAGEQUERY) {
        gridOwnerAsked = reinterpret_cast<intptr_t>(args);
        return 0;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

TEST_F(GridTest, GridCellOfFarPoints) {
    gridAimView(t_);
    ASSERT_EQ(KxPictBuildProjectionGrid(t_, &t_->viewGroup), 1);
    struct Case {
        double u, v;
        bool inside;
    } cases[] = {{0, 0, true},     {-1, -1, true},    {0.999, 0.999, true}, {-1.01, 0, false}, {1.01, 0, false},
                 {1e300, 0, false}, {0, -1e300, false}, {NAN, 0, false},     {0, INFINITY, false}};
    for (const Case& k : cases)
        EXPECT_EQ(KxPictViewCell(t_, k.u, k.v) != nullptr, k.inside) << k.u << " " << k.v;
    t_->noProjectionGrid = 1;
    EXPECT_EQ(KxPictViewCell(t_, 0, 0), nullptr);
}

TEST_F(GridTest, HitFunctions) {
    void* b = ball(0, 0, 0, 1);
    KxRay* r = t_->insideRay;
    t_->crossings = 0;
    EXPECT_EQ(KxPictHitCrossing(b, nullptr, r), 0);
    EXPECT_EQ(KxPictHitCrossing(b, nullptr, r), 0);
    EXPECT_EQ(t_->crossings, 2);
    EXPECT_EQ(KxPictHitIdentity(b, nullptr, r), reinterpret_cast<intptr_t>(b));
    // without an owner there is no atom: the hit is refused
    EXPECT_EQ(KxPictHitFilter(b, nullptr, r), 0);
    // an atom that runs no "Ray hit" phase takes the hit as it is
    ASSERT_NE(KxClassCreate(KxCLID_ROOT, gridOwnerClass, gridOwnerDispatcher, 0, KxRCA_Name, "gridowner", KxTAG_END),
              nullptr);
    void* owner = KxObjectCreate(gridOwnerClass, KxTAG_END);
    ASSERT_NE(owner, nullptr);
    gridOwnerAsked = -1;
    r->scratch->dist = 3;
    EXPECT_EQ(KxPictHitFilter(b, owner, r), reinterpret_cast<intptr_t>(owner));
    EXPECT_EQ(r->scratch->object, owner);
    EXPECT_EQ(r->scratch->dist, 3);
    // asked with the phase's bit
    EXPECT_GT(gridOwnerAsked, 0);
    EXPECT_EQ(gridOwnerAsked & (gridOwnerAsked - 1), 0);
    KxObjectDelete(owner);
}

} // namespace
