// Bounding-sphere hierarchy: leaves binned into a sparse octree, collapsed by greedy grouping into
// enclosing spheres, searched best-first from a point.
#include <cmath>
#include <cstring>

#include "kx/kxboba.h"
#include "kx/kxoops.h"

namespace {

constexpr uint64_t bobaBlockSize = 100000;

// Allocate-only pool: blocks of 100000 bytes, freed all at once.
struct BobaBlock {
    BobaBlock* next;
    uint64_t used, size;
};
struct BobaPool {
    BobaBlock* blocks = nullptr;
    KxAllocator allocator{};
};

void* bobaPoolAlloc(void* userData, uint64_t size, int32_t, KxAllocator*) {
    auto* pool = static_cast<BobaPool*>(userData);
    size = (size + 15) & ~uint64_t(15);
    BobaBlock* b = pool->blocks;
    if (!b || b->size - b->used < size) {
        uint64_t want = size > bobaBlockSize ? size : bobaBlockSize;
        auto* nb = static_cast<BobaBlock*>(KxAllocMem(sizeof(BobaBlock) + 16 + want, 0));
        if (!nb) return nullptr;
        nb->used = 0;
        nb->size = want;
        if (b && size > bobaBlockSize) {
            // an oversized request gets its own block behind the current one
            nb->next = b->next;
            b->next = nb;
        } else {
            nb->next = b;
            pool->blocks = nb;
        }
        b = nb;
    }
    char* base = reinterpret_cast<char*>(b) + ((sizeof(BobaBlock) + 15) & ~size_t(15));
    void* mem = base + b->used;
    b->used += size;
    std::memset(mem, 0, size);
    return mem;
}
void bobaPoolNoFree(void*, void*, uint64_t) {}

void bobaPoolClear(BobaPool* pool) {
    for (BobaBlock* b = pool->blocks; b;) {
        BobaBlock* n = b->next;
        KxFreeMem(b);
        b = n;
    }
    pool->blocks = nullptr;
}

void bobaPoolInit(BobaPool* pool) {
    pool->blocks = nullptr;
    pool->allocator.alloc = bobaPoolAlloc;
    pool->allocator.free = bobaPoolNoFree;
    pool->allocator.userData = pool;
}

void* bobaAlloc(KxAllocator* a, uint64_t size) {
    if (!a) return KxAllocMem(size, KxMEMF_CLEAR);
    return a->alloc(a->userData, size, int32_t(KxMEMF_CLEAR), a);
}

// The sphere of a list element: its own, or the one its payload reports.
void bobaSphereOf(const KxBoBaNode* n, double* c, double* r) {
    if (n->kind) {
        c[0] = n->centre[0];
        c[1] = n->centre[1];
        c[2] = n->centre[2];
        *r = n->radius;
        return;
    }
    c[0] = c[1] = c[2] = 0;
    *r = 0;
    if (n->child) KxSendMsgA3(n->child, KxSURFM_GETCOGRAD, reinterpret_cast<intptr_t>(r), 0, c);
}

double bobaDist(const double* a, const double* b) {
    double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

KxBoBaNode* bobaNewGroup(KxAllocator* a, KxBoBaNode* first, int32_t count, const double* c, double r) {
    auto* g = static_cast<KxBoBaNode*>(bobaAlloc(a, sizeof(KxBoBaNode)));
    if (!g) return nullptr;
    g->kind = 1;
    g->count = int16_t(count);
    g->child = first;
    g->centre[0] = c[0];
    g->centre[1] = c[1];
    g->centre[2] = c[2];
    g->radius = r;
    return g;
}

// Cuts a group's member chain after its count-th member.
void bobaCutMembers(KxBoBaNode* g) {
    auto* m = static_cast<KxBoBaNode*>(g->child);
    for (int32_t i = 1; m && i < g->count; i++)
        m = m->next;
    if (m) m->next = nullptr;
}

void bobaAppend(KxBoBaNode** list, KxBoBaNode* more) {
    KxBoBaNode** tail = list;
    while (*tail)
        tail = &(*tail)->next;
    *tail = more;
}

struct BobaCandidate {
    double key;
    KxBoBaNode* node;
};

void* bobaScanList(KxBoBaNode* list, KxBoBaTestFn test, const double* point, double* best) {
    void* result = nullptr;
    while (list) {
        BobaCandidate cand[20];
        int32_t n = 0;
        // a level holds at most 19 members; longer lists are taken in batches of 20
        for (; list && n < 20; list = list->next) {
            double key = 0;
            if (list->kind) {
                key = bobaDist(point, list->centre) - list->radius;
                if (key < 0) key = 0;
            }
            int32_t at = 0;
            while (at < n && cand[at].key < key)
                at++;
            std::memmove(&cand[at + 1], &cand[at], sizeof(BobaCandidate) * size_t(n - at));
            cand[at] = {key, list};
            n++;
        }
        for (int32_t i = 0; i < n; i++) {
            if (cand[i].key > *best) break;
            KxBoBaNode* e = cand[i].node;
            if (e->kind == 0) {
                if (test(e->child, best, point)) result = e->child;
            } else if (void* r = bobaScanList(static_cast<KxBoBaNode*>(e->child), test, point, best)) {
                result = r;
            }
        }
    }
    return result;
}

void bobaInList(KxBoBaNode* list, KxBoBaInFn callback, const double* point) {
    for (; list; list = list->next) {
        if (list->kind == 0) {
            callback(list->child, point);
            continue;
        }
        double dx = point[0] - list->centre[0], dy = point[1] - list->centre[1],
               dz = point[2] - list->centre[2];
        if (list->radius > dx * dx + dy * dy + dz * dz)
            bobaInList(static_cast<KxBoBaNode*>(list->child), callback, point);
    }
}

int32_t bobaSlot(int32_t ix, int32_t iy, int32_t iz, int32_t bit) {
    return 4 * ((ix >> bit) & 1) + 2 * ((iy >> bit) & 1) + ((iz >> bit) & 1);
}

int32_t bobaClampCell(double v) {
    if (!(v > 0)) return 0;
    if (v > 255) return 255;
    return int32_t(std::floor(v));
}

} // namespace

struct KxBoBaScanner {
    KxBoBaNode* leaves;
    KxBoBaNode* root;
    BobaPool temp;
    BobaPool keep;
};

KX_API double KxExpandBoBa(const double* a, double ra, const double* b, double rb, double* out) {
    double d = bobaDist(a, b);
    if (rb > ra) {
        if (rb > d + ra) {
            out[0] = b[0];
            out[1] = b[1];
            out[2] = b[2];
            return rb;
        }
    } else if (ra >= d + rb) {
        if (out != a) {
            out[0] = a[0];
            out[1] = a[1];
            out[2] = a[2];
        }
        return ra;
    }
    double m = (d + ra + rb) * 0.5;
    double f = (m - rb) / d;
    double c[3] = {b[0] + (a[0] - b[0]) * f, b[1] + (a[1] - b[1]) * f, b[2] + (a[2] - b[2]) * f};
    out[0] = c[0];
    out[1] = c[1];
    out[2] = c[2];
    return m;
}

KX_API KxBoBaNode* KxBoBaGroupList(KxBoBaNode* list, KxAllocator* allocator) {
    if (!list) return nullptr;
    if (!list->next || !list->next->next) return list;
    KxBoBaNode* groups = nullptr;
    KxBoBaNode* last = nullptr;
    int32_t groupCount = 0;
    for (KxBoBaNode* e = list; e;) {
        KxBoBaNode* first = e;
        double c[3], r;
        bobaSphereOf(e, c, &r);
        int32_t j = 1;
        KxBoBaNode* next = e->next;
        while (j < 5 && next) {
            double c2[3], r2, nc[3];
            bobaSphereOf(next, c2, &r2);
            double nr = KxExpandBoBa(c, r, c2, r2, nc);
            if (j > 1 && nr > 4 * r / j) break;
            c[0] = nc[0];
            c[1] = nc[1];
            c[2] = nc[2];
            r = nr;
            j++;
            next = next->next;
        }
        bool absorb = false;
        if (last && !next) {
            absorb = true;
        } else if (last) {
            int32_t n = last->count;
            double t = 1.0 / (n + j), R = last->radius;
            double s = (R < r ? R : r) + 1e-8;
            absorb = t > std::fabs(R - r) / s && t > bobaDist(c, last->centre) / s && n + j < 15;
        }
        if (absorb) {
            last->count = int16_t(last->count + j);
            last->radius = KxExpandBoBa(last->centre, last->radius, c, r, last->centre);
        } else {
            KxBoBaNode* g = bobaNewGroup(allocator, first, j, c, r);
            if (!g) return nullptr;
            if (last) {
                bobaCutMembers(last);
                last->next = g;
            } else {
                groups = g;
            }
            last = g;
            groupCount++;
        }
        e = next;
    }
    if (last) bobaCutMembers(last);
    if (groupCount > 2) return KxBoBaGroupList(groups, allocator);
    return groups;
}

KX_API int32_t KxBoBaCellInsert(KxBoBaCell* cell, KxBoBaNode* node, int32_t ix, int32_t iy, int32_t iz,
                                int32_t size, int32_t level, KxAllocator* allocator) {
    int32_t idx = bobaSlot(ix, iy, iz, level);
    while (level > 0) {
        if ((size >> level) & 1) {
            node->next = cell->own;
            cell->own = node;
            return 1;
        }
        if (!cell->slot[idx]) {
            cell->slot[idx] = bobaAlloc(allocator, sizeof(KxBoBaCell));
            if (!cell->slot[idx]) return 0;
        }
        cell = static_cast<KxBoBaCell*>(cell->slot[idx]);
        level--;
        idx = bobaSlot(ix, iy, iz, level);
    }
    node->next = static_cast<KxBoBaNode*>(cell->slot[idx]);
    cell->slot[idx] = node;
    return 1;
}

KX_API KxBoBaNode* KxBoBaBuildCell(KxBoBaCell* cell, int32_t level, KxAllocator* allocator) {
    for (int32_t i = 0; i < 8; i++) {
        if (!cell->slot[i]) continue;
        KxBoBaNode* built =
            level > 0 ? KxBoBaBuildCell(static_cast<KxBoBaCell*>(cell->slot[i]), level - 1, allocator)
                      : KxBoBaGroupList(static_cast<KxBoBaNode*>(cell->slot[i]), allocator);
        if (!built) return nullptr;
        bobaAppend(&cell->own, built);
    }
    return KxBoBaGroupList(cell->own, allocator);
}

KX_API void KxBoBaSquareRadii(KxBoBaNode* list) {
    for (; list; list = list->next) {
        if (!list->kind) continue;
        list->radius *= list->radius;
        if (list->kind == 1) KxBoBaSquareRadii(static_cast<KxBoBaNode*>(list->child));
    }
}

KX_API KxBoBaScanner* KxBoBaScanAlloc(void) {
    auto* s = static_cast<KxBoBaScanner*>(KxAllocMem(sizeof(KxBoBaScanner), KxMEMF_CLEAR));
    if (!s) return nullptr;
    bobaPoolInit(&s->temp);
    bobaPoolInit(&s->keep);
    return s;
}

KX_API void KxBoBaScanFree(KxBoBaScanner* scanner) {
    if (!scanner) return;
    bobaPoolClear(&scanner->temp);
    bobaPoolClear(&scanner->keep);
    KxFreeMem(scanner);
}

KX_API int32_t KxBoBaAddLeaf(KxBoBaScanner* scanner, const double* point, double radius, void* payload) {
    if (!scanner || !point) KX_FAIL("kxboba", __LINE__, 0, "kxboba: leaf without a scanner or a point");
    auto* entry = static_cast<KxBoBaNode*>(bobaAlloc(&scanner->keep.allocator, sizeof(KxBoBaEntry)));
    auto* leaf = static_cast<KxBoBaNode*>(bobaAlloc(&scanner->keep.allocator, sizeof(KxBoBaNode)));
    if (!leaf) return 0;
    if (entry) {
        entry->kind = 0;
        entry->child = payload;
    }
    leaf->kind = 1;
    leaf->count = entry ? 1 : 0;
    leaf->child = entry;
    leaf->centre[0] = point[0];
    leaf->centre[1] = point[1];
    leaf->centre[2] = point[2];
    leaf->radius = radius;
    leaf->next = scanner->leaves;
    scanner->leaves = leaf;
    return 1;
}

KX_API int32_t KxBoBaScanPrepare(KxBoBaScanner* scanner) {
    if (!scanner || !scanner->leaves) return 0;
    double lo[3], hi[3], rmax = 0;
    for (int32_t k = 0; k < 3; k++)
        lo[k] = hi[k] = scanner->leaves->centre[k];
    for (KxBoBaNode* l = scanner->leaves; l; l = l->next) {
        for (int32_t k = 0; k < 3; k++) {
            if (l->centre[k] < lo[k]) lo[k] = l->centre[k];
            if (l->centre[k] > hi[k]) hi[k] = l->centre[k];
        }
        if (l->radius > rmax) rmax = l->radius;
    }
    double s[3], h = rmax;
    for (int32_t k = 0; k < 3; k++) {
        s[k] = 256.0 / ((hi[k] - lo[k]) + 1e-8);
        if (hi[k] - lo[k] > h) h = hi[k] - lo[k];
    }
    double sr = 256.0 / (h + 1e-8);
    KxAllocator* temp = &scanner->temp.allocator;
    KxBoBaCell* top[8] = {};
    KxBoBaNode* rootList = nullptr;
    while (KxBoBaNode* l = scanner->leaves) {
        int32_t ix = bobaClampCell((l->centre[0] - lo[0]) * s[0]);
        int32_t iy = bobaClampCell((l->centre[1] - lo[1]) * s[1]);
        int32_t iz = bobaClampCell((l->centre[2] - lo[2]) * s[2]);
        int32_t size = bobaClampCell(l->radius * sr);
        if (size & 128) {
            scanner->leaves = l->next;
            l->next = rootList;
            rootList = l;
            continue;
        }
        int32_t t = bobaSlot(ix, iy, iz, 7);
        if (!top[t]) top[t] = static_cast<KxBoBaCell*>(bobaAlloc(temp, sizeof(KxBoBaCell)));
        KxBoBaNode* rest = l->next;
        if (!top[t] || !KxBoBaCellInsert(top[t], l, ix, iy, iz, size, 6, temp)) {
            l->next = rest;
            bobaPoolClear(&scanner->temp);
            return scanner->root ? 1 : 0;
        }
        scanner->leaves = rest;
    }
    for (int32_t t = 0; t < 8; t++) {
        if (!top[t]) continue;
        KxBoBaNode* built = KxBoBaBuildCell(top[t], 6, &scanner->keep.allocator);
        if (!built) {
            scanner->root = nullptr;
            bobaPoolClear(&scanner->temp);
            return 0;
        }
        bobaAppend(&rootList, built);
    }
    KxBoBaNode* root = KxBoBaGroupList(rootList, &scanner->keep.allocator);
    if (root && !root->next && root->kind == 1) root = static_cast<KxBoBaNode*>(root->child);
    scanner->root = root;
    bobaPoolClear(&scanner->temp);
    return root ? 1 : 0;
}

KX_API int32_t KxBoBaScanPrepareForInTests(KxBoBaScanner* scanner) {
    int32_t r = KxBoBaScanPrepare(scanner);
    if (r) KxBoBaSquareRadii(scanner->root);
    return r;
}

KX_API void* KxBoBaScan(KxBoBaScanner* scanner, KxBoBaTestFn test, const double* point, double* best) {
    if (!scanner || !test || !point || !best || !scanner->root) return nullptr;
    return bobaScanList(scanner->root, test, point, best);
}

KX_API void KxBoBaCallIfIn(KxBoBaScanner* scanner, KxBoBaInFn callback, const double* point) {
    if (!scanner || !callback || !point) return;
    bobaInList(scanner->root, callback, point);
}

KX_API KxBoBaNode* KxBoBaRoot(KxBoBaScanner* scanner) {
    return scanner ? scanner->root : nullptr;
}
